// The budget on DOS, where code, data, heap and stack share one 64 KiB
// segment: blocks of a few KiB (a DOS call moves at most FE00h bytes
// anyway), aligned to the 386's doubleword. With these the heap's peak stays
// near 5 KiB whatever the table (QUILLIX_DOS_HEAP_BUDGET in
// platform/dos/CMakeLists.txt, checked by the DOSBox suite).
#include "platform/data/block_budget.h"

namespace platform {

BlockBudget hostBlockBudget() { return {std::size_t{2} * 1024, std::size_t{3} * 1024, 4, std::size_t{3} * 1024}; }

}  // namespace platform
