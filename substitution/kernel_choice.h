// The choice of the transcoder's kernels, made once at start by the program
// and alike by its unit tests, fuzz targets and benchmarks, so that one
// variable forces the scalar kernels everywhere.
#pragma once

namespace substitution {

// Has the transcoder use the scalar kernels only when the environment
// variable QUILLIX_SCALAR is set to anything but an empty string or "0", and
// the fastest this CPU runs otherwise. Returns true when scalar was chosen.
bool chooseKernelsFromEnvironment();

}  // namespace substitution
