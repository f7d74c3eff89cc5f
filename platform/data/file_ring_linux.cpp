// The ring of reads ahead and writes behind; see file_ring_linux.h.
#include "platform/data/file_ring_linux.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstring>
#include <ctime>
#include <new>

#include "platform/host/native_handle.h"

namespace platform {
namespace {

// Buffers start on a page, as the plain loop's do.
constexpr std::size_t kPage = 4096;
constexpr std::align_val_t kBufferAlignment{kPage};

// Measured (bench/README.md): eight reads of 256 KiB ahead keep the input
// side busy; writes to one file run one at a time in the file system, so a
// few writes behind are as fast as more. The output buffers get the larger
// share of the budget: an expanding table's blocks are the large ones. The
// whole stays within 8 MiB of peak memory with the program's own.
constexpr std::size_t kMostBuffers = 8;
constexpr std::size_t kLeastBuffers = 2;
// Blocks of 256 KiB in, of at most 1 MiB out: several of each in flight, and
// each block still in the core's own cache while it is converted.
constexpr std::size_t kRingInputBlock = std::size_t{256} << 10;
constexpr std::size_t kRingOutputBlock = std::size_t{1} << 20;
constexpr std::size_t kInputBudget = std::size_t{2} << 20;
constexpr std::size_t kOutputBudget = std::size_t{3} << 20;

std::size_t roundToPage(std::size_t size) { return (size + kPage - 1) / kPage * kPage; }

std::size_t buffersWithin(std::size_t budget, std::size_t block) {
  return std::clamp(budget / roundToPage(block), kLeastBuffers, kMostBuffers);
}

Status failure(ErrorKind kind, int error) {
  return Status::failure(kind, error < 0 ? "no progress" : std::strerror(error));
}

bool transient(int error) { return error == EINTR || error == EAGAIN; }

// The setup flags tried in turn, the first the kernel takes: completions of
// the kernel's workers wait for the program's next call instead of
// interrupting its conversion. IORING_SETUP_DEFER_TASKRUN was no faster
// (bench/README.md) and would post completions only when the program waits.
constexpr unsigned kSetupFlags[] = {IORING_SETUP_COOP_TASKRUN, 0};

// For an interrupt handler: the descriptor of the ring that runs (-1: none)
// and the number of its requests that the host may have taken and the
// program not yet reaped (never fewer than there are).
volatile std::sig_atomic_t runningRing = -1;
volatile std::sig_atomic_t runningRequests = 0;
// The ring's own features, for the handler's wait.
volatile std::sig_atomic_t ringWaitsWithTimeout = 0;

// The kernel's workers are threads of the process, counted against its
// limits. Where not even the first can be started (RLIMIT_NPROC reached),
// its requests wait for ever instead of failing; once one runs, it is kept
// while the ring lives, and later requests queue for it. So one request is
// sent to a worker here, before anything depends on the ring.
bool workerStarts(io_uring& ring) {
  io_uring_sqe* sqe = io_uring_get_sqe(&ring);
  if (sqe == nullptr) return false;
  io_uring_prep_nop(sqe);
  io_uring_sqe_set_flags(sqe, IOSQE_ASYNC);
  if (io_uring_submit(&ring) != 1) return false;
  // A worker starts in well under a millisecond; a loaded host may take
  // longer, and then only loses the overlap.
  __kernel_timespec timeout{0, 200'000'000};
  io_uring_cqe* cqe = nullptr;
  int result = 0;
  do {
    result = io_uring_wait_cqe_timeout(&ring, &cqe, &timeout);
  } while (result == -EINTR);
  if (result != 0) return false;
  const bool done = cqe->res == 0;
  io_uring_cqe_seen(&ring, cqe);
  return done;
}

}  // namespace

RingShape ringShapeFor(const BlockPlan& plan) {
  std::size_t input = std::min(plan.inputBlock, kRingInputBlock);
  std::size_t output = 0;
  if (plan.outputBlock > 0) {
    const std::size_t slack = plan.outputBlock - plan.inputBlock * plan.outputPerInputByte;
    input = std::min(input, (kRingOutputBlock - slack) / plan.outputPerInputByte);
    output = input * plan.outputPerInputByte + slack;
  }
  RingShape shape{input, output, buffersWithin(kInputBudget, input), 0, plan.inputBlock};
  if (output > 0) shape.outputBuffers = buffersWithin(kOutputBudget, output);
  return shape;
}

void FileRing::FreeBuffers::operator()(unsigned char* buffers) const {
  ::operator delete[](buffers, kBufferAlignment);
}

FileRing::~FileRing() {
  drain();
  if (ringOpen_) {
    runningRing = -1;
    std::atomic_signal_fence(std::memory_order_seq_cst);
    io_uring_queue_exit(&ring_);
  }
}

void FileRing::settleForInterrupt() {
  const int ring = runningRing;
  const int requests = runningRequests;
  if (ring < 0 || requests <= 0 || ringWaitsWithTimeout == 0) return;
  // Completions arrive in the ring's memory; the call returns once as many
  // as there are requests are there, or after a second (an interrupted run
  // must end). A write already handed to a worker cannot be cancelled.
  __kernel_timespec timeout{1, 0};
  io_uring_getevents_arg wait{};
  wait.ts = reinterpret_cast<std::uint64_t>(&timeout);
  for (int again = 0; again < 100; ++again) {
    const long result = ::syscall(__NR_io_uring_enter, ring, 0, requests,
                                  IORING_ENTER_GETEVENTS | IORING_ENTER_EXT_ARG, &wait, sizeof wait);
    if (result >= 0 || errno != EINTR) return;
  }
}

bool FileRing::reserve(const RingShape& shape) {
  const std::size_t inputRoom = roundToPage(shape.inputBlock);
  const std::size_t outputRoom = roundToPage(shape.outputBlock);
  slotCount_ = shape.inputBuffers + shape.outputBuffers;
  buffers_.reset(static_cast<unsigned char*>(::operator new[](
      inputRoom* shape.inputBuffers + outputRoom * shape.outputBuffers, kBufferAlignment, std::nothrow)));
  slots_.reset(new (std::nothrow) Slot[slotCount_]);
  queued_.reset(new (std::nothrow) Slot*[slotCount_]);
  if (!buffers_ || !slots_ || !queued_) {
    buffers_.reset();
    slots_.reset();
    queued_.reset();
    slotCount_ = 0;
    return false;
  }
  shape_ = shape;
  for (std::size_t i = 0; i < slotCount_; ++i) {
    slots_[i].buffer = i < shape.inputBuffers ? buffers_.get() + i * inputRoom
                                              : buffers_.get() + shape.inputBuffers * inputRoom +
                                                    (i - shape.inputBuffers) * outputRoom;
  }
  return true;
}

bool FileRing::setUp() {
  for (unsigned flags : kSetupFlags) {
    io_uring_params params{};
    params.flags = flags;
    const int result = io_uring_queue_init_params(static_cast<unsigned>(slotCount_), &ring_, &params);
    if (result == 0) {
      ringOpen_ = true;
      break;
    }
    // An unknown flag is refused with EINVAL; ENOSYS, EPERM, EMFILE, ENOMEM
    // are final.
    if (result != -EINVAL) return false;
  }
  if (!ringOpen_) return false;
  // A kernel may know the ring but not the plain read and write.
  alignas(io_uring_probe) unsigned char storage[sizeof(io_uring_probe) + 256 * sizeof(io_uring_probe_op)] = {};
  auto* probe = reinterpret_cast<io_uring_probe*>(storage);
  if (io_uring_register_probe(&ring_, probe, 256) == 0 && io_uring_opcode_supported(probe, IORING_OP_READ) &&
      io_uring_opcode_supported(probe, IORING_OP_WRITE) && workerStarts(ring_)) {
    return true;
  }
  io_uring_queue_exit(&ring_);
  ringOpen_ = false;
  return false;
}

bool FileRing::open(File& input, File& output) {
  // Pipes, FIFOs and terminals ignore offsets, and their reads in flight may
  // complete out of order; devices have nothing to overlap. A small input
  // (an empty one, a file of /proc) is done before a ring would be set up.
  const int inputFd = static_cast<int>(nativeHandle(input));
  const int outputFd = static_cast<int>(nativeHandle(output));
  struct stat inputInfo {};
  struct stat outputInfo {};
  if (::fstat(inputFd, &inputInfo) != 0 || ::fstat(outputFd, &outputInfo) != 0) return false;
  if (!S_ISREG(inputInfo.st_mode) || !S_ISREG(outputInfo.st_mode)) return false;
  // An output opened for appending (a shell's >>) takes every write at its
  // end, whatever the offset: writes in flight would land in the order they
  // complete.
  const int outputFlags = ::fcntl(outputFd, F_GETFL);
  if (outputFlags < 0 || (outputFlags & O_APPEND) != 0) return false;
  const off_t readFrom = ::lseek(inputFd, 0, SEEK_CUR);
  const off_t writeFrom = ::lseek(outputFd, 0, SEEK_CUR);
  if (readFrom < 0 || writeFrom < 0) return false;
  if (inputInfo.st_size - readFrom <= static_cast<off_t>(shape_.smallestInput)) return false;
  return start(inputFd, readFrom, outputFd, writeFrom);
}

bool FileRing::start(int input, off_t inputOffset, int output, off_t outputOffset) {
  if (!setUp()) return false;
  runningRequests = 0;
  ringWaitsWithTimeout = (ring_.features & IORING_FEAT_EXT_ARG) != 0 ? 1 : 0;
  std::atomic_signal_fence(std::memory_order_seq_cst);
  runningRing = ring_.ring_fd;
  inputFd_ = input;
  outputFd_ = output;
  readOffset_ = consumedOffset_ = inputOffset;
  knownEnd_ = inputOffset;
  writeOffset_ = outputOffset;
  struct stat info {};
  if (::fstat(input, &info) == 0 && info.st_size > inputOffset) knownEnd_ = info.st_size;
  return true;
}

void FileRing::issue(Slot& slot) {
  if (plain_) {
    performPlain(slot);
    return;
  }
  // The ring has an entry for each buffer, and each buffer has at most one
  // request: there is always room.
  io_uring_sqe* sqe = io_uring_get_sqe(&ring_);
  if (sqe == nullptr) {
    performPlain(slot);
    return;
  }
  const std::size_t rest = slot.wanted - slot.done;
  const auto at = static_cast<std::uint64_t>(slot.offset) + slot.done;
  if (slot.write) {
    io_uring_prep_write(sqe, outputFd_, slot.buffer + slot.done, static_cast<unsigned>(rest), at);
  } else {
    io_uring_prep_read(sqe, inputFd_, slot.buffer + slot.done, static_cast<unsigned>(rest), at);
    // Page-cached data would be copied inside the submission, in this thread.
    io_uring_sqe_set_flags(sqe, IOSQE_ASYNC);
  }
  io_uring_sqe_set_data(sqe, &slot);
  ++inFlight_;
  queued_[unsubmitted_++] = &slot;
  runningRequests = runningRequests + 1;
}

void FileRing::performPlain(Slot& slot) {
  ++inFlight_;
  for (;;) {
    const std::size_t rest = slot.wanted - slot.done;
    const off_t at = slot.offset + static_cast<off_t>(slot.done);
    const ssize_t moved = slot.write ? ::pwrite(outputFd_, slot.buffer + slot.done, rest, at)
                                     : ::pread(inputFd_, slot.buffer + slot.done, rest, at);
    if (moved < 0 && transient(errno)) continue;
    const int result = moved < 0 ? -errno : static_cast<int>(moved);
    const bool again = moved > 0 && static_cast<std::size_t>(moved) < rest;
    if (!again) {
      complete(slot, result);
      return;
    }
    slot.done += static_cast<std::size_t>(moved);
  }
}

void FileRing::complete(Slot& slot, int result) {
  --inFlight_;
  if (result == -ECANCELED) {
    // No worker could be started for it: the rest goes without the ring.
    plain_ = true;
    issue(slot);
    return;
  }
  if (result < 0 && transient(-result)) {
    issue(slot);
    return;
  }
  if (slot.write) {
    if (result > 0) slot.done += static_cast<std::size_t>(result);
    if (result <= 0 && writeError_ == 0) writeError_ = result < 0 ? -result : -1;
    if (result > 0 && slot.done < slot.wanted && writeError_ == 0) {
      issue(slot);
      return;
    }
    slot.state = State::free;
    return;
  }
  if (result < 0) {
    slot.error = -result;
    endSeen_ = true;
  } else if (result == 0) {
    slot.atEnd = true;
    endSeen_ = true;
  } else {
    slot.done += static_cast<std::size_t>(result);
    knownEnd_ = std::max(knownEnd_, slot.offset + static_cast<off_t>(slot.done));
    // A short read is resubmitted for the rest: only a read of nothing is
    // the end.
    if (slot.done < slot.wanted && writeError_ == 0) {
      issue(slot);
      return;
    }
  }
  slot.state = State::filled;
}

void FileRing::refill() {
  const std::size_t count = shape_.inputBuffers;
  while (!endSeen_ && writeError_ == 0 && readOffset_ <= knownEnd_) {
    Slot& slot = slots_[nextRead_ % count];
    if (slot.state != State::free) return;
    slot = Slot{slot.buffer, State::reading, false, false, 0, readOffset_, shape_.inputBlock, 0};
    readOffset_ += static_cast<off_t>(shape_.inputBlock);
    ++nextRead_;
    issue(slot);
  }
}

void FileRing::abandonRing() {
  // Nothing that waits was taken by the host: it is done by plain calls.
  plain_ = true;
  const std::size_t waiting = unsubmitted_;
  unsubmitted_ = 0;
  inFlight_ -= waiting;
  runningRequests = runningRequests - static_cast<int>(waiting);
  for (std::size_t i = 0; i < waiting; ++i) {
    Slot& slot = *queued_[i];
    performPlain(slot);
  }
}

void FileRing::pump(bool wait) {
  if (!plain_ && unsubmitted_ > 0) {
    for (;;) {
      const int result = wait ? io_uring_submit_and_wait(&ring_, 1) : io_uring_submit_and_get_events(&ring_);
      if (result >= 0) {
        const auto taken = std::min(unsubmitted_, static_cast<std::size_t>(result));
        std::copy(queued_.get() + taken, queued_.get() + unsubmitted_, queued_.get());
        unsubmitted_ -= taken;
        if (unsubmitted_ == 0 || taken == 0) break;
        continue;
      }
      if (result == -EINTR) continue;
      if ((result == -EAGAIN || result == -EBUSY) && inFlight_ > unsubmitted_) {
        // The host is short of room for more: take what completed first.
        wait = true;
        break;
      }
      // The host refuses the submission itself (a filter on io_uring_enter).
      abandonRing();
      return;
    }
  }
  if (wait && io_uring_cq_ready(&ring_) == 0 && inFlight_ > 0) {
    io_uring_cqe* cqe = nullptr;
    for (;;) {
      const int result = io_uring_wait_cqe(&ring_, &cqe);
      if (result == 0) break;
      if (result == -EINTR || result == -EAGAIN || result == -EBUSY) continue;
      // The host no longer takes the call: completions still reach the
      // ring's memory.
      const timespec pause{0, 100000};
      ::nanosleep(&pause, nullptr);
      break;
    }
  }
  // Taken out of the ring before they are acted on: acting on one may queue
  // the rest of its request.
  struct Completion {
    Slot* slot;
    int result;
  };
  Completion ready[kMostBuffers * 2];
  unsigned taken = 0;
  unsigned head = 0;
  io_uring_cqe* cqe = nullptr;
  io_uring_for_each_cqe(&ring_, head, cqe) {
    if (taken == sizeof ready / sizeof ready[0]) break;
    ready[taken++] = {static_cast<Slot*>(io_uring_cqe_get_data(cqe)), cqe->res};
  }
  io_uring_cq_advance(&ring_, taken);
  std::atomic_signal_fence(std::memory_order_seq_cst);
  runningRequests = runningRequests - static_cast<int>(taken);
  for (unsigned i = 0; i < taken; ++i) complete(*ready[i].slot, ready[i].result);
}

void FileRing::drain() {
  while (inFlight_ > 0) pump(true);
}

FileRing::Slot* FileRing::slotOf(const unsigned char* data) {
  for (std::size_t i = 0; i < slotCount_; ++i) {
    if (slots_[i].buffer == data) return &slots_[i];
  }
  return nullptr;
}

Status FileRing::writeFailure() const { return failure(ErrorKind::writeFailed, writeError_); }

Result<Block> FileRing::next() {
  if (lentInput_ != nullptr && lentInput_->state == State::lent) lentInput_->state = State::free;
  lentInput_ = nullptr;
  if (ended_ && writeError_ == 0) return {Status::success(), Block()};
  Slot& head = slots_[nextLent_ % shape_.inputBuffers];
  for (;;) {
    if (writeError_ != 0) return {writeFailure(), Block()};
    refill();
    const bool issued = nextRead_ > nextLent_;
    if (issued && head.state != State::reading) {
      // What was queued goes out before the block is converted.
      pump(false);
      if (writeError_ != 0) return {writeFailure(), Block()};
      break;
    }
    if (!issued && (endSeen_ || inFlight_ == 0)) {
      // No read is made for it: an earlier one met the end.
      ended_ = true;
      return {Status::success(), Block()};
    }
    // Its read, or the write that still holds its buffer.
    pump(true);
  }
  if (head.error != 0) {
    // Every earlier block is written first, or fails first, as in the plain
    // loop.
    drain();
    if (writeError_ != 0) return {writeFailure(), Block()};
    return {failure(ErrorKind::readFailed, head.error), Block()};
  }
  ++nextLent_;
  ended_ = head.atEnd;
  if (head.done == 0) {
    head.state = State::free;
    return {Status::success(), Block()};
  }
  head.state = State::lent;
  lentInput_ = &head;
  consumedOffset_ = head.offset + static_cast<off_t>(head.done);
  return {Status::success(), Block{head.buffer, head.done}};
}

Result<Block> FileRing::lend() {
  for (;;) {
    if (writeError_ != 0) return {writeFailure(), Block()};
    for (std::size_t i = shape_.inputBuffers; i < slotCount_; ++i) {
      if (slots_[i].state == State::free) {
        slots_[i].state = State::lent;
        return {Status::success(), Block{slots_[i].buffer, shape_.outputBlock}};
      }
    }
    if (inFlight_ == 0) return {Status::failure(ErrorKind::writeFailed, "every output block is lent"), Block()};
    pump(true);
  }
}

Status FileRing::put(Block filled) {
  Slot* slot = slotOf(filled.data);
  if (slot == nullptr) return Status::failure(ErrorKind::writeFailed, "not a block of this ring");
  if (writeError_ != 0) {
    slot->state = State::free;
    return writeFailure();
  }
  if (slot == lentInput_) lentInput_ = nullptr;
  if (filled.size == 0) {
    slot->state = State::free;
    return Status::success();
  }
  *slot = Slot{slot->buffer, State::writing, true, false, 0, writeOffset_, filled.size, 0};
  writeOffset_ += static_cast<off_t>(filled.size);
  issue(*slot);
  return Status::success();
}

Status FileRing::finish() {
  if (lentInput_ != nullptr && lentInput_->state == State::lent) lentInput_->state = State::free;
  lentInput_ = nullptr;
  drain();
  if (started()) {
    ::lseek(inputFd_, consumedOffset_, SEEK_SET);
    ::lseek(outputFd_, writeOffset_, SEEK_SET);
  }
  return writeError_ != 0 ? writeFailure() : Status::success();
}

}  // namespace platform
