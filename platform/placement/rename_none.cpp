// Hosts without a rename that swaps two names or refuses an existing one in
// one step: each call says so (ENOSYS), and the caller checks the names
// itself right before a plain rename.
#include <cerrno>

#include "platform/placement/placement_posix.h"

namespace platform {

int exchangeNames(int /*fromDirectory*/, const char* /*from*/, int /*toDirectory*/, const char* /*to*/) {
  errno = ENOSYS;
  return -1;
}

int renameWithoutReplacing(int /*directory*/, const char* /*from*/, const char* /*to*/) {
  errno = ENOSYS;
  return -1;
}

}  // namespace platform
