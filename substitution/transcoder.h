// The transcoder: applies a substitution table to a whole stream of bytes.
// The output is exactly the concatenation, in input order, of the entries of
// the input bytes: no separators, no line-end translation, no end mark.
//
// It works on the blocks that a source and a sink lend (platform/
// block_stream.h), never on files. The block sizes come from a plan made
// once from the table, so that the memory a run needs can be taken before
// the output exists.
#pragma once

#include "platform/data/block_stream.h"
#include "platform/host/status.h"
#include "substitution/kernels.h"
#include "substitution/substitution_table.h"

namespace substitution {

class Transcoder {
 public:
  // Lays out `table` for the kernel chosen for its kind, and plans the
  // blocks: the same for every input; input blocks are smaller for tables
  // whose entries are long, so that their output blocks take no more memory
  // than those of other tables. A kernel that works in place gets no output
  // blocks, and a table that changes nothing none either (it is a copy).
  explicit Transcoder(const SubstitutionTable& table);

  const platform::BlockPlan& plan() const { return plan_; }

  // Reads `input` to its end and puts each byte's entry to `output`, then
  // waits for `output` to finish (after a failure too). Fails with
  // readFailed when a read of the input reports an error, and with
  // writeFailed when the output does not take every byte; the output then
  // holds part of the result.
  // Requires: the streams lend blocks as plan() says.
  [[nodiscard]] platform::Status run(platform::BlockSource& input, platform::BlockSink& output) const;
  // The same over an open data path, which may run it on lanes of its own.
  [[nodiscard]] platform::Status run(platform::DataPath& path) const;

 private:
  [[nodiscard]] platform::Status transcodeBlocks(platform::BlockSource& input, platform::BlockSink& output) const;

  KernelTable kernelTable_;
  const Kernel* kernel_ = nullptr;  // none for a table that changes nothing
  platform::BlockPlan plan_;
};

}  // namespace substitution
