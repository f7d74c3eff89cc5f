// The removal of a run's output on POSIX hosts, shared by removeWritten()
// and the interrupt handler, so it uses only async-signal-safe calls.
#pragma once

#include <sys/stat.h>
#include <sys/types.h>
#include <unistd.h>

namespace platform {

// The output as it was when it was opened: which file it is, and whether it
// is a regular file (a device, a pipe or a terminal is never removed or cut).
struct WrittenFile {
  dev_t device = 0;
  ino_t inode = 0;
  bool regular = false;
};

// Unlinks `name` when, right now, it is the regular file `written` (a final
// link not followed). Where it is not (a link to the output, a name replaced
// since), where the unlink is refused, or where another hard link keeps the
// file, the file is cut to length 0 through `descriptor` (unless that is -1,
// the output being closed), once `settleWrites` has waited for the writes
// still in flight, which would otherwise land after the cut and leave the
// file long again, with a hole where the cut was. A name replaced between
// the lstat and the unlink, an instant, would be removed: POSIX has no
// removal by descriptor.
inline void removeWrittenFile(const WrittenFile& written, const char* name, int descriptor,
                              void (*settleWrites)()) {
  if (!written.regular) return;
  struct stat named {};
  const bool isOutput = ::lstat(name, &named) == 0 && S_ISREG(named.st_mode) && named.st_dev == written.device &&
                        named.st_ino == written.inode;
  if (isOutput && ::unlink(name) == 0 && named.st_nlink <= 1) return;
  if (descriptor < 0) return;
  settleWrites();
  // Nothing more can be done where even the cut is refused.
  if (::ftruncate(descriptor, 0) != 0) return;
}

}  // namespace platform
