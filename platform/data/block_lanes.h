// The data path on two lanes, for a table whose blocks are independent and
// slow enough to convert: while one lane reads and converts a block, the
// other writes the block before it. Each lane has input and output blocks of its own and runs the
// caller's loop over them on a thread of its own, so that a block is read,
// converted and written by one CPU, in whose cache it stays; no block ever
// passes from one CPU to another.
//
// The lanes take turns at the files: one read at a time, each taking the
// next block of the input; one write at a time, in the order of the reads.
// The output is the plain loop's, byte for byte, and so is the failure a
// run reports: the first in the plain loop's order. A read that fails is
// reported only once every block before it is written, and not at all
// where one of them could not be: the plain loop would never have read on.
//
// The second lane starts only once the first has read a whole block (a
// small file is done on one), only over an input whose reads never wait for
// another program (a pipe's would: a read ahead blocked there would keep a
// failed write from being reported until the writer sends more or ends),
// and only where the process may keep two CPUs busy; where no thread can be
// had, the first lane does every block alone.
// The second lane's thread holds the interruptions off, so that the handler
// always runs on the program's own thread; each lane tells its writes in
// flight to settleWritesForInterrupt. Nothing outside platform/ includes this.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <span>

#include "platform/data/block_stream.h"
#include "platform/host/byte_io.h"
#include "platform/host/status.h"
#include "platform/host/thread.h"

namespace platform {

// The turns of one run's lanes at its two files, and the failure the run
// reports.
class LaneTurns {
 public:
  LaneTurns(ByteSource& input, ByteSink& output);

  // Takes the read turn and reads the next block into `buffer`; `sequence`
  // is then its place in the input. A block of size 0 marks the end, for
  // every lane from then on. Fails once the run has stopped.
  [[nodiscard]] Result<Block> read(std::span<unsigned char> buffer, std::uint64_t& sequence);
  // Waits for the write turn of block `sequence` and writes `filled`, in
  // writes of at most `largestWrite` bytes; a block of size 0 only takes
  // its turn. Its writes are in flight for settleWritesForInterrupt as the
  // first lane's, or with `second` the second's.
  [[nodiscard]] Status write(std::uint64_t sequence, Block filled, std::size_t largestWrite, bool second);

  // The failure the run reports, once no lane runs; success where none.
  const Status& failure() const { return failure_; }

 private:
  // Waits until every block before `sequence` is written; false when the
  // run stopped first.
  bool awaitWriteTurn(std::uint64_t sequence);
  // Records `failure` as the run's (the caller holds the write turn of its
  // block, so no earlier failure can come) and stops every lane.
  Status stop(Status failure);

  ByteSource& input_;
  ByteSink& output_;
  // The blocks read so far, with kHeld while a lane reads, and kStopped.
  std::atomic<std::uint64_t> reads_{0};
  // The blocks written so far, and kStopped.
  std::atomic<std::uint64_t> writes_{0};
  bool ended_ = false;  // the end was read; taken under the read turn
  Status failure_;      // set before the lanes stop, read after they end
};

class LaneSource final : public BlockSource {
 public:
  LaneSource(LaneTurns& turns, std::span<unsigned char> buffer) : turns_(turns), buffer_(buffer) {}
  [[nodiscard]] Result<Block> next() override;
  // The place of the block lent last.
  std::uint64_t sequence() const { return sequence_; }

 private:
  LaneTurns& turns_;
  std::span<unsigned char> buffer_;
  std::uint64_t sequence_ = 0;
};

class LaneSink final : public BlockSink {
 public:
  LaneSink(LaneTurns& turns, const LaneSource& source, std::span<unsigned char> buffer, bool second);
  [[nodiscard]] Result<Block> lend() override;
  // Writes the block that the lane's source lent last, at its turn.
  [[nodiscard]] Status put(Block filled) override;

 private:
  LaneTurns& turns_;
  const LaneSource& source_;
  std::span<unsigned char> buffer_;
  std::size_t largestWrite_;
  bool second_;
};

// A run's two lanes: the buffers of the second, taken with the path's
// memory; the first lane has the plain loop's.
class BlockLanes {
 public:
  // The second lane's buffers for `plan`; null where the host has no
  // threads, where the plan has no second lane, or where memory is short (the run then takes the plain loop, never
  // failing for want of a lane).
  static std::unique_ptr<BlockLanes> reserve(const BlockPlan& plan);
  virtual ~BlockLanes() = default;

  // Runs `work` on the first lane, over `firstBuffers`, on the calling
  // thread, and on the second where it starts; returns the run's failure.
  // Allocates nothing of the program's.
  [[nodiscard]] virtual Status run(LaneWork work, File& input, File& output, const BlockBuffers& firstBuffers) = 0;
};

// For the interrupt handler (and the handler of exhausted memory, on
// whichever lane's thread), before it cuts an output it could not remove:
// stops the lanes' writes and waits until none is in flight on another
// thread, so that none lands after the cut. A write in flight on the
// calling thread is not waited for: it goes on only once the caller ends
// the process. Async-signal-safe. Does nothing where no lane runs.
void settleWritesForInterrupt();

// The host's side of the lanes (block_lanes_posix.cpp).
// Whether the process may keep two CPUs busy at once.
bool twoCpusUsable();
// Whether a read of `input` returns without waiting for another program: a
// regular file or a disk, not a pipe, a socket or a terminal.
bool readsNeverWait(const File& input);
// Starts `body(argument)` on a thread that holds every interruption off.
Result<Thread> startLaneThread(Thread::Body body, void* argument);

}  // namespace platform
