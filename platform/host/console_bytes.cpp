// The bytes of a file written to standard output, the bytes of standard
// input, and the check at the end that everything written to standard
// output reached it, through the C library's streams:
// the same on POSIX and Windows hosts. The bytes go out as they are, in
// binary mode for the write on Windows, even to a console: they are not text
// to show.
#include <cerrno>
#include <cstdio>
#include <cstring>
#ifdef _WIN32
#include <fcntl.h>
#include <io.h>
#endif

#include "platform/host/console.h"

namespace platform {

Status writeStandardOutputBytes(const unsigned char* data, std::size_t size) {
  if (std::fflush(stdout) != 0) return Status::failure(ErrorKind::writeFailed, std::strerror(errno));
#ifdef _WIN32
  const int textMode = ::_setmode(::_fileno(stdout), _O_BINARY);
#endif
  errno = 0;
  const bool written = std::fwrite(data, 1, size, stdout) == size && std::fflush(stdout) == 0;
  const int error = errno;
#ifdef _WIN32
  if (textMode != -1) ::_setmode(::_fileno(stdout), textMode);
#endif
  if (!written) {
    // Reported here, so not again by finishStandardOutput().
    std::clearerr(stdout);
    return Status::failure(ErrorKind::writeFailed, error != 0 ? std::strerror(error) : "");
  }
  return Status::success();
}

Result<std::size_t> readStandardInput(unsigned char* buffer, std::size_t capacity) {
#ifdef _WIN32
  // Standard input is read only as bytes, so it stays binary once set.
  static const int textMode = ::_setmode(::_fileno(stdin), _O_BINARY);
  static_cast<void>(textMode);
#endif
  errno = 0;
  const std::size_t got = std::fread(buffer, 1, capacity, stdin);
  if (got < capacity && std::ferror(stdin) != 0) {
    const int error = errno;
    return {Status::failure(ErrorKind::readFailed, error != 0 ? std::strerror(error) : "a read failed"), got};
  }
  return {Status::success(), got};
}

Status finishStandardOutput() {
  errno = 0;
  const bool flushed = std::fflush(stdout) == 0;
  const int error = errno;
  if (flushed && std::ferror(stdout) == 0) return Status::success();
  return Status::failure(ErrorKind::writeFailed, error != 0 ? std::strerror(error) : "a write failed");
}

}  // namespace platform
