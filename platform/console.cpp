// The console through the C library's standard streams, which are text
// streams on every host: that is what turns "\n" into CR LF where the host
// wants it, except for the bytes of a file written to standard output,
// which Windows gets in binary mode. The same code serves every host.
#include "platform/console.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#ifdef _WIN32
#include <fcntl.h>
#include <io.h>
#endif

namespace platform {

void writeStandardOutput(std::string_view text) { std::fwrite(text.data(), 1, text.size(), stdout); }

void writeStandardError(std::string_view text) {
  std::fflush(stdout);
  std::fwrite(text.data(), 1, text.size(), stderr);
  std::fflush(stderr);
}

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
  if (!written) return Status::failure(ErrorKind::writeFailed, error != 0 ? std::strerror(error) : "");
  return Status::success();
}

}  // namespace platform
