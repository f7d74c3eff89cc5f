// Whether a file is a mount of its own, as Linux's statx tells.
#include <fcntl.h>
#include <sys/stat.h>

#include "platform/placement/placement_posix.h"

namespace platform {

bool isMountRoot([[maybe_unused]] int directory, [[maybe_unused]] const char* name, bool& unknown) {
#if defined(STATX_ATTR_MOUNT_ROOT)
  struct statx info {};
  const int flags = *name == '\0' ? AT_EMPTY_PATH : AT_SYMLINK_NOFOLLOW;
  if (::statx(directory, name, flags, STATX_BASIC_STATS, &info) == 0 &&
      (info.stx_attributes_mask & STATX_ATTR_MOUNT_ROOT) != 0) {
    unknown = false;
    return (info.stx_attributes & STATX_ATTR_MOUNT_ROOT) != 0;
  }
#endif
  unknown = true;
  return false;
}

}  // namespace platform
