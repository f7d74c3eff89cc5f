// A held file opened anew through /proc/self/fd, which leads to the open
// file itself, whatever its name has become.
#include <string>

#include "platform/toolkit/reopen_posix.h"

namespace platform {

Result<File> reopenDescriptor(int descriptor, bool forWriting) {
  const std::string path = "/proc/self/fd/" + std::to_string(descriptor);
  if (!forWriting) return openForReading(path);
  bool created = false;
  Result<File> file = openExistingOutput(path, created);
  if (file.status.ok() && !file.value.isOpen()) {
    return {Status::failure(ErrorKind::openFailed, "cannot be opened again"), File()};
  }
  return file;
}

}  // namespace platform
