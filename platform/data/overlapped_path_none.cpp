// Every host: the plain loop does every run, on any number of CPUs, so that
// a run on all of them costs the CPU time of a run on one. Linux's ring
// (file_ring_linux.h) cost 1.6 to 2.3 times that for little or no wall
// time (bench/README.md).
#include "platform/data/overlapped_path.h"

namespace platform {

std::unique_ptr<OverlappedPath> reserveOverlappedPath(const BlockPlan& /*plan*/) { return nullptr; }

void settleWritesForInterrupt() {}

}  // namespace platform
