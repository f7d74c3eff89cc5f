// The unit tests' main: the kernels are chosen as the program chooses them,
// so that QUILLIX_SCALAR=1 runs every test with the scalar kernels, and
// QUILLIX_TEST_KERNELS=avx2 (say) with the AVX2 kernels on a CPU that has
// faster ones.
#include <gtest/gtest.h>

#include <cstdio>

#include "substitution/kernel_choice.h"

int main(int argc, char** argv) {
  if (!substitution::chooseTestKernelsFromEnvironment()) {
    std::fputs("QUILLIX_TEST_KERNELS names no set of kernels that this build has and this CPU runs\n", stderr);
    return 2;
  }
  ::testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
}
