// How much memory the data path of a run may take on this host, and how its
// buffers are aligned: one budget per host, so that the transcoder plans its
// blocks the same way everywhere. Each host has its own block_budget_<host>.cpp.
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
};

BlockBudget blockBudget();

}  // namespace platform
