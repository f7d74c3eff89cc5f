#include "substitution/transcoder.h"

#include <algorithm>

namespace substitution {
namespace {

// Measured from 64 KiB to 4 MiB (bench/README.md): blocks that stay in the
// core's own cache are the fastest to read, transcode and write.
constexpr std::size_t kInputBlock = std::size_t{256} * 1024;
// The most an output block may take; an expanding table gets a smaller input
// block, so that memory stays the same whatever the table and the file.
constexpr std::size_t kOutputBudget = std::size_t{1024} * 1024;

}  // namespace

Transcoder::Transcoder(const SubstitutionTable& table) : kernelTable_(makeKernelTable(table)) {
  if (kernelTable_.kind != TableKind::identity) kernel_ = &chooseKernel(kernelTable_.kind);
  if (kernel_ == nullptr || kernel_->inPlace) {
    plan_ = {kInputBlock, 0};
    return;
  }
  const std::size_t inputBlock = std::min(kInputBlock, (kOutputBudget - kOutputSlack) / kernelTable_.longest);
  plan_ = {inputBlock, inputBlock * kernelTable_.longest + kOutputSlack};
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
