// Windows and DOS: every run takes the plain loop, on one lane. (DOS has no
// threads; on Windows the console's interrupt handler runs on a thread of
// its own, which would have to wait for both lanes' writes.)
#include "platform/data/block_lanes.h"

namespace platform {

std::unique_ptr<BlockLanes> BlockLanes::reserve(const BlockPlan& /*plan*/) { return nullptr; }

void settleWritesForInterrupt() {}

}  // namespace platform
