#include "platform/data/block_lanes.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <mutex>
#include <set>
#include <string>
#include <thread>

#include "platform/host/native_handle.h"
#include "tests/memory_io.h"

namespace {

using platform::Block;
using platform::BlockSink;
using platform::BlockSource;
using platform::ErrorKind;
using platform::Status;
using testing_support::MemorySink;
using testing_support::MemorySource;

constexpr std::size_t kInputBlock = 64;

// A loop over blocks as the transcoder's is: each byte b becomes b % 3
// copies of b + 1, so that blocks grow, shrink and vanish. Every other
// block it lets the other lane run first, to vary the order of the turns.
Status expand(const void* /*context*/, BlockSource& source, BlockSink& sink) {
  for (unsigned round = 0;; ++round) {
    const platform::Result<Block> in = source.next();
    if (!in.status.ok()) return in.status;
    if (in.value.size == 0) return sink.finish();
    const platform::Result<Block> out = sink.lend();
    if (!out.status.ok()) return out.status;
    std::size_t filled = 0;
    for (std::size_t i = 0; i < in.value.size; ++i) {
      for (int copy = 0; copy < in.value.data[i] % 3; ++copy) {
        out.value.data[filled++] = static_cast<unsigned char>(in.value.data[i] + 1);
      }
    }
    if (round % 2 == 1) std::this_thread::yield();
    Status put = sink.put({out.value.data, filled});
    if (!put.ok()) return put;
  }
}

std::string someBytes(std::size_t size) {
  std::string bytes(size, '\0');
  for (std::size_t i = 0; i < size; ++i) bytes[i] = static_cast<char>((i * 7 + i / 5) % 256);
  return bytes;
}

platform::BlockBuffers buffers() {
  platform::Result<platform::BlockBuffers> reserved =
      platform::BlockBuffers::reserve({kInputBlock, kInputBlock * 2, 2, false, true});
  EXPECT_TRUE(reserved.status.ok());
  return std::move(reserved.value);
}

struct Outcome {
  ErrorKind kind = ErrorKind::none;
  std::string written;
};

struct Case {
  std::size_t size = 0;
  std::size_t piece = 0;  // the most bytes one read of the input gives
  std::size_t failReadAt = MemorySource::kNever;
  std::size_t writeCapacity = MemorySource::kNever;
};

// The plain loop: one buffer each, one read and one write at a time.
Outcome plainRun(const Case& run) {
  MemorySource input(someBytes(run.size), run.piece, run.failReadAt);
  MemorySink output(run.writeCapacity);
  const platform::BlockBuffers plain = buffers();
  platform::ByteBlockSource source(input, plain.input());
  platform::ByteBlockSink sink(output, plain.output());
  const Status status = expand(nullptr, source, sink);
  return {status.kind(), output.bytes};
}

// Two lanes over one input and one output, the second run on a thread of
// its own; the failure the run reports.
ErrorKind runOnTwoLanes(platform::ByteSource& input, platform::ByteSink& output) {
  platform::LaneTurns turns(input, output);
  const platform::BlockBuffers first = buffers();
  const platform::BlockBuffers second = buffers();
  platform::LaneSource firstSource(turns, first.input());
  platform::LaneSink firstSink(turns, firstSource, first.output(), false);
  platform::LaneSource secondSource(turns, second.input());
  platform::LaneSink secondSink(turns, secondSource, second.output(), true);
  Status secondStatus;
  std::thread other([&] { secondStatus = expand(nullptr, secondSource, secondSink); });
  const Status firstStatus = expand(nullptr, firstSource, firstSink);
  other.join();
  if (!turns.failure().ok()) return turns.failure().kind();
  return !firstStatus.ok() ? firstStatus.kind() : secondStatus.kind();
}

Outcome laneRun(const Case& run) {
  MemorySource input(someBytes(run.size), run.piece, run.failReadAt);
  MemorySink output(run.writeCapacity);
  const ErrorKind kind = runOnTwoLanes(input, output);
  return {kind, output.bytes};
}

TEST(BlockLanes, WriteWhatThePlainLoopWrites) {
  for (const std::size_t size :
       {std::size_t{0}, std::size_t{1}, kInputBlock - 1, kInputBlock, kInputBlock + 1, std::size_t{20000}}) {
    for (const std::size_t piece : {std::size_t{1}, std::size_t{13}, kInputBlock, std::size_t{4096}}) {
      const Case run{size, piece};
      const Outcome plain = plainRun(run);
      for (int again = 0; again < 20; ++again) {
        const Outcome lanes = laneRun(run);
        ASSERT_EQ(lanes.kind, ErrorKind::none) << size << " in pieces of " << piece;
        ASSERT_EQ(lanes.written, plain.written) << size << " in pieces of " << piece;
      }
    }
  }
}

TEST(BlockLanes, ReportTheFailureThePlainLoopMeetsFirst) {
  const std::size_t output = plainRun({20000, 4096}).written.size();
  const Case cases[] = {
      {20000, 4096, 0},                                 // the first read fails
      {20000, 4096, 5000},                              // a read fails midway
      {20000, 4096, 19999},                             // the last read fails
      {20000, 4096, MemorySource::kNever, 0},           // the first write fails
      {20000, 4096, MemorySource::kNever, output / 2},  // a write fails midway
      {20000, 4096, MemorySource::kNever, output - 1},  // the last write fails
      {20000, 4096, 15000, output / 4},                 // a write fails before the read that fails
      {20000, 4096, 3000, output / 2},                  // the read fails before the write that would
      {20000, 1, 9000, output / 2},                     // either, in reads of a byte
  };
  for (const Case& run : cases) {
    const Outcome plain = plainRun(run);
    ASSERT_NE(plain.kind, ErrorKind::none);
    for (int again = 0; again < 20; ++again) {
      const Outcome lanes = laneRun(run);
      ASSERT_EQ(lanes.kind, plain.kind)
          << "read fails at " << run.failReadAt << ", write at " << run.writeCapacity;
      ASSERT_EQ(lanes.written, plain.written)
          << "read fails at " << run.failReadAt << ", write at " << run.writeCapacity;
    }
  }
}

// A terminal gives its end once per Ctrl-D: a second read after it would
// wait for another one.
class OneEnd final : public platform::ByteSource {
 public:
  platform::Result<std::size_t> read(unsigned char* buffer, std::size_t capacity) override {
    EXPECT_FALSE(ended_) << "read again after the end";
    const std::size_t count = std::min(capacity, bytes_.size() - position_);
    std::copy_n(bytes_.data() + position_, count, buffer);
    position_ += count;
    ended_ = count == 0;
    return {Status::success(), count};
  }

