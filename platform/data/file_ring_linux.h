// Reads ahead and writes behind between two regular files, through one
// io_uring, in the program's one thread: the input is read into a ring of
// buffers several blocks ahead of the one being converted, and each output
// block is written at its explicit offset (the running total of the blocks
// before it) while the next ones are converted. The kernel's workers do the
// copies to and from the page cache; the program keeps no threads of its own.
//
// It is an overlapped path (overlapped_path.h) that no run chooses: on the
// machines measured it took 1.6 to 2.3 times the plain loop's CPU time, and
// no variant of it less than 1.35 times, for little or no wall time
// (bench/README.md). It stays built and tested for the next measurement.
// It is the data path's source and sink itself: next() lends the next input block in input order,
// lend() an empty output block, put() takes either back filled and writes it
// behind. The io_uring is set up only when a run has files that pay for it.
// Reads of page-cached data would complete inside the submission, so reads
// are always handed to the kernel's workers; writes are left to the file
// system, which hands them on by itself where it cannot write without
// waiting.
//
// Nothing is lost on the way: short reads and writes are resubmitted for the
// rest, interrupted and refused-for-now requests (EINTR, EAGAIN) again whole.
// A request the kernel cancelled because it could not start a worker, or a
// submission the host refuses, sends the rest of the run through plain pread
// and pwrite from where it was: never a failure. The first real error stops
// every further submission; every request in flight is reaped before a
// buffer is reused or freed.
//
// Linux only; nothing outside platform/ includes this.
#pragma once

#include <liburing.h>
#include <sys/types.h>

#include <cstddef>
#include <cstdint>
#include <memory>

#include "platform/data/block_stream.h"
#include "platform/data/overlapped_path.h"
#include "platform/host/file.h"
#include "platform/host/status.h"

namespace platform {

// The blocks of a ring and their number.
struct RingShape {
  std::size_t inputBlock = 0;
  std::size_t outputBlock = 0;  // 0: blocks are converted in place
  std::size_t inputBuffers = 0;
  std::size_t outputBuffers = 0;
  // Inputs with no more than this many bytes left are not worth the ring's
  // set-up: open() leaves them to the plain loop.
  std::size_t smallestInput = 0;
};
// The ring's shape for a data path's plan: blocks no larger than the plan's
// (smaller ones where the plan's would not stay in the core's cache), with
// output blocks in proportion, and as many buffers as keep the reads ahead
// and the writes behind busy within a fixed memory budget, whatever the
// table. An input of one plain block at most is left to the plain loop.
RingShape ringShapeFor(const BlockPlan& plan);

// The data path's source and sink at once: it lends its own input blocks
// and output blocks, and takes back either kind filled.
class FileRing final : public OverlappedPath, BlockSource, BlockSink {
 public:
  FileRing() = default;
  // Waits for every request in flight, then releases the ring and the buffers.
  ~FileRing() override;
  FileRing(const FileRing&) = delete;
  FileRing& operator=(const FileRing&) = delete;
  FileRing(FileRing&&) = delete;
  FileRing& operator=(FileRing&&) = delete;

  // Takes the buffers. False, holding nothing, when memory is short.
  // Requires: not reserved yet; shape.inputBlock > 0.
  [[nodiscard]] bool reserve(const RingShape& shape);
  bool reserved() const { return buffers_ != nullptr; }

  // Takes two regular files, the input with more than the shape's
  // smallestInput bytes left, and starts over them where they stand. False,
  // leaving them as they were, for any other files and where start() is.
  // Requires: reserved, not started.
  [[nodiscard]] bool open(File& input, File& output) override;
  BlockSource& source() override { return *this; }
  BlockSink& sink() override { return *this; }

  // Sets the ring up and starts over two open regular files, reading
  // `input` from `inputOffset` and writing `output` from `outputOffset`.
  // Allocates nothing of the program's. False, starting nothing, where the
  // host has no usable io_uring (an old kernel, one disabled by the
  // administrator, a seccomp filter, no descriptor left, no read or write
  // operation in its probe, no worker of the kernel's can be started): the
  // caller then uses the plain loop. Requires: reserved, not started.
  [[nodiscard]] bool start(int input, off_t inputOffset, int output, off_t outputOffset);
  bool started() const { return inputFd_ >= 0; }

