// The process on POSIX hosts: the words come from main's argv. The program's
// own path is program_path_linux.cpp's (/proc/self/exe) or
// program_path_posix.cpp's (argv[0], through PATH where it has no slash).
#include "platform/host/process_posix.h"

#include <unistd.h>

#include <csignal>
#include <cstdlib>

#include "platform/host/process.h"

namespace platform {

std::string& invokedName() {
  static std::string name;
  return name;
}

std::vector<std::string> commandLineWords(int argc, char** argv) {
  if (argc > 0 && argv[0] != nullptr) invokedName() = argv[0];
  std::vector<std::string> words;
  for (int i = 1; i < argc; ++i) words.emplace_back(argv[i]);
  return words;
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
