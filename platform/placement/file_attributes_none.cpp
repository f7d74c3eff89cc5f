// The POSIX hosts whose extended attributes quillix does not read: a new
// file keeps the old one's mode, owner and group alone; see
// file_attributes.h.
#include "platform/placement/file_attributes.h"

namespace platform {

Status keepAttributes(int /*from*/, int /*to*/, std::vector<std::string>& /*notKept*/) {
  return Status::success();
}

}  // namespace platform
