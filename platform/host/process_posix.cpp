// The process on POSIX hosts: the words come from main's argv, the program's
// own path from /proc/self/exe where the host has it.
#include <unistd.h>

#include <csignal>
#include <cstdlib>

#include "platform/host/process.h"

namespace platform {

std::vector<std::string> commandLineWords(int argc, char** argv) {
  std::vector<std::string> words;
  for (int i = 1; i < argc; ++i) words.emplace_back(argv[i]);
  return words;
}

std::string programPath() {
  std::string path(256, '\0');
  for (;;) {
    const ssize_t length = ::readlink("/proc/self/exe", path.data(), path.size());
    if (length < 0) return {};
    if (static_cast<std::size_t>(length) < path.size()) {
      path.resize(static_cast<std::size_t>(length));
      return path;
    }
    path.resize(path.size() * 2);  // the link may have been cut short
  }
}

void failRefusedWritesAsErrors() {
  // Ignored, the two signals leave EPIPE and EFBIG to the write itself.
  std::signal(SIGPIPE, SIG_IGN);
  failOversizedWritesAsErrors();
}

void failOversizedWritesAsErrors() { std::signal(SIGXFSZ, SIG_IGN); }

bool standardOutputIsColourTerminal() { return ::isatty(STDOUT_FILENO) == 1; }

std::string environmentVariable(const char* name) {
  const char* const value = std::getenv(name);
  return value == nullptr ? std::string() : std::string(value);
}

}  // namespace platform
