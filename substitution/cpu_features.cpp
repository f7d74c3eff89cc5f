#include "substitution/cpu_features.h"

#if __has_include(<sys/platform/x86.h>)
// The header is written for C: its _Bool is C's bool, which g++ takes as an
// extension and clang++ does not.
#if defined(__clang__)
#define _Bool bool  // NOLINT(bugprone-reserved-identifier): the C library's own name
#endif
#include <sys/platform/x86.h>
#if defined(__clang__)
#undef _Bool
#endif
#endif

namespace substitution {

#if __has_include(<sys/platform/x86.h>)
// The C library has asked the CPU once already, before main: its answers
// cost no CPUID instruction, each of which is a trip out of a virtual
// machine. (The compiler's __builtin_cpu_supports would link a constructor
// that asks the CPU again at every start, whether or not a kernel runs.)
bool cpuRunsAvx2() { return CPU_FEATURE_ACTIVE(AVX2) && CPU_FEATURE_ACTIVE(POPCNT); }

bool cpuRunsAvx512() {
  return CPU_FEATURE_ACTIVE(AVX512F) && CPU_FEATURE_ACTIVE(AVX512BW) && CPU_FEATURE_ACTIVE(AVX512VL) &&
         CPU_FEATURE_ACTIVE(AVX512_VBMI) && CPU_FEATURE_ACTIVE(AVX512_VBMI2) && CPU_FEATURE_ACTIVE(BMI1) &&
         CPU_FEATURE_ACTIVE(BMI2) && CPU_FEATURE_ACTIVE(POPCNT);
}
#else
bool cpuRunsAvx2() {
  __builtin_cpu_init();
  return __builtin_cpu_supports("avx2") && __builtin_cpu_supports("popcnt");
}

bool cpuRunsAvx512() {
  __builtin_cpu_init();
  return __builtin_cpu_supports("avx512f") && __builtin_cpu_supports("avx512bw") &&
         __builtin_cpu_supports("avx512vl") && __builtin_cpu_supports("avx512vbmi") &&
         __builtin_cpu_supports("avx512vbmi2") && __builtin_cpu_supports("bmi") &&
         __builtin_cpu_supports("bmi2") && __builtin_cpu_supports("popcnt");
}
#endif

}  // namespace substitution
