// What the DOS runtime and the DOS host of platform/ share.
#pragma once

#include <cstddef>
#include <cstdint>

namespace platform::dos {

// The environment block's segment (from the PSP) and its size in bytes.
std::uint16_t environmentSegment();
std::size_t environmentSize();

// Ends the run for want of memory: removes an output that is being written,
// writes the memory message naming it, and exits with 249.
[[noreturn]] void outOfMemory();

// The output being written (file_dos.cpp): removed, when one is open; and
// its name, empty when none is open.
void removeGuardedOutput();
const char* guardedOutputName();

}  // namespace platform::dos
