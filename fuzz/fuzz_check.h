// What the fuzz targets share: a check that reports a broken property and
// stops the run, so that libFuzzer keeps the input that broke it.
#pragma once

#include <cstddef>
#include <cstdio>
#include <cstdlib>

namespace fuzzing {

inline void check(bool holds, const char* property) {
  if (holds) return;
  std::fprintf(stderr, "property broken: %s\n", property);
  std::abort();
}

}  // namespace fuzzing

extern "C" int LLVMFuzzerTestOneInput(const unsigned char* data, std::size_t size);
