// The copy between files on hosts without an in-kernel copy of ours: through
// the buffer, with the files' own read and write.
#include "platform/fast_copy.h"

namespace platform {

Status copyFile(File& input, File& output, unsigned char* buffer, std::size_t capacity) {
  return copyThroughBuffer(input, output, buffer, capacity);
}

}  // namespace platform
