// How much memory the data path of a run may take on this host, and how its
// buffers are aligned. Each host has its own budget (data/
// block_budget_desktop.cpp for the POSIX hosts and Windows,
// dos/block_budget_dos.cpp for DOS); the transcoder plans its blocks within
// it by the same rules everywhere.
#pragma once

#include <cstddef>

namespace platform {

struct BlockBudget {
  // The largest input block.
  std::size_t inputBlock = 0;
  // The most one output block may take; a table with long entries gets a
  // smaller input block, so that its output block stays within this.
  std::size_t outputBlock = 0;
  // Every buffer starts at a multiple of this (a power of two).
  std::size_t alignment = 0;
  // The most bytes the plain loop writes in one call: the size at which the
  // host's page cache takes a write fastest, whatever the block's size.
  std::size_t largestWrite = 0;
};

// The budget the data path plans with: the host's, unless useBlockSizes()
// chose other block sizes.
BlockBudget blockBudget();

// This host's own budget.
BlockBudget hostBlockBudget();

// For tests and fuzzing only: blockBudget() gives these block sizes from
// now on (the host's alignment stays), so that a few hundred bytes cross
// the edges of several blocks; sizes of 0 give the host's back. The rules
// by which the transcoder plans its blocks stay the same.
// Requires: no data path is reserved; `outputBlock` holds at least one
// longest entry and a kernel's slack (kMaxReplacement + kOutputSlack).
void useBlockSizes(std::size_t inputBlock, std::size_t outputBlock);

}  // namespace platform