 private:
  std::string bytes_ = someBytes(1000);
  std::size_t position_ = 0;
  bool ended_ = false;
};

TEST(BlockLanes, WriteAgainAfterAnEarlierRunsOutputWasRemoved) {
  // An output removed after a failed run waits for the lanes' writes, and
  // stops them: the next run's lanes write all the same.
  platform::settleWritesForInterrupt();
  const Case run{20000, 4096};
  EXPECT_EQ(laneRun(run).written, plainRun(run).written);
}

// A source that tells whether a thread other than the test's has read.
class WatchedSource final : public platform::ByteSource {
 public:
  explicit WatchedSource(std::thread::id main) : main_(main) {}
  platform::Result<std::size_t> read(unsigned char* buffer, std::size_t capacity) override {
    if (std::this_thread::get_id() != main_) readElsewhere.store(true);
    return bytes_.read(buffer, capacity);
  }
  std::atomic<bool> readElsewhere{false};

 private:
  MemorySource bytes_{someBytes(20000)};
  std::thread::id main_;
};

// A sink whose write on a thread other than the test's stops the run's
// writes there, as the program's handler of exhausted memory does on
// whichever thread an allocation fails (a write's failure takes a string),
// and then fails. The test's thread writes only once the other has read a
// block, which it then writes.
class SettlingSink final : public platform::ByteSink {
 public:
  SettlingSink(std::thread::id main, const WatchedSource& source) : main_(main), source_(source) {}
  platform::Status write(const unsigned char* /*data*/, std::size_t /*size*/) override {
    if (std::this_thread::get_id() != main_) {
      platform::settleWritesForInterrupt();
      return Status::failure(ErrorKind::writeFailed, "no memory for the failure's text");
    }
    while (!source_.readElsewhere.load()) std::this_thread::yield();
    return Status::success();
  }

 private:
  std::thread::id main_;
  const WatchedSource& source_;
};

TEST(BlockLanes, StopTheWritesFromWithinAWriteOfTheSecondLane) {
  // The write in flight on the calling thread is its own: waiting for it
  // would never end.
  WatchedSource input(std::this_thread::get_id());
  SettlingSink output(std::this_thread::get_id(), input);
  EXPECT_EQ(runOnTwoLanes(input, output), ErrorKind::writeFailed);
}

// The threads that ran a run's loop.
struct Threads {
  mutable std::mutex lock;
  mutable std::set<std::thread::id> seen;
};

Status expandOnThread(const void* context, BlockSource& source, BlockSink& sink) {
  const auto* threads = static_cast<const Threads*>(context);
  {
    const std::lock_guard<std::mutex> held(threads->lock);
    threads->seen.insert(std::this_thread::get_id());
  }
  return expand(nullptr, source, sink);
}

// How many threads a run over `input` (many whole blocks) to /dev/null took.
std::size_t threadsOfARun(int input) {
  std::unique_ptr<platform::BlockLanes> lanes =
      platform::BlockLanes::reserve({kInputBlock, kInputBlock * 2, 2, false, true});
  EXPECT_NE(lanes, nullptr);
  if (!lanes) return 0;
  platform::File in = platform::adoptNativeHandle(input);
  platform::File out = platform::adoptNativeHandle(::open("/dev/null", O_WRONLY | O_CLOEXEC));
  Threads threads;
  EXPECT_TRUE(lanes->run({expandOnThread, &threads}, in, out, buffers()).ok());
  return threads.seen.size();
}

TEST(BlockLanes, ASecondLaneOnlyOverAnInputWhoseReadsNeverWait) {
  if (!platform::twoCpusUsable()) GTEST_SKIP() << "one CPU: one lane whatever the input";
  const std::string bytes = someBytes(kInputBlock * 100);
  // A pipe's read ahead could wait for its writer long after a write failed.
  int ends[2];
  ASSERT_EQ(::pipe(ends), 0);
  ASSERT_EQ(::write(ends[1], bytes.data(), bytes.size()), static_cast<ssize_t>(bytes.size()));
  ::close(ends[1]);
  EXPECT_EQ(threadsOfARun(ends[0]), 1U);
  // A regular file's reads end by themselves.
  std::FILE* file = std::tmpfile();
  ASSERT_NE(file, nullptr);
  ASSERT_EQ(std::fwrite(bytes.data(), 1, bytes.size(), file), bytes.size());
  ASSERT_EQ(std::fflush(file), 0);
  EXPECT_EQ(::lseek(fileno(file), 0, SEEK_SET), 0);
  EXPECT_EQ(threadsOfARun(::dup(fileno(file))), 2U);
  std::fclose(file);
}

TEST(BlockLanes, ReadTheEndOnce) {
  for (int again = 0; again < 50; ++again) {
    OneEnd input;
    MemorySink output;
    EXPECT_EQ(runOnTwoLanes(input, output), ErrorKind::none);
  }
}

}  // namespace