  // Lends the next input block in order (an empty block at the end of the
  // input). The block lent before is given back, unless it was put(). Fails
  // with readFailed, once every write before it has settled, or with the
  // write failure that an earlier block met (writeFailed).
  [[nodiscard]] Result<Block> next() override;
  // Lends an empty output block of the shape's outputBlock bytes, waiting
  // for a write to finish when all are busy. Fails with writeFailed when an
  // earlier write failed. Requires: shape.outputBlock > 0.
  [[nodiscard]] Result<Block> lend() override;
  // Writes the first `filled.size` bytes of `filled.data`, the start of a
  // block that next() or lend() lent, after every byte put before; the ring
  // owns that block again. Fails with writeFailed when an earlier write
  // failed.
  [[nodiscard]] Status put(Block filled) override;
  // Waits until every request has completed, and leaves the files' offsets
  // where the plain loop would leave them; reports the first write failure.
  // Nothing may be put afterwards.
  [[nodiscard]] Status finish() override;

  // Where the ring would read and write next: the input's offset after the
  // last byte lent, the output's after the last byte put.
  off_t inputOffset() const { return consumedOffset_; }
  off_t outputOffset() const { return writeOffset_; }
  // True once the rest of the run goes through pread and pwrite.
  bool plain() const { return plain_; }

  // For an interrupt handler about to cut an output whose name it could not
  // remove: waits (a second at most) until every request of the running
  // ring has completed, so that no write lands after the cut. A write once
  // handed to a worker cannot be called back. Only async-signal-safe calls;
  // nothing is reaped. Does nothing when no ring runs.
  static void settleForInterrupt();

 private:
  enum class State : std::uint8_t { free, reading, filled, lent, writing };
  struct Slot {
    unsigned char* buffer = nullptr;
    State state = State::free;
    bool write = false;
    bool atEnd = false;  // the read met the end of the input
    int error = 0;       // errno of a failed read, reported when it is reached
    off_t offset = 0;    // the file offset of the block's first byte
    std::size_t wanted = 0;
    std::size_t done = 0;
  };
  struct FreeBuffers {
    void operator()(unsigned char* buffers) const;
  };

  // Sets the io_uring up and checks that it can read, write and start a
  // worker; false, holding no ring, where it cannot.
  bool setUp();
  void issue(Slot& slot);
  void performPlain(Slot& slot);
  void complete(Slot& slot, int result);
  void refill();
  void abandonRing();
  // Submits what is queued and acts on the completions that have arrived;
  // with `wait`, waits for one first when none has.
  void pump(bool wait);
  void drain();
  Slot* slotOf(const unsigned char* data);
  Status writeFailure() const;

  RingShape shape_;
  std::unique_ptr<unsigned char[], FreeBuffers> buffers_;
  std::unique_ptr<Slot[]> slots_;    // input slots first, then output slots
  std::unique_ptr<Slot*[]> queued_;  // requests prepared, not yet submitted
  std::size_t slotCount_ = 0;
  io_uring ring_{};
  bool ringOpen_ = false;
  bool plain_ = false;  // the ring is no longer used: pread and pwrite instead

  int inputFd_ = -1;
  int outputFd_ = -1;
  off_t readOffset_ = 0;      // where the next read ahead starts
  off_t knownEnd_ = 0;        // the input's size as far as it is known
  off_t consumedOffset_ = 0;  // the input's offset after the last block lent
  off_t writeOffset_ = 0;     // the output's offset after the last block put
  std::size_t nextRead_ = 0;  // the number of the next block to read
  std::size_t nextLent_ = 0;  // the number of the next block to lend
  Slot* lentInput_ = nullptr;
  bool endSeen_ = false;  // a read met the end or an error: no more reads
  bool ended_ = false;    // the block at the end was lent: next() is empty
  std::size_t inFlight_ = 0;
  std::size_t unsubmitted_ = 0;
  int writeError_ = 0;  // errno of the first failed write; -1: no progress
};

}  // namespace platform
