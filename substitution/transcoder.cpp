#include "substitution/transcoder.h"

#include <cstring>
#include <memory>

namespace substitution {
namespace {

constexpr std::size_t kInputBlock = std::size_t{64} * 1024;

}  // namespace

std::size_t transcodeBlock(const unsigned char* in, std::size_t size, unsigned char* out,
                           const SubstitutionTable& table) {
  unsigned char* const start = out;
  for (std::size_t i = 0; i < size; ++i) {
    const Entry& entry = table.lookup(in[i]);
    std::memcpy(out, entry.text.data(), entry.length);
    out += entry.length;
  }
  return static_cast<std::size_t>(out - start);
}

platform::Status transcodeFile(platform::ByteSource& input, platform::ByteSink& output,
                               const SubstitutionTable& table) {
  const std::size_t longest = table.longestEntry();
  const auto inBuffer = std::make_unique<unsigned char[]>(kInputBlock);
  const auto outBuffer = std::make_unique<unsigned char[]>(kInputBlock * (longest == 0 ? 1 : longest));
  for (;;) {
    const platform::Result<std::size_t> got = input.read(inBuffer.get(), kInputBlock);
    if (!got.status.ok()) return got.status;
    if (got.value == 0) return platform::Status::success();
    const std::size_t produced = transcodeBlock(inBuffer.get(), got.value, outBuffer.get(), table);
    if (produced > 0) {
      platform::Status put = output.write(outBuffer.get(), produced);
      if (!put.ok()) return put;
    }
  }
}

}  // namespace substitution
