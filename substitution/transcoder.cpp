#include "substitution/transcoder.h"

#include <algorithm>
#include <memory>
#include <new>

#include "platform/block_budget.h"
#include "platform/fast_copy.h"
#include "substitution/kernels.h"

namespace substitution {
namespace {

// The host's budget: the largest input block, the most an output block may
// take (an expanding table gets a smaller input block, so that memory stays
// the same whatever the table and the file), and the buffers' alignment.
const platform::BlockBudget& budget() {
  static const platform::BlockBudget hostBudget = platform::blockBudget();
  return hostBudget;
}

struct BufferDelete {
  void operator()(unsigned char* buffer) const {
    ::operator delete[](buffer, std::align_val_t{budget().alignment});
  }
};
using Buffer = std::unique_ptr<unsigned char[], BufferDelete>;

// Pages that are never written are never given memory by the host.
Buffer allocateBuffer(std::size_t size) {
  return Buffer(static_cast<unsigned char*>(::operator new[](size, std::align_val_t{budget().alignment})));
}

std::size_t inputBlockFor(const KernelTable& kernelTable) {
  if (kernelTable.kind != TableKind::general) return budget().inputBlock;
  return std::min(budget().inputBlock, (budget().outputBlock - kOutputSlack) / kernelTable.longest);
}

// Tables that change what they copy: one block in, its entries out.
platform::Status transcodeBlocks(platform::ByteSource& input, platform::ByteSink& output,
                                 const KernelTable& kernelTable) {
  const KernelFunction kernel = chooseKernel(kernelTable.kind).run;
  const std::size_t block = inputBlockFor(kernelTable);
  const Buffer inBuffer = allocateBuffer(block);
  // Entries of at most one byte are written over the bytes they come from.
  Buffer outStorage;
  unsigned char* outBuffer = inBuffer.get();
  if (kernelTable.kind == TableKind::general) {
    outStorage = allocateBuffer(block * kernelTable.longest + kOutputSlack);
    outBuffer = outStorage.get();
  }
  for (;;) {
    const platform::Result<std::size_t> got = input.read(inBuffer.get(), block);
    if (!got.status.ok()) return got.status;
    if (got.value == 0) return platform::Status::success();
    const std::size_t produced = kernel(inBuffer.get(), got.value, outBuffer, kernelTable);
    if (produced > 0) {
      platform::Status put = output.write(outBuffer, produced);
      if (!put.ok()) return put;
    }
  }
}

Buffer copyBuffer() { return allocateBuffer(budget().inputBlock); }

}  // namespace

std::size_t inputBlockSize(const SubstitutionTable& table) { return inputBlockFor(makeKernelTable(table)); }

std::size_t transcodeBlock(const unsigned char* in, std::size_t size, unsigned char* out,
                           const SubstitutionTable& table) {
  unsigned char* const start = out;
  for (std::size_t i = 0; i < size; ++i) {
    const Entry& entry = table.lookup(in[i]);
    std::copy_n(entry.text.data(), entry.length, out);
    out += entry.length;
  }
  return static_cast<std::size_t>(out - start);
}

platform::Status transcodeFile(platform::ByteSource& input, platform::ByteSink& output,
                               const SubstitutionTable& table) {
  const KernelTable kernelTable = makeKernelTable(table);
  if (kernelTable.kind == TableKind::identity) {
    const auto buffer = copyBuffer();
    return platform::copyThroughBuffer(input, output, buffer.get(), budget().inputBlock);
  }
  return transcodeBlocks(input, output, kernelTable);
}

platform::Status transcodeFile(platform::File& input, platform::File& output, const SubstitutionTable& table) {
  const KernelTable kernelTable = makeKernelTable(table);
  if (kernelTable.kind == TableKind::identity) {
    // Untouched unless the copy has to go through the program.
    const auto buffer = copyBuffer();
    return platform::copyFile(input, output, buffer.get(), budget().inputBlock);
  }
  return transcodeBlocks(input, output, kernelTable);
}

}  // namespace substitution
