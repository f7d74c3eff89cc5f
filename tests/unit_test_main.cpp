// The unit tests' main: the kernels are chosen as the program chooses them,
// so that QUILLIX_SCALAR=1 runs every test with the scalar kernels.
#include <gtest/gtest.h>

#include "substitution/kernel_choice.h"

int main(int argc, char** argv) {
  substitution::chooseKernelsFromEnvironment();
  ::testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
}
