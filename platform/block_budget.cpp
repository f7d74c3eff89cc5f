// The budget of the hosts with memory to spare (Linux, Windows).
#include "platform/block_budget.h"

namespace platform {

BlockBudget blockBudget() {
  // Measured from 64 KiB to 4 MiB (bench/README.md): blocks that stay in the
  // core's own cache are the fastest to read, transcode and write. Buffers
  // start on a page: the host's copies to and from the program run at half
  // speed, or worse, into a buffer that is not aligned to a cache line.
  return {std::size_t{256} * 1024, std::size_t{1024} * 1024, 4096};
}

}  // namespace platform
