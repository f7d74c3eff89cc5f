// The data path of a run: a source that lends filled blocks of the input and
// a sink that lends empty blocks to fill and takes them back filled. The
// transcoder sees only these two; it never opens, names or sees a file.
//
// A block belongs to whoever was last lent it. A kernel that works in place
// converts the source's block and hands that same block to the sink, which
// then owns it until it has been written; any other kernel fills a block the
// sink lent. Either way no byte is copied between the program's buffers.
//
// Every buffer a data path uses is taken when its memory is reserved, before
// the output exists, by non-throwing allocation; opening the path over two
// files afterwards allocates nothing. The plain loop here (one buffer each,
// one read and one write at a time) is one implementation of the door; the
// lanes of block_lanes.h are the other, behind DataPath::run, without the
// transcoder knowing.
#pragma once

#include <cstddef>
#include <memory>
#include <span>

#include "platform/host/byte_io.h"
#include "platform/host/file.h"
#include "platform/host/status.h"

namespace platform {

// A span of bytes lent by a stream: the filled bytes of an input block, or
// the room of an output block, or (handed to a sink) the bytes to write.
struct Block {
  unsigned char* data = nullptr;
  std::size_t size = 0;
};

class BlockSource {
 public:
  virtual ~BlockSource() = default;
  // Lends the next block of the input, at least one byte; a block of size 0
  // marks the end of the data. The block stays the caller's until the next
  // call or until the caller hands it to a sink. Fails with readFailed; the
  // source is then unusable.
  [[nodiscard]] virtual Result<Block> next() = 0;
};

class BlockSink {
 public:
  virtual ~BlockSink() = default;
  // Lends an empty block with room for the entries of an input block: the
  // plan's outputBlock bytes, or fewer where the source never lends more
  // than a smaller block (see BlockPlan). The block is the caller's until it
  // is handed back by put(). Fails with writeFailed when an earlier write
  // failed (a sink that writes behind learns of it here).
  [[nodiscard]] virtual Result<Block> lend() = 0;
  // Takes back a block and writes its first `filled.size` bytes after every
  // byte put before. `filled.data` is the start of a block this sink lent,
  // or of the block its source lent last (a kernel that worked in place); the
  // sink owns it from now on. A size of 0 writes nothing and only returns the
  // block. Fails with writeFailed when the output did not take every byte.
  [[nodiscard]] virtual Status put(Block filled) = 0;
  // Writes the rest of `source` unchanged, as if each of its blocks were put
  // back as it came: what a table that changes nothing asks. A sink opened
  // with its source over two files may have the host copy the bytes without
  // their passing through the program. Fails as next() and put() would.
  [[nodiscard]] virtual Status copyRest(BlockSource& source);
  // Waits until every byte put has reached the host; reports the first
  // write failure that was not reported yet. Nothing may be put afterwards.
  [[nodiscard]] virtual Status finish() { return Status::success(); }
};

// The sizes of a data path's blocks, computed once from the table.
struct BlockPlan {
  // The most bytes a source lends in one block. Requires: > 0.
  std::size_t inputBlock = 0;
  // The room of each block the sink lends; 0 when every block is converted
  // in place (or copied), so that the sink lends none.
  std::size_t outputBlock = 0;
  // The most output bytes one input byte may take (0 in place). outputBlock
  // is inputBlock times this, and a few bytes more that a kernel may write
  // past its output; a path whose source lends at most n < inputBlock bytes
  // lends output blocks of n times this and those few bytes more.
  std::size_t outputPerInputByte = 0;
  // The table changes nothing: the sink only copies the source (copyRest).
  bool copies = false;
  // The blocks may be converted on two lanes (DataPath::run), and it pays:
  // each block's output depends on its bytes alone, and converting it takes
  // long enough to hide behind the other lane's write. (Where a block is
  // converted faster than it is read, a second lane only makes each read
  // and write slower, and its waits cost CPU time.)
  bool twoLanes = false;
};

// The caller's loop over a source and a sink, which DataPath::run runs on
// each of its lanes: Transcoder::run.
struct LaneWork {
  Status (*run)(const void* context, BlockSource& source, BlockSink& sink) = nullptr;
  const void* context = nullptr;
};

// One buffer for input blocks and, unless the plan converts in place, one for
// output blocks, aligned to a page, taken without exceptions.
class BlockBuffers {
 public:
  // Fails with outOfMemory, holding nothing.
  [[nodiscard]] static Result<BlockBuffers> reserve(const BlockPlan& plan);

  std::span<unsigned char> input() const { return {input_.get(), plan_.inputBlock}; }
  // Empty when the plan converts in place.
  std::span<unsigned char> output() const { return {output_.get(), plan_.outputBlock}; }

 private:
  struct Release {
    void operator()(unsigned char* buffer) const;
  };
  using Buffer = std::unique_ptr<unsigned char[], Release>;
  BlockPlan plan_;
  Buffer input_;
  Buffer output_;
};

// The plain loop's source: one buffer, refilled by one read of `bytes` for
// each block (a block may be shorter than the buffer).
class ByteBlockSource final : public BlockSource {
 public:
  // Requires: `buffer` is not empty and outlives the source.
  ByteBlockSource(ByteSource& bytes, std::span<unsigned char> buffer) : bytes_(bytes), buffer_(buffer) {}
  [[nodiscard]] Result<Block> next() override;

 private:
  ByteSource& bytes_;
  std::span<unsigned char> buffer_;
};

// The plain loop's sink: lends its one buffer, and writes each block to
// `bytes` whole when it is put back, in writes of at most the host's
// largestWrite bytes (the page cache takes a large block fastest so).
class ByteBlockSink : public BlockSink {
 public:
  // `buffer` may be empty when nothing will be lent (in place).
  ByteBlockSink(ByteSink& bytes, std::span<unsigned char> buffer);
  [[nodiscard]] Result<Block> lend() override;
  [[nodiscard]] Status put(Block filled) override;

 private:
  ByteSink& bytes_;
  std::span<unsigned char> buffer_;
  std::size_t largestWrite_;
};

// The data path of a run between two open files: its memory reserved first,
// then its source and sink opened over the files.
class DataPath {
 public:
  DataPath();
  ~DataPath();
  DataPath(DataPath&& other) noexcept;
  DataPath& operator=(DataPath&& other) noexcept;
  DataPath(const DataPath&) = delete;
  DataPath& operator=(const DataPath&) = delete;

  // Takes every buffer the path will need for `plan`. Fails with
  // outOfMemory, holding nothing.
  [[nodiscard]] static Result<DataPath> reserve(const BlockPlan& plan);

  // Opens the source over `input` from its position and the sink over
  // `output` at its position, choosing how the host reads and writes them;
  // allocates nothing. The files must outlive the path's use.
  // Requires: reserved, and not yet open.
  [[nodiscard]] Status open(File& input, File& output);

  // Requires: open.
  BlockSource& source();
  BlockSink& sink();

  // Runs `work` over the path: over source() and sink(), or, where the
  // plan's blocks are independent and the host has the CPUs for it, on two
  // lanes at once (block_lanes.h), which write what one would. Returns the
  // failure the plain loop would: the first in the stream's order.
  // Requires: open, and nothing taken from source() or sink() yet.
  [[nodiscard]] Status run(LaneWork work);

 private:
  struct State;
  std::unique_ptr<State> state_;
};

}  // namespace platform
