// The host's own data path between two files, where it has one that does
// better than the plain loop: reads ahead and writes behind while the
// program converts. DataPath chooses it when it is opened; the transcoder
// never knows. No host chooses one now (overlapped_path_none.cpp): Linux's
// ring of file_ring_linux.h, which is its own source and sink, cost more CPU
// than it saved wall time. Nothing outside platform/ includes this.
#pragma once

#include <memory>

#include "platform/data/block_stream.h"
#include "platform/host/file.h"

namespace platform {

class OverlappedPath {
 public:
  virtual ~OverlappedPath() = default;
  // Takes the files when they suit it and allocates nothing of the
  // program's; false leaves them to the plain loop, as they were.
  [[nodiscard]] virtual bool open(File& input, File& output) = 0;
  virtual BlockSource& source() = 0;
  virtual BlockSink& sink() = 0;
};

// Every buffer the host's path needs for `plan`, taken now, before the
// output exists; null where the host has none, or none that would pay here
// (one CPU, a table that changes nothing), or where memory is short: the
// plain loop then does the work.
std::unique_ptr<OverlappedPath> reserveOverlappedPath(const BlockPlan& plan);

}  // namespace platform
