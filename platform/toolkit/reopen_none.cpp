// A held file's descriptor duplicated: the two share one offset, which the
// conversion leaves to the data path once it has it.
#include <fcntl.h>

#include <cerrno>

#include "platform/host/files_posix.h"
#include "platform/host/native_handle.h"
#include "platform/toolkit/reopen_posix.h"

namespace platform {

Result<File> reopenDescriptor(int descriptor, bool forWriting) {
  const int copy = ::fcntl(descriptor, F_DUPFD_CLOEXEC, 0);
  if (copy < 0)
    return {failureFromErrno(forWriting ? ErrorKind::writeFailed : ErrorKind::readFailed, errno), File()};
  return {Status::success(), adoptNativeHandle(copy)};
}

}  // namespace platform
