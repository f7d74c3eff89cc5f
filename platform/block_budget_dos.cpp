// The budget on DOS, where code, data, heap and stack share one 64 KiB
// segment: blocks of a few KiB (a DOS call moves at most FE00h bytes
// anyway), aligned to the 386's doubleword.
#include "platform/block_budget.h"

namespace platform {

BlockBudget blockBudget() { return {std::size_t{4} * 1024, std::size_t{8} * 1024, 4}; }

}  // namespace platform
