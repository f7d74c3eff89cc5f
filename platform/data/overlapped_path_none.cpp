// Hosts without an overlapped data path: the plain loop does every run.
#include "platform/data/overlapped_path.h"

namespace platform {

std::unique_ptr<OverlappedPath> reserveOverlappedPath(const BlockPlan& /*plan*/) { return nullptr; }

void settleWritesForInterrupt() {}

}  // namespace platform
