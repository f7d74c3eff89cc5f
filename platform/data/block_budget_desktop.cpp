// The budget of the hosts with memory to spare: Linux and Windows.
#include "platform/data/block_budget.h"

namespace platform {

// Input blocks of 1 MiB and output blocks of at most 2 MiB for one read and
// one write at a time, written in pieces of at most 1 MiB; a path that reads
// ahead lends smaller blocks of its own. Buffers start on a page, where the
// host's copies to and from the program run fastest. bench/README.md has
// the measurements.
BlockBudget hostBlockBudget() {
  return {std::size_t{1024} * 1024, std::size_t{2048} * 1024, 4096, std::size_t{1024} * 1024};
}

}  // namespace platform
