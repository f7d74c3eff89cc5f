// Linux resolves a name below a directory in one call: openat2 with
// RESOLVE_BENEATH and RESOLVE_NO_SYMLINKS (Linux 5.6). Older kernels, and
// seccomp filters that do not know the call (ENOSYS or EPERM), are
// remembered once, and every later open goes part by part.
#include <fcntl.h>
#include <linux/openat2.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>

#include "platform/toolkit/open_beneath.h"

namespace platform {

int openBeneath(int directory, const char* relative, int flags, mode_t mode) {
  static std::atomic<bool> missing{false};
  if (missing.load(std::memory_order_relaxed)) {
    errno = ENOSYS;
    return -1;
  }
  open_how how{};
  how.flags = static_cast<unsigned long long>(flags);
  how.mode = (flags & O_CREAT) != 0 ? mode : 0;
  how.resolve = RESOLVE_BENEATH | RESOLVE_NO_SYMLINKS | RESOLVE_NO_MAGICLINKS;
  for (;;) {
    const long descriptor = ::syscall(SYS_openat2, directory, relative, &how, sizeof how);
    if (descriptor >= 0) return static_cast<int>(descriptor);
    // EAGAIN: a rename elsewhere on the file system raced the look-up.
    if (errno == EINTR || errno == EAGAIN) continue;
    if (errno == ENOSYS || errno == EPERM) {
      missing.store(true, std::memory_order_relaxed);
      errno = ENOSYS;
    }
    return -1;
  }
}

}  // namespace platform
