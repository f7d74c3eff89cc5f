// The choice of the transcoder's kernels, made once at start by the program
// and alike by its unit tests, fuzz targets and benchmarks, so that one
// variable forces the scalar kernels everywhere; the tests and fuzz targets
// can also be held to any other set of kernels the CPU runs.
#pragma once

namespace substitution {

// Has the transcoder use the scalar kernels only when the environment
// variable QUILLIX_SCALAR is set to anything but an empty string or "0", and
// the fastest this CPU runs otherwise. Returns true when scalar was chosen.
bool chooseKernelsFromEnvironment();

// For the unit tests and fuzz targets (the program reads no such variable):
// as chooseKernelsFromEnvironment(), and then, where QUILLIX_TEST_KERNELS
// names a set of kernels ("scalar", "avx2", "avx512"), the fastest kernels
// of that set or of a slower one, so that a machine with AVX-512 tests the
// AVX2 kernels too. Returns false when the variable names a set this build
// or this CPU does not have.
bool chooseTestKernelsFromEnvironment();

}  // namespace substitution
