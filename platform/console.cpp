// The console through the C library's standard streams, which are text
// streams on every host: that is what turns "\n" into CR LF where the host
// wants it. The same code serves every host but Windows, whose consoles
// have console_windows.cpp.
#include "platform/console.h"

#include <cerrno>
#include <cstdio>
#include <cstring>

namespace platform {

void writeStandardOutput(std::string_view text) { std::fwrite(text.data(), 1, text.size(), stdout); }

void writeStandardError(std::string_view text) {
  std::fflush(stdout);
  std::fwrite(text.data(), 1, text.size(), stderr);
  std::fflush(stderr);
}

Status writeStandardOutputBytes(const unsigned char* data, std::size_t size) {
  if (std::fflush(stdout) != 0) return Status::failure(ErrorKind::writeFailed, std::strerror(errno));
  errno = 0;
  const bool written = std::fwrite(data, 1, size, stdout) == size && std::fflush(stdout) == 0;
  const int error = errno;
  if (!written) {
    // Reported here, so not again by finishStandardOutput().
    std::clearerr(stdout);
    return Status::failure(ErrorKind::writeFailed, error != 0 ? std::strerror(error) : "");
  }
  return Status::success();
}

Status finishStandardOutput() {
  errno = 0;
  const bool flushed = std::fflush(stdout) == 0;
  const int error = errno;
  if (flushed && std::ferror(stdout) == 0) return Status::success();
  return Status::failure(ErrorKind::writeFailed, error != 0 ? std::strerror(error) : "a write failed");
}

}  // namespace platform
