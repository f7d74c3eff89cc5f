// What the DOS runtime gives the DOS host of platform/.
#pragma once

#include <cstddef>
#include <cstdint>

namespace platform::dos {

// The environment block's segment (from the PSP) and its size in bytes.
std::uint16_t environmentSegment();
std::size_t environmentSize();

}  // namespace platform::dos
