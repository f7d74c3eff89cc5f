// Hosts that do not tell whether a file is a mount of its own: the answer
// is unknown, and a rename over such a file fails as the host refuses it.
#include "platform/placement/placement_posix.h"

namespace platform {

bool isMountRoot(int /*directory*/, const char* /*name*/, bool& unknown) {
  unknown = true;
  return false;
}

}  // namespace platform
