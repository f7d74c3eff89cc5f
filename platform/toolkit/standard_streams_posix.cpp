// Standard input and output as files on POSIX hosts: duplicates of
// descriptors 0 and 1.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>

#include "platform/host/files_posix.h"
#include "platform/host/native_handle.h"
#include "platform/toolkit/standard_streams.h"

namespace platform {
namespace {

// The duplicate gets a descriptor above the standard three, and is not
// passed to programs the process starts.
Result<File> duplicate(int descriptor, ErrorKind kind) {
  const int copy = ::fcntl(descriptor, F_DUPFD_CLOEXEC, 3);
  if (copy < 0) return {failureFromErrno(kind, errno), File()};
  return {Status::success(), adoptNativeHandle(copy)};
}

}  // namespace

Result<File> standardInputFile() { return duplicate(STDIN_FILENO, ErrorKind::readFailed); }

Result<File> standardOutputFile() { return duplicate(STDOUT_FILENO, ErrorKind::writeFailed); }

bool outputOverrunsInput(const File& input, const File& output) {
  const int in = static_cast<int>(nativeHandle(input));
  struct stat read {};
  struct stat written {};
  if (::fstat(in, &read) != 0 || ::fstat(static_cast<int>(nativeHandle(output)), &written) != 0) return false;
  if (!S_ISREG(read.st_mode) || read.st_dev != written.st_dev || read.st_ino != written.st_ino) return false;
  const off_t at = ::lseek(in, 0, SEEK_CUR);
  return at >= 0 && at < read.st_size;
}

void endByClosedPipe() { std::signal(SIGPIPE, SIG_DFL); }

}  // namespace platform
