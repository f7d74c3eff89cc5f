// The AVX-512 kernel, built in a translation unit of its own with the
// instructions enabled; the rest of the program never executes it unless
// avx512Usable() says the CPU has them.
#pragma once

#include <span>

#include "substitution/kernels.h"

namespace substitution {

// True when this CPU (and its operating system) runs AVX-512 with the byte
// permutes and compression (F, BW, VL, VBMI, VBMI2) and POPCNT.
bool avx512Usable();

// The AVX-512 kernels, one for each kind. The general one has a fast way
// for entries of up to 4 bytes, whatever the table, and hands longer entries
// to the scalar one.
std::span<const Kernel> avx512Kernels();

std::size_t oneToOneAvx512(const unsigned char* in, std::size_t size, unsigned char* out,
                           const KernelTable& table);
std::size_t atMostOneAvx512(const unsigned char* in, std::size_t size, unsigned char* out,
                            const KernelTable& table);
std::size_t generalAvx512(const unsigned char* in, std::size_t size, unsigned char* out, const KernelTable& table);

}  // namespace substitution
