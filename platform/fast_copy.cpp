// The copy through a buffer, shared by every host.
#include "platform/fast_copy.h"

namespace platform {

Status copyThroughBuffer(ByteSource& input, ByteSink& output, unsigned char* buffer, std::size_t capacity) {
  for (;;) {
    const Result<std::size_t> got = input.read(buffer, capacity);
    if (!got.status.ok()) return got.status;
    if (got.value == 0) return Status::success();
    Status put = output.write(buffer, got.value);
    if (!put.ok()) return put;
  }
}

}  // namespace platform
