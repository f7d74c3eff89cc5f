// What the CPU (and its operating system) lets the vector kernels use.
#pragma once

namespace substitution {

// AVX2 and POPCNT.
bool cpuRunsAvx2();
// AVX-512 with the byte permutes and compression (F, BW, VL, VBMI, VBMI2),
// BMI1, BMI2 and POPCNT.
bool cpuRunsAvx512();

}  // namespace substitution
