#include "substitution/transcoder.h"

#include <algorithm>

namespace substitution {
namespace {

// Measured (bench/README.md): with one read and one write at a time, 1 MiB
// blocks take fewer calls than 256 KiB ones for the same bytes (delete CR
// 15 % faster on one CPU, CP866 to UTF-8 7 %). A path that reads ahead lends
// smaller blocks of its own.
constexpr std::size_t kInputBlock = std::size_t{1024} * 1024;
// The most an output block may take; an expanding table gets a smaller input
// block, so that memory stays the same whatever the table and the file. On
// one CPU, 4 MiB made the expansion to four bytes 35 % slower than 1 or
// 2 MiB; CP866 to UTF-8 took 231, 241 and 244 ms with 4, 2 and 1 MiB.
constexpr std::size_t kOutputBudget = std::size_t{2048} * 1024;

}  // namespace

Transcoder::Transcoder(const SubstitutionTable& table) : kernelTable_(makeKernelTable(table)) {
  if (kernelTable_.kind != TableKind::identity) kernel_ = &chooseKernel(kernelTable_.kind);
  if (kernel_ == nullptr || kernel_->inPlace) {
    plan_ = {kInputBlock, 0, 0};
    return;
  }
  const std::size_t inputBlock = std::min(kInputBlock, (kOutputBudget - kOutputSlack) / kernelTable_.longest);
  plan_ = {inputBlock, inputBlock * kernelTable_.longest + kOutputSlack, kernelTable_.longest};
}

platform::Status Transcoder::run(platform::BlockSource& input, platform::BlockSink& output) const {
  platform::Status status = kernel_ == nullptr ? output.copyRest(input) : transcodeBlocks(input, output);
  if (status.ok()) return output.finish();
  // The first failure is the one to report; the sink still settles every
  // write it has in flight before the caller deals with the output.
  platform::ignoreFailure(output.finish());
  return status;
}

platform::Status Transcoder::transcodeBlocks(platform::BlockSource& input, platform::BlockSink& output) const {
  for (;;) {
    const platform::Result<platform::Block> in = input.next();
    if (!in.status.ok()) return in.status;
    if (in.value.size == 0) return platform::Status::success();
    platform::Block out = in.value;
    if (!kernel_->inPlace) {
      const platform::Result<platform::Block> lent = output.lend();
      if (!lent.status.ok()) return lent.status;
      out = lent.value;
    }
    out.size = kernel_->run(in.value.data, in.value.size, out.data, kernelTable_);
    platform::Status put = output.put(out);
    if (!put.ok()) return put;
  }
}

}  // namespace substitution
