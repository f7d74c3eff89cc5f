// A file created for writing on POSIX hosts.
#include <fcntl.h>

#include <cerrno>

#include "platform/host/files_posix.h"
#include "platform/host/native_handle.h"
#include "platform/testing/created_file.h"

namespace platform {

Result<File> createForWriting(const std::string& path) {
  int descriptor = -1;
  do {
    // The mode counts only for a new file, and the umask narrows it. O_CLOEXEC keeps the
    // descriptor out of programs that the process executes.
    descriptor = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
  } while (descriptor < 0 && errno == EINTR);
  if (descriptor < 0) return {failureFromErrno(openErrorKind(errno), errno), File()};
  return {Status::success(), adoptNativeHandle(descriptor)};
}

}  // namespace platform
