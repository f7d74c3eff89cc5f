// What a file has beyond its bytes, mode, owner and group, for a new file
// that replaces it to keep: its extended attributes, which hold its POSIX
// ACLs and its file capabilities too.
//
// POSIX hosts only; nothing outside platform/ includes this.
#pragma once

#include <string>
#include <vector>

#include "platform/host/status.h"

namespace platform {

// Gives the new file `to` (a descriptor open for writing) the extended
// attributes of the old file `from`, and rids it of those `from` lacks, such
// as the ACL a new file inherits from its directory's default ACL: `to` ends
// with the old file's, no more and no fewer.
//
// user.* attributes and the ACLs (system.posix_acl_access, and
// system.posix_acl_default, which directories alone have) must be kept:
// where one of them cannot be set or removed the call fails with
// writeFailed, where `from`'s cannot be read with readFailed, and the
// detail names the attribute. The others (security.*, trusted.*) are kept
// where the process may set them; where it may not, or `to`'s file system
// cannot hold them, their names are added to `notKept`, for the caller to
// warn of, and the call goes on.
//
// The order the caller follows with the new file:
//   1. write all of its bytes (a write clears a file's capabilities);
//   2. fchown it to the old owner and group (which clears them too);
//   3. fchmod it to the old mode (a chmod rewrites an access ACL's mask,
//      so the ACL is set after it);
//   4. keepAttributes(old, new, notKept);
//   5. rename it over the old file.
// Within the call the ACLs come after the other attributes, and
// security.capability last of all. Where the owner may not write `to` (the
// old mode is read-only), which user.* attributes need, the call lends the
// owner write permission while it sets them and takes it back before the
// ACLs.
//
// Where neither file has an attribute, this is one flistxattr on each.
// Hosts other than Linux have nothing kept this way: the call succeeds and
// does nothing.
Status keepAttributes(int from, int to, std::vector<std::string>& notKept);

}  // namespace platform
