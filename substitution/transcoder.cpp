#include "substitution/transcoder.h"

#include <algorithm>

#include "platform/data/block_budget.h"

namespace substitution {

Transcoder::Transcoder(const SubstitutionTable& table) : kernelTable_(makeKernelTable(table)) {
  // The host's budget: the largest input block, and the most an output block
  // may take (an expanding table gets a smaller input block, so that memory
  // stays the same whatever the table and the file).
  const platform::BlockBudget budget = platform::blockBudget();
  if (kernelTable_.kind != TableKind::identity) kernel_ = &chooseKernel(kernelTable_.kind);
  if (kernel_ == nullptr || kernel_->inPlace) {
    plan_ = {budget.inputBlock, 0, 0, kernel_ == nullptr};
    return;
  }
  const std::size_t inputBlock =
      std::min(budget.inputBlock, (budget.outputBlock - kOutputSlack) / kernelTable_.longest);
  // Each byte's entry is its own, so a block converts alone, whatever came
  // before it; and entries of several bytes take a third of a run's time or
  // more to lay out, which a second lane hides (bench/README.md).
  plan_ = {inputBlock, inputBlock * kernelTable_.longest + kOutputSlack, kernelTable_.longest, false, true};
}

platform::Status Transcoder::run(platform::DataPath& path) const {
  const auto onLane = [](const void* self, platform::BlockSource& input, platform::BlockSink& output) {
    return static_cast<const Transcoder*>(self)->run(input, output);
  };
  return path.run({onLane, this});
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
