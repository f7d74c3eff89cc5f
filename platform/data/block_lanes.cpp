// The turns of two lanes at a run's files, and the lanes themselves: the
// same on every host that has threads.
#include "platform/data/block_lanes.h"

#include <algorithm>
#include <new>
#include <optional>
#include <utility>

#include "platform/data/block_budget.h"

namespace platform {
namespace {

constexpr std::uint64_t kStopped = std::uint64_t{1} << 63;
constexpr std::uint64_t kHeld = std::uint64_t{1} << 62;
constexpr std::uint64_t kCount = kHeld - 1;

// Each lane's write under way (the first's, the second's), and whether the
// writes are stopped: the process's, as its handler is.
std::atomic<bool> writesInFlight[2] = {false, false};
std::atomic<bool> writesStopped{false};
static_assert(std::atomic<bool>::is_always_lock_free, "the interrupt handler reads them");

// The lane whose writes run on this thread, -1 before its first: the write
// in flight on the thread that settles the writes (the handler of exhausted
// memory called within it, or an interruption of it) is never waited for,
// as it goes on only once the settling has ended. Of a trivial type, so
// that the handler may read it.
thread_local int ownLane = -1;

Status stoppedStatus() { return Status::failure(ErrorKind::writeFailed, "stopped"); }

// While it lives, an allocation that finds no memory fails rather than
// calling the program's handler: the second lane is only a faster way, and
// memory short for it is no failure of the run.
class WithoutMemoryHandler {
 public:
  WithoutMemoryHandler() : handler_(std::set_new_handler(nullptr)) {}
  ~WithoutMemoryHandler() { std::set_new_handler(handler_); }
  WithoutMemoryHandler(const WithoutMemoryHandler&) = delete;
  WithoutMemoryHandler& operator=(const WithoutMemoryHandler&) = delete;
  WithoutMemoryHandler(WithoutMemoryHandler&&) = delete;
  WithoutMemoryHandler& operator=(WithoutMemoryHandler&&) = delete;

 private:
  std::new_handler handler_;
};

}  // namespace

void settleWritesForInterrupt() {
  writesStopped.store(true);
  // A write to a regular file (the only kind ever cut) ends soon; the
  // handler has nothing better to do than to wait for it.
  for (int lane = 0; lane < 2; ++lane) {
    while (lane != ownLane && writesInFlight[lane].load()) {
    }
  }
}

LaneTurns::LaneTurns(ByteSource& input, ByteSink& output) : input_(input), output_(output) {
  // The removal of an earlier run's output settled the writes too, with
  // none in flight; an interrupted run ends the process instead.
  writesStopped.store(false);
}

Result<Block> LaneTurns::read(std::span<unsigned char> buffer, std::uint64_t& sequence) {
  std::uint64_t turn = reads_.load(std::memory_order_acquire);
  for (;;) {
    if ((turn & kStopped) != 0) return {stoppedStatus(), Block()};
    if ((turn & kHeld) != 0) {
      reads_.wait(turn, std::memory_order_acquire);
      turn = reads_.load(std::memory_order_acquire);
      continue;
    }
    if (reads_.compare_exchange_weak(turn, turn | kHeld, std::memory_order_acquire)) break;
  }
  sequence = turn & kCount;
  if (ended_) {
    reads_.store(turn, std::memory_order_release);
    reads_.notify_all();
    return {Status::success(), Block{buffer.data(), 0}};
  }
  const Result<std::size_t> got = input_.read(buffer.data(), buffer.size());
  if (!got.status.ok()) {
    // No lane reads on; the failure is the run's once every block before
    // it is written.
    reads_.store(turn | kStopped, std::memory_order_release);
    reads_.notify_all();
    if (!awaitWriteTurn(sequence)) return {stoppedStatus(), Block()};
    return {stop(got.status), Block()};
  }
  ended_ = got.value == 0;
  reads_.store(ended_ ? turn : turn + 1, std::memory_order_release);
  reads_.notify_all();
  return {Status::success(), Block{buffer.data(), got.value}};
}

bool LaneTurns::awaitWriteTurn(std::uint64_t sequence) {
  for (;;) {
    const std::uint64_t turn = writes_.load(std::memory_order_acquire);
    if ((turn & kStopped) != 0) return false;
    if (turn == sequence) return true;
    writes_.wait(turn, std::memory_order_acquire);
  }
}

Status LaneTurns::write(std::uint64_t sequence, Block filled, std::size_t largestWrite, bool second) {
  if (!awaitWriteTurn(sequence)) return stoppedStatus();
  const int lane = second ? 1 : 0;
  ownLane = lane;
  writesInFlight[lane].store(true);
  if (writesStopped.load()) {
    writesInFlight[lane].store(false);
    return stop(stoppedStatus());
  }
  Status written = Status::success();
  for (std::size_t done = 0; done < filled.size && written.ok();) {
    const std::size_t size = std::min(filled.size - done, largestWrite);
    written = output_.write(filled.data + done, size);
    done += size;
  }
  writesInFlight[lane].store(false);
  if (!written.ok()) return stop(std::move(written));
  writes_.store(sequence + 1, std::memory_order_release);
  writes_.notify_all();
  return Status::success();
}

Status LaneTurns::stop(Status failure) {
  failure_ = failure;
  reads_.fetch_or(kStopped);
  writes_.fetch_or(kStopped);
  reads_.notify_all();
  writes_.notify_all();
  return failure;
}

Result<Block> LaneSource::next() { return turns_.read(buffer_, sequence_); }

LaneSink::LaneSink(LaneTurns& turns, const LaneSource& source, std::span<unsigned char> buffer, bool second)
    : turns_(turns),
      source_(source),
      buffer_(buffer),
      largestWrite_(blockBudget().largestWrite),
      second_(second) {}

Result<Block> LaneSink::lend() { return {Status::success(), Block{buffer_.data(), buffer_.size()}}; }

Status LaneSink::put(Block filled) { return turns_.write(source_.sequence(), filled, largestWrite_, second_); }

namespace {

// One lane: its source and sink, and what its loop returned.
struct Lane {
  Lane(LaneTurns& turns, const BlockBuffers& buffers, bool second)
      : source(turns, buffers.input()), sink(turns, source, buffers.output(), second) {}
  LaneSource source;
  LaneSink sink;
  Status status;
};

// The first lane's source, which starts the second lane once it has lent a
// whole block: a file that fills one block likely fills more.
class FirstSource final : public BlockSource {
 public:
  FirstSource(LaneSource& source, std::size_t blockSize, void (*startSecond)(void*), void* context)
      : source_(source), blockSize_(blockSize), startSecond_(startSecond), context_(context) {}
  [[nodiscard]] Result<Block> next() override {
    Result<Block> block = source_.next();
    if (startSecond_ != nullptr && block.status.ok() && block.value.size == blockSize_) {
      startSecond_(context_);
      startSecond_ = nullptr;
    }
    return block;
  }

