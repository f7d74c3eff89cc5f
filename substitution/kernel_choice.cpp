/*
 * Turns environment variables into kernel set names for useKernelSet(), which keeps the choice for
 * later chooseKernel() calls.
 */
#include "substitution/kernel_choice.h"

#include <string>

#include "platform/host/process.h"
#include "substitution/kernels.h"

namespace substitution {

bool chooseKernelsFromEnvironment() {
  const std::string value = platform::environmentVariable("QUILLIX_SCALAR");
  const bool scalar = !value.empty() && value != "0";
  useKernelSet(scalar ? "scalar" : "");
  return scalar;
}

bool chooseTestKernelsFromEnvironment() {
  chooseKernelsFromEnvironment();
  const std::string set = platform::environmentVariable("QUILLIX_TEST_KERNELS");
  // A set that is not available leaves the choice made above in place.
  return set.empty() || useKernelSet(set);
}

}  // namespace substitution
