// What the DOS runtime and the DOS host of platform/ share.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace platform::dos {

// The environment block's segment (from the PSP) and its size in bytes.
std::uint16_t environmentSegment();
std::size_t environmentSize();

// Ends the run for want of memory: removes an output that is being written,
// writes the memory message naming it, and exits with 249.
[[noreturn]] void outOfMemory();

// The output that the interrupt guard holds (file_dos.cpp): guarded from
// arming (with its open handle) to disarming; removed, when one is guarded;
// its name, empty when none is guarded.
void guardOutput(std::intptr_t handle, const std::string& name);
void unguardOutput();
void removeGuardedOutput();
const char* guardedOutputName();

}  // namespace platform::dos
