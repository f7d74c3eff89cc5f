// The renames that Linux does in one step (renameat2).
#include <fcntl.h>
#include <stdio.h>

#include <cerrno>

#include "platform/placement/placement_posix.h"

namespace platform {

// Both names must exist: the kernel swaps them in one step, so neither is ever absent in between.
int exchangeNames([[maybe_unused]] int fromDirectory, [[maybe_unused]] const char* from,
                  [[maybe_unused]] int toDirectory, [[maybe_unused]] const char* to) {
#if defined(RENAME_EXCHANGE)
  return ::renameat2(fromDirectory, from, toDirectory, to, RENAME_EXCHANGE);
#else
  // ENOSYS is also what a kernel without the call reports.
  errno = ENOSYS;
  return -1;
#endif
}

int renameWithoutReplacing([[maybe_unused]] int directory, [[maybe_unused]] const char* from,
                           [[maybe_unused]] const char* to) {
#if defined(RENAME_NOREPLACE)
  // An existing `to` fails with EEXIST and leaves both names as they were.
  return ::renameat2(directory, from, directory, to, RENAME_NOREPLACE);
#else
  errno = ENOSYS;
  return -1;
#endif
}

}  // namespace platform
