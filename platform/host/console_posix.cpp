// The console through the C library's standard streams, which are text
// streams on every host: that is what turns "\n" into CR LF where the host
// wants it. The same code serves the POSIX hosts; Windows, whose consoles
// take wide text, has console_windows.cpp, and DOS, which has no C library
// here, console_dos.cpp.
#include <cstdio>

#include "platform/host/console.h"

namespace platform {

void writeStandardOutput(std::string_view text) { std::fwrite(text.data(), 1, text.size(), stdout); }

void writeStandardError(std::string_view text) {
  std::fflush(stdout);
  std::fwrite(text.data(), 1, text.size(), stderr);
  std::fflush(stderr);
}

}  // namespace platform
