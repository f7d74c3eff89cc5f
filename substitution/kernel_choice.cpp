#include "substitution/kernel_choice.h"

#include <string>

#include "platform/host/process.h"
#include "substitution/kernels.h"

namespace substitution {

bool chooseKernelsFromEnvironment() {
  const std::string value = platform::environmentVariable("QUILLIX_SCALAR");
  const bool scalar = !value.empty() && value != "0";
  useScalarKernels(scalar);
  return scalar;
}

}  // namespace substitution
