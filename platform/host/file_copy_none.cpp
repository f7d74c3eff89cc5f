// Hosts that cannot copy between two open files themselves: the caller's
// reads and writes move every byte.
#include "platform/host/file.h"

namespace platform {

void File::copyRestInHost(File& /*output*/) {}

}  // namespace platform
