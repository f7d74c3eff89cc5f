// The plain loop of the data path: one buffer each, one read or one write at
// a time, the same on every host.
#include "platform/data/block_stream.h"

#include <algorithm>
#include <new>
#include <optional>

#include "platform/data/block_budget.h"
#include "platform/data/block_lanes.h"

namespace platform {
namespace {

// Buffers start where the host's budget says (a page, where the host's
// copies to and from the program run at half speed, or worse, into a buffer
// that is not aligned to a cache line).
std::align_val_t bufferAlignment() { return std::align_val_t{blockBudget().alignment}; }

// Pages that are never written are never given memory by the host.
unsigned char* allocate(std::size_t size) {
  return static_cast<unsigned char*>(::operator new[](size, bufferAlignment(), std::nothrow));
}

Status noMemory() { return Status::failure(ErrorKind::outOfMemory, {}); }

// The plain sink over an output file, which has the host copy the rest of
// the input file where it can.
class FileBlockSink final : public ByteBlockSink {
 public:
  FileBlockSink(File& input, File& output, BlockSource& source, std::span<unsigned char> buffer)
      : ByteBlockSink(output, buffer), input_(input), output_(output), source_(source) {}

  [[nodiscard]] Status copyRest(BlockSource& source) override {
    // The plain source has read exactly what it lent, so the input file's
    // position is where the rest begins.
    if (&source == &source_) input_.copyRestInHost(output_);
    return ByteBlockSink::copyRest(source);
  }

 private:
  File& input_;
  File& output_;
  BlockSource& source_;
};

}  // namespace

void BlockBuffers::Release::operator()(unsigned char* buffer) const {
  ::operator delete[](buffer, bufferAlignment());
}

Result<BlockBuffers> BlockBuffers::reserve(const BlockPlan& plan) {
  BlockBuffers buffers;
  buffers.plan_ = plan;
  buffers.input_.reset(allocate(plan.inputBlock));
  if (!buffers.input_) return {noMemory(), BlockBuffers()};
  if (plan.outputBlock > 0) {
    buffers.output_.reset(allocate(plan.outputBlock));
    if (!buffers.output_) return {noMemory(), BlockBuffers()};
  }
  return {Status::success(), std::move(buffers)};
}

Result<Block> ByteBlockSource::next() {
  const Result<std::size_t> got = bytes_.read(buffer_.data(), buffer_.size());
  if (!got.status.ok()) return {got.status, Block()};
  return {Status::success(), Block{buffer_.data(), got.value}};
}

ByteBlockSink::ByteBlockSink(ByteSink& bytes, std::span<unsigned char> buffer)
    : bytes_(bytes), buffer_(buffer), largestWrite_(blockBudget().largestWrite) {}

Result<Block> ByteBlockSink::lend() { return {Status::success(), Block{buffer_.data(), buffer_.size()}}; }

Status ByteBlockSink::put(Block filled) {
  for (std::size_t done = 0; done < filled.size;) {
    const std::size_t size = std::min(filled.size - done, largestWrite_);
    Status written = bytes_.write(filled.data + done, size);
    if (!written.ok()) return written;
    done += size;
  }
  return Status::success();
}

Status BlockSink::copyRest(BlockSource& source) {
  for (;;) {
    const Result<Block> block = source.next();
    if (!block.status.ok()) return block.status;
    if (block.value.size == 0) return Status::success();
    Status written = put(block.value);
    if (!written.ok()) return written;
  }
}

struct DataPath::State {
  BlockBuffers buffers;
  std::optional<ByteBlockSource> source;
  std::optional<FileBlockSink> sink;
  // The second lane, where the host has one for this run.
  std::unique_ptr<BlockLanes> lanes;
  File* input = nullptr;
  File* output = nullptr;
};

DataPath::DataPath() = default;
DataPath::~DataPath() = default;
DataPath::DataPath(DataPath&& other) noexcept = default;
DataPath& DataPath::operator=(DataPath&& other) noexcept = default;

Result<DataPath> DataPath::reserve(const BlockPlan& plan) {
  DataPath path;
  path.state_.reset(new (std::nothrow) State());
  if (!path.state_) return {noMemory(), DataPath()};
  Result<BlockBuffers> buffers = BlockBuffers::reserve(plan);
  if (!buffers.status.ok()) return {buffers.status, DataPath()};
  path.state_->buffers = std::move(buffers.value);
  // Taken after the plain loop's buffers, which every run must have: the
  // second lane is only a faster way, given up when memory is short.
  path.state_->lanes = BlockLanes::reserve(plan);
  return {Status::success(), std::move(path)};
}

Status DataPath::open(File& input, File& output) {
  State& state = *state_;
  state.input = &input;
  state.output = &output;
  state.source.emplace(input, state.buffers.input());
  state.sink.emplace(input, output, *state.source, state.buffers.output());
  return Status::success();
}

BlockSource& DataPath::source() { return *state_->source; }
BlockSink& DataPath::sink() { return *state_->sink; }

Status DataPath::run(LaneWork work) {
  State& state = *state_;
  if (state.lanes) return state.lanes->run(work, *state.input, *state.output, state.buffers);
  return work.run(work.context, source(), sink());
}

}  // namespace platform
