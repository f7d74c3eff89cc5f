// The running program's path on POSIX hosts that do not keep it: the name
// it was started by, as a shell finds it. A name with a slash is the path
// itself, taken from the working directory; one without is looked for in
// the directories of PATH, as the shell looked, the first executable regular
// file winning. Whoever starts the program chooses that name, so the answer
// is the starter's word, not the host's.
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <memory>
#include <string>

#include "platform/host/process.h"
#include "platform/host/process_posix.h"

namespace platform {
namespace {

bool isExecutableFile(const std::string& path) {
  struct stat info {};
  return ::stat(path.c_str(), &info) == 0 && S_ISREG(info.st_mode) && ::access(path.c_str(), X_OK) == 0;
}

// The file that the shell would have started for `name`; empty where none.
std::string foundInPath(const std::string& name) {
  const std::string directories = environmentVariable("PATH");
  std::size_t start = 0;
  for (;;) {
    const std::size_t end = directories.find(':', start);
    std::string directory = directories.substr(start, end == std::string::npos ? std::string::npos : end - start);
    if (directory.empty()) directory = ".";  // an empty entry is the working directory
    const std::string candidate = directory + "/" + name;
    if (isExecutableFile(candidate)) return candidate;
    if (end == std::string::npos) return {};
    start = end + 1;
  }
}

}  // namespace

std::string programPath() {
  const std::string& name = invokedName();
  if (name.empty()) return {};
  const std::string started = name.find('/') != std::string::npos ? name : foundInPath(name);
  if (started.empty()) return {};
  const std::unique_ptr<char, decltype(&std::free)> resolved(::realpath(started.c_str(), nullptr), &std::free);
  return resolved == nullptr ? std::string() : std::string(resolved.get());
}

}  // namespace platform