 private:
  LaneSource& source_;
  std::size_t blockSize_;
  void (*startSecond_)(void*);
  void* context_;
};

class TwoLanes final : public BlockLanes {
 public:
  explicit TwoLanes(BlockBuffers second) : secondBuffers_(std::move(second)) {}

  Status run(LaneWork work, File& input, File& output, const BlockBuffers& firstBuffers) override {
    input_ = &input;
    turns_.emplace(input, output);
    first_.emplace(*turns_, firstBuffers, false);
    second_.emplace(*turns_, secondBuffers_, true);
    work_ = work;
    FirstSource source(first_->source, firstBuffers.input().size(), startSecond, this);
    first_->status = work.run(work.context, source, first_->sink);
    thread_.join();
    // The run's failure where the turns saw one; else a lane's own.
    if (!turns_->failure().ok()) return turns_->failure();
    if (!first_->status.ok()) return first_->status;
    return second_->status;
  }

 private:
  static void startSecond(void* self) {
    auto* lanes = static_cast<TwoLanes*>(self);
    if (!readsNeverWait(*lanes->input_) || !twoCpusUsable()) return;
    // A thread takes memory (its stack, what it is handed); counting the
    // CPUs takes none.
    const WithoutMemoryHandler optional;
    Result<Thread> started = startLaneThread(runSecond, lanes);
    if (started.status.ok()) lanes->thread_ = std::move(started.value);
  }

  static void runSecond(void* self) {
    auto* lanes = static_cast<TwoLanes*>(self);
    lanes->second_->status = lanes->work_.run(lanes->work_.context, lanes->second_->source, lanes->second_->sink);
  }

  BlockBuffers secondBuffers_;
  const File* input_ = nullptr;
  std::optional<LaneTurns> turns_;
  std::optional<Lane> first_;
  std::optional<Lane> second_;
  LaneWork work_;
  Thread thread_;
};

}  // namespace

std::unique_ptr<BlockLanes> BlockLanes::reserve(const BlockPlan& plan) {
  if (!plan.twoLanes || plan.copies) return nullptr;
  const WithoutMemoryHandler optional;
  Result<BlockBuffers> buffers = BlockBuffers::reserve(plan);
  if (!buffers.status.ok()) return nullptr;
  return std::unique_ptr<BlockLanes>(new (std::nothrow) TwoLanes(std::move(buffers.value)));
}

}  // namespace platform
