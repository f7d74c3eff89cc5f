// The budget of the hosts with memory to spare (Linux, Windows).
#include "platform/block_budget.h"

namespace platform {

BlockBudget blockBudget() {
  // Measured (bench/README.md): with one read and one write at a time, 1 MiB
  // input blocks take fewer calls than 256 KiB ones for the same bytes
  // (delete CR 15 % faster on one CPU, CP866 to UTF-8 7 %); a path that reads
  // ahead lends smaller blocks of its own. On one CPU, 4 MiB output blocks
  // made the expansion to four bytes 35 % slower than 1 or 2 MiB; CP866 to
  // UTF-8 took 231, 241 and 244 ms with 4, 2 and 1 MiB. Buffers start on a
  // page: the host's copies to and from the program run at half speed, or
  // worse, into a buffer that is not aligned to a cache line.
  return {std::size_t{1024} * 1024, std::size_t{2048} * 1024, 4096};
}

}  // namespace platform
