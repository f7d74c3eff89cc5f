// POSIX hosts without a call that resolves a name below a directory: the
// caller opens the name part by part.
#include <cerrno>

#include "platform/toolkit/open_beneath.h"

namespace platform {

int openBeneath(int /*directory*/, const char* /*relative*/, int /*flags*/, mode_t /*mode*/) {
  errno = ENOSYS;
  return -1;
}

}  // namespace platform
