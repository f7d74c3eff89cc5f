// The AVX2 kernels, built in a translation unit of their own with the
// instructions enabled; the rest of the program never executes them unless
// avx2Usable() says the CPU has them.
#pragma once

#include <span>

#include "substitution/kernels.h"

namespace substitution {

// True when this CPU (and its operating system) runs AVX2 and POPCNT.
bool avx2Usable();

// The AVX2 kernels, one for each kind. The general one has a fast way only
// for entries of up to 4 bytes in tables that leave bytes 0 to 127 as they
// are (CP866 to UTF-8, say); it hands every other table to the scalar one.
std::span<const Kernel> avx2Kernels();

std::size_t oneToOneAvx2(const unsigned char* in, std::size_t size, unsigned char* out, const KernelTable& table);
std::size_t atMostOneAvx2(const unsigned char* in, std::size_t size, unsigned char* out, const KernelTable& table);
std::size_t generalAvx2(const unsigned char* in, std::size_t size, unsigned char* out, const KernelTable& table);

}  // namespace substitution
