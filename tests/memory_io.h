// A byte source and a byte sink over memory, for tests. The source hands out
// its bytes in pieces of a chosen size and can fail after a chosen number of
// bytes; the sink can refuse to take more than a chosen number. And block
// sizes small enough that a few hundred bytes cross several blocks' edges.
#pragma once

#include <algorithm>
#include <cstring>
#include <limits>
#include <string>

#include "platform/data/block_budget.h"
#include "platform/host/byte_io.h"

namespace testing_support {

class MemorySource final : public platform::ByteSource {
 public:
  static constexpr std::size_t kNever = std::numeric_limits<std::size_t>::max();

  explicit MemorySource(std::string bytes, std::size_t piece = 4096, std::size_t failAfter = kNever)
      : bytes_(std::move(bytes)), piece_(piece), failAfter_(failAfter) {}

  platform::Result<std::size_t> read(unsigned char* buffer, std::size_t capacity) override {
    if (position_ >= failAfter_) {
      return {platform::Status::failure(platform::ErrorKind::readFailed, "injected read error"), 0};
    }
    std::size_t count = std::min({capacity, piece_, bytes_.size() - position_, failAfter_ - position_});
    std::memcpy(buffer, bytes_.data() + position_, count);
    position_ += count;
    return {platform::Status::success(), count};
  }

 private:
  std::string bytes_;
  std::size_t piece_;
  std::size_t failAfter_;
  std::size_t position_ = 0;
};

class MemorySink final : public platform::ByteSink {
 public:
  explicit MemorySink(std::size_t capacity = MemorySource::kNever) : capacity_(capacity) {}

  platform::Status write(const unsigned char* data, std::size_t size) override {
    if (size > capacity_ - bytes.size()) {
      return platform::Status::failure(platform::ErrorKind::writeFailed, "injected write error");
    }
    bytes.append(reinterpret_cast<const char*>(data), size);
    return platform::Status::success();
  }

  std::string bytes;

 private:
  std::size_t capacity_;
};

// Input blocks of 256 bytes and output blocks of 1 KiB while it lives, the
// host's own sizes again afterwards.
struct ChosenBlockSizes {
  ChosenBlockSizes() { platform::useBlockSizes(256, 1024); }
  ~ChosenBlockSizes() { platform::useBlockSizes(0, 0); }
  ChosenBlockSizes(const ChosenBlockSizes&) = delete;
  ChosenBlockSizes& operator=(const ChosenBlockSizes&) = delete;
  ChosenBlockSizes(ChosenBlockSizes&&) = delete;
  ChosenBlockSizes& operator=(ChosenBlockSizes&&) = delete;
};

}  // namespace testing_support
