// The two ends that readers and writers work on: a source of bytes and a
// sink for them. Files implement both; tests implement them over memory, and
// can make them fail part-way.
#pragma once

#include <cstddef>

#include "platform/host/status.h"

namespace platform {

class ByteSource {
 public:
  virtual ~ByteSource() = default;
  // Reads up to `capacity` bytes into `buffer`. A value of 0 means the end of
  // the data; an error fails with readFailed and leaves the source unusable.
  virtual Result<std::size_t> read(unsigned char* buffer, std::size_t capacity) = 0;
};

class ByteSink {
 public:
  virtual ~ByteSink() = default;
  // Writes all `size` bytes of `data`, or fails with writeFailed.
  virtual Status write(const unsigned char* data, std::size_t size) = 0;
};

}  // namespace platform
