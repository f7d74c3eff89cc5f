// The AVX2 kernels, built in a translation unit of their own with the
// instructions enabled; the rest of the program never executes them unless
// avx2Usable() says the CPU has them.
#pragma once

#include <span>

#include "substitution/kernels.h"

namespace substitution {

// True when this CPU (and its operating system) runs AVX2 and POPCNT.
bool avx2Usable();

// The AVX2 kernels: one to one and at most one byte. Entries of more than
// one byte have none: with gathers, shuffles and 16-byte stores it ran no
// faster than the scalar one through a whole run (bench/README.md).
std::span<const Kernel> avx2Kernels();

std::size_t oneToOneAvx2(const unsigned char* in, std::size_t size, unsigned char* out, const KernelTable& table);
std::size_t atMostOneAvx2(const unsigned char* in, std::size_t size, unsigned char* out, const KernelTable& table);
std::size_t generalAvx2(const unsigned char* in, std::size_t size, unsigned char* out, const KernelTable& table);

}  // namespace substitution
