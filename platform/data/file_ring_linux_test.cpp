#include "platform/data/file_ring_linux.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/mount.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <csignal>
#include <cstring>
#include <ctime>
#include <fstream>
#include <string>
#include <vector>

#include "platform/host/file.h"
#include "platform/host/native_handle.h"
#include "tests/refused_call.h"
#include "tests/test_support.h"

namespace {

using platform::Block;
using platform::ErrorKind;
using platform::FileRing;
using platform::RingShape;
using testing_support::readFile;
using testing_support::TempDir;
using testing_support::writeFile;

std::string someBytes(std::size_t size, unsigned seed = 1) {
  std::string bytes(size, '\0');
  unsigned state = seed;
  for (char& c : bytes) {
    state = state * 1103515245u + 12345u;
    c = static_cast<char>(state >> 16);
  }
  return bytes;
}

// What the loops below make of `in`: each byte doubled, or in place with
// its bits inverted.
std::string doubled(const std::string& in) {
  std::string out;
  for (char c : in) out.append(2, c);
  return out;
}
std::string inverted(std::string in) {
  for (char& c : in) c = static_cast<char>(~c);
  return in;
}

struct Outcome {
  platform::Status status;
  std::size_t blocks = 0;
};

// The transcoder's loop over the ring: in place when the shape has no
// output blocks, else each byte doubled into a lent block.
Outcome runLoop(FileRing& ring, const RingShape& shape) {
  Outcome outcome;
  for (;;) {
    platform::Result<Block> in = ring.next();
    if (!in.status.ok()) {
      outcome.status = in.status;
      break;
    }
    if (in.value.size == 0) break;
    ++outcome.blocks;
    EXPECT_LE(in.value.size, shape.inputBlock);
    Block out = in.value;
    if (shape.outputBlock == 0) {
      for (std::size_t i = 0; i < in.value.size; ++i)
        in.value.data[i] = static_cast<unsigned char>(~in.value.data[i]);
    } else {
      platform::Result<Block> lent = ring.lend();
      if (!lent.status.ok()) {
        outcome.status = lent.status;
        break;
      }
      EXPECT_EQ(lent.value.size, shape.outputBlock);
      for (std::size_t i = 0; i < in.value.size; ++i) {
        lent.value.data[2 * i] = lent.value.data[2 * i + 1] = in.value.data[i];
      }
      out = {lent.value.data, 2 * in.value.size};
    }
    platform::Status put = ring.put(out);
    if (!put.ok()) {
      outcome.status = put;
      break;
    }
  }
  const platform::Status finished = ring.finish();
  if (outcome.status.ok()) outcome.status = finished;
  return outcome;
}

class Files {
 public:
  explicit Files(const std::string& bytes, int outputFlags = O_WRONLY | O_CREAT | O_TRUNC) {
    writeFile(dir_ / "in", bytes);
    input_ = ::open((dir_ / "in").c_str(), O_RDONLY | O_CLOEXEC);
    output_ = ::open((dir_ / "out").c_str(), outputFlags | O_CLOEXEC, 0600);
  }
  ~Files() {
    ::close(input_);
    ::close(output_);
  }
  Files(const Files&) = delete;
  Files& operator=(const Files&) = delete;
  Files(Files&&) = delete;
  Files& operator=(Files&&) = delete;
  int input() const { return input_; }
  int output() const { return output_; }
  std::string written() const { return readFile(dir_ / "out"); }

 private:
  TempDir dir_;
  int input_ = -1;
  int output_ = -1;
};

bool ringAvailable() {
  Files files("");
  FileRing probe;
  return probe.reserve(RingShape{4096, 0, 2, 0}) && probe.start(files.input(), 0, files.output(), 0);
}

class Ring : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!ringAvailable()) GTEST_SKIP() << "this host sets up no io_uring";
  }
};

TEST_F(Ring, ConvertsEveryLengthAcrossBlocksInPlaceAndIntoOutputBlocks) {
  constexpr std::size_t kBlock = 4096;
  for (const RingShape shape : {RingShape{kBlock, 0, 8, 0}, RingShape{kBlock, 2 * kBlock, 8, 3},
                                RingShape{kBlock, 0, 2, 0}, RingShape{kBlock, 2 * kBlock + 24, 2, 2}}) {
    for (const std::size_t size : {std::size_t{0}, std::size_t{1}, kBlock - 1, kBlock, kBlock + 1, 8 * kBlock,
                                   9 * kBlock + 17, (std::size_t{1} << 20) + 5}) {
      const std::string bytes = someBytes(size);
      Files files(bytes);
      FileRing ring;
      ASSERT_TRUE(ring.reserve(shape));
      ASSERT_TRUE(ring.start(files.input(), 0, files.output(), 0));
      const Outcome outcome = runLoop(ring, shape);
      ASSERT_TRUE(outcome.status.ok()) << size << ": " << outcome.status.detail();
      EXPECT_EQ(outcome.blocks, (size + kBlock - 1) / kBlock) << size;
      EXPECT_EQ(files.written(), shape.outputBlock == 0 ? inverted(bytes) : doubled(bytes))
          << size << " bytes, " << shape.inputBuffers << " buffers";
      EXPECT_EQ(ring.inputOffset(), static_cast<off_t>(size));
      EXPECT_FALSE(ring.plain());
    }
  }
}

TEST_F(Ring, StartsWhereTheFilesStand) {
  const std::string bytes = someBytes(50000);
  Files files(bytes);
  ASSERT_EQ(::write(files.output(), "head", 4), 4);
  const RingShape shape{4096, 0, 4, 0};
  FileRing ring;
  ASSERT_TRUE(ring.reserve(shape));
  ASSERT_TRUE(ring.start(files.input(), 1000, files.output(), 4));
  ASSERT_TRUE(runLoop(ring, shape).status.ok());
  EXPECT_EQ(files.written(), "head" + inverted(bytes.substr(1000)));
  EXPECT_EQ(ring.outputOffset(), static_cast<off_t>(4 + bytes.size() - 1000));
}

// A block kept back (handed to no sink) is given back by the next call, and
// a block put back empty writes nothing.
TEST_F(Ring, BlocksNotWrittenAreGivenBack) {
  const std::string bytes = someBytes(std::size_t{20} * 4096);
  Files files(bytes);
  const RingShape shape{4096, 4096, 2, 2};
  FileRing ring;
  ASSERT_TRUE(ring.reserve(shape));
  ASSERT_TRUE(ring.start(files.input(), 0, files.output(), 0));
  std::string expected;
  for (std::size_t block = 0;; ++block) {
    platform::Result<Block> in = ring.next();
    ASSERT_TRUE(in.status.ok());
    if (in.value.size == 0) break;
    if (block % 3 == 0) continue;  // dropped
    platform::Result<Block> out = ring.lend();
    ASSERT_TRUE(out.status.ok());
    std::copy_n(in.value.data, in.value.size, out.value.data);
    const std::size_t size = block % 3 == 1 ? in.value.size : 0;
    expected.append(reinterpret_cast<const char*>(in.value.data), size);
    ASSERT_TRUE(ring.put({out.value.data, size}).ok());
  }
  ASSERT_TRUE(ring.finish().ok());
  EXPECT_EQ(files.written(), expected);
}

// The input is read until a read gives nothing, not to the size it had when
// the ring started.
TEST_F(Ring, ReadsWhatTheInputHasWhenItIsRead) {
  const std::string bytes = someBytes(10000);
  Files files(bytes.substr(0, 3000));
  const RingShape shape{4096, 0, 4, 0};
  FileRing ring;
  ASSERT_TRUE(ring.reserve(shape));
  ASSERT_TRUE(ring.start(files.input(), 0, files.output(), 0));
  // The file grows after start().
  std::ofstream("/proc/self/fd/" + std::to_string(files.input()), std::ios::binary | std::ios::app)
      << bytes.substr(3000);
  ASSERT_TRUE(runLoop(ring, shape).status.ok());
  EXPECT_EQ(files.written(), inverted(bytes));
}

TEST_F(Ring, AReadErrorStopsTheRun) {
  const RingShape shape{4096, 0, 8, 0};
  FileRing ring;
  ASSERT_TRUE(ring.reserve(shape));
  TempDir dir;
  // A directory reads as EISDIR, at every block.
  const int directory = ::open(dir.path().c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  const int output = ::open((dir / "out").c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0600);
  ASSERT_TRUE(ring.start(directory, 0, output, 0));
  const Outcome outcome = runLoop(ring, shape);
  EXPECT_EQ(outcome.status.kind(), ErrorKind::readFailed);
  EXPECT_EQ(outcome.status.detail(), std::strerror(EISDIR));
  EXPECT_EQ(outcome.blocks, 0u);
  ::close(directory);
  ::close(output);
}

TEST_F(Ring, TheFirstWriteErrorStopsTheRunAndEveryRequestIsReaped) {
  // An output open for reading only refuses every write (EBADF).
  for (const RingShape shape : {RingShape{4096, 0, 8, 0}, RingShape{4096, 8192, 8, 3}}) {
    Files files(someBytes(1 << 20), O_RDONLY | O_CREAT);
    FileRing ring;
    ASSERT_TRUE(ring.reserve(shape));
    ASSERT_TRUE(ring.start(files.input(), 0, files.output(), 0));
    const Outcome outcome = runLoop(ring, shape);
    EXPECT_EQ(outcome.status.kind(), ErrorKind::writeFailed);
    EXPECT_EQ(outcome.status.detail(), std::strerror(EBADF));
    // Far fewer blocks than the input has: no further reads once it failed.
    EXPECT_LT(outcome.blocks, 64u);
  }
}

// A file size limit refuses the write that crosses it (EFBIG), as the plain
// loop's write would; the writes before it are whole.
TEST_F(Ring, AWritePastTheFileSizeLimitFailsWithEfbig) {
  const pid_t child = ::fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    ::signal(SIGXFSZ, SIG_IGN);
    const rlimit limit{100000, 100000};
    ::setrlimit(RLIMIT_FSIZE, &limit);
    Files files(someBytes(1 << 20));
    const RingShape shape{4096, 8192, 8, 3};
    FileRing ring;
    if (!ring.reserve(shape) || !ring.start(files.input(), 0, files.output(), 0)) ::_exit(2);
    const Outcome outcome = runLoop(ring, shape);
    const bool efbig =
        outcome.status.kind() == ErrorKind::writeFailed && outcome.status.detail() == std::strerror(EFBIG);
    ::_exit(efbig && files.written() == doubled(someBytes(1 << 20)).substr(0, 100000) ? 0 : 1);
  }
  int status = 0;
  ASSERT_EQ(::waitpid(child, &status, 0), child);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
}

// A small file system that fills up with writes in flight.
TEST_F(Ring, AFullFileSystemFailsWithEnospc) {
  TempDir dir;
  const std::string mountPoint = (dir / "small").string();
  ::mkdir(mountPoint.c_str(), 0700);
  if (::mount("quillix-test", mountPoint.c_str(), "tmpfs", 0, "size=256k") != 0) {
    GTEST_SKIP() << "cannot mount a small tmpfs here: " << std::strerror(errno);
  }
  {
    const RingShape shape{16384, 32768, 8, 3};
    FileRing ring;
    ASSERT_TRUE(ring.reserve(shape));
    writeFile(dir / "in", someBytes(1 << 20));
    const int input = ::open((dir / "in").c_str(), O_RDONLY | O_CLOEXEC);
    const int output = ::open((mountPoint + "/out").c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0600);
    ASSERT_TRUE(ring.start(input, 0, output, 0));
    const Outcome outcome = runLoop(ring, shape);
    EXPECT_EQ(outcome.status.kind(), ErrorKind::writeFailed);
    EXPECT_EQ(outcome.status.detail(), std::strerror(ENOSPC));
    ::close(input);
    ::close(output);
  }
  ::umount2(mountPoint.c_str(), MNT_DETACH);
}

// The kernel's workers are threads of the process: where none may be
// started, the ring is not used, since its requests would wait for ever.
TEST_F(Ring, IsRefusedWhereNoWorkerMayStart) {
  if (::geteuid() != 0) GTEST_SKIP() << "a process limit binds only users other than root";
  Files files(someBytes(100000));
  const pid_t child = ::fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    const rlimit none{0, 0};
    if (::setresgid(65534, 65534, 65534) != 0 || ::setresuid(65534, 65534, 65534) != 0 ||
        ::setrlimit(RLIMIT_NPROC, &none) != 0) {
      ::_exit(3);
    }
    FileRing ring;
    if (!ring.reserve(RingShape{4096, 0, 8, 0})) ::_exit(2);
    ::_exit(ring.start(files.input(), 0, files.output(), 0) ? 1 : 0);
  }
  int status = 0;
  ASSERT_EQ(::waitpid(child, &status, 0), child);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
}

// Submissions refused once the ring is running (a filter installed since):
// what waits is done by plain calls, and so is the rest of the run.
TEST_F(Ring, RefusedSubmissionsSendTheRunOnByPlainCalls) {
  for (const RingShape shape : {RingShape{4096, 0, 8, 0}, RingShape{4096, 8192, 8, 3}}) {
    const std::string bytes = someBytes(300000);
    Files files(bytes);
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
      FileRing ring;
      if (!ring.reserve(shape) || !ring.start(files.input(), 0, files.output(), 0)) ::_exit(2);
      if (!testing_support::refuseSystemCall(__NR_io_uring_enter, EPERM)) ::_exit(3);
      const Outcome outcome = runLoop(ring, shape);
      ::_exit(!outcome.status.ok() ? 4 : ring.plain() ? 0 : 5);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
    EXPECT_EQ(files.written(), shape.outputBlock == 0 ? inverted(bytes) : doubled(bytes));
  }
}

// An interrupt handler that must cut the output waits for the writes in
// flight first: nothing lands after the cut. Without the wait, one write at
// least lands after it here.
TEST_F(Ring, NoWriteLandsAfterTheRingIsSettled) {
  const std::string bytes = someBytes(std::size_t{8} << 20);
  Files files(bytes);
  const RingShape shape{std::size_t{1} << 20, 0, 8, 0};
  FileRing ring;
  ASSERT_TRUE(ring.reserve(shape));
  ASSERT_TRUE(ring.start(files.input(), 0, files.output(), 0));
  // Eight blocks read and put back, and a ninth read once the first write
  // is done: the other seven writes are queued or running.
  for (int block = 0; block < 9; ++block) {
    const platform::Result<Block> in = ring.next();
    ASSERT_TRUE(in.status.ok());
    if (block < 8) {
      ASSERT_TRUE(ring.put(in.value).ok());
    }
  }
  FileRing::settleForInterrupt();
  ASSERT_EQ(::ftruncate(files.output(), 0), 0);
  const timespec pause{0, 100'000'000};
  ::nanosleep(&pause, nullptr);
  struct stat info {};
  ASSERT_EQ(::fstat(files.output(), &info), 0);
  EXPECT_EQ(info.st_size, 0);
}

// The data path's door: two regular files, with more than the smallest
// input left from where the input stands; the ring starts there and leaves
// both files where the plain loop would.
TEST_F(Ring, OpensRegularFilesWithMoreThanTheSmallestInputLeft) {
  struct OpenCase {
    const char* what;
    std::size_t size;
    off_t inputAt;
    bool pipeOutput;
    bool taken;
  };
  const OpenCase cases[] = {
      {"one byte more than the smallest input", 8193, 0, false, true},
      {"the smallest input itself", 8192, 0, false, false},
      {"an empty input", 0, 0, false, false},
      {"too little left after the input's position", 12000, 5000, false, false},
      {"enough left after the input's position", 20000, 5000, false, true},
      {"a pipe for output", 100000, 0, true, false},
  };
  for (const OpenCase& c : cases) {
    TempDir dir;
    const std::string bytes = someBytes(c.size);
    writeFile(dir / "in", bytes);
    platform::Result<platform::File> input = platform::openForReading((dir / "in").string());
    ASSERT_TRUE(input.status.ok());
    ASSERT_EQ(::lseek(static_cast<int>(platform::nativeHandle(input.value)), c.inputAt, SEEK_SET), c.inputAt);
    if (c.pipeOutput) {
      ASSERT_EQ(::mkfifo((dir / "out").c_str(), 0600), 0);
    } else {
      writeFile(dir / "out", "");
    }
    // A FIFO's opening waits for a reader: one that is never read.
    const int reader = c.pipeOutput ? ::open((dir / "out").c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC) : -1;
    bool created = false;
    platform::Result<platform::File> output = platform::openExistingOutput((dir / "out").string(), created);
    ASSERT_TRUE(output.status.ok()) << c.what;
    FileRing ring;
    ASSERT_TRUE(ring.reserve(RingShape{4096, 0, 4, 0, 8192}));
    EXPECT_EQ(ring.open(input.value, output.value), c.taken) << c.what;
    if (c.taken) {
      ASSERT_TRUE(runLoop(ring, RingShape{4096, 0, 4, 0, 8192}).status.ok()) << c.what;
      EXPECT_EQ(readFile(dir / "out"), inverted(bytes.substr(static_cast<std::size_t>(c.inputAt)))) << c.what;
      EXPECT_EQ(::lseek(static_cast<int>(platform::nativeHandle(input.value)), 0, SEEK_CUR),
                static_cast<off_t>(c.size))
          << c.what;
      EXPECT_EQ(::lseek(static_cast<int>(platform::nativeHandle(output.value)), 0, SEEK_CUR),
                static_cast<off_t>(c.size) - c.inputAt)
          << c.what;
    } else {
      EXPECT_EQ(::lseek(static_cast<int>(platform::nativeHandle(input.value)), 0, SEEK_CUR), c.inputAt) << c.what;
    }
    if (reader >= 0) ::close(reader);
  }
}

// The plans of the transcoder: 1 MiB in place; an output budget of 2 MiB
// for entries of 3, 4 and 20 bytes.
TEST(RingShape, StaysWithinTheMemoryBudget) {
  constexpr std::size_t kSlack = 24;
  constexpr std::size_t kBudget = std::size_t{2} << 20;
  std::vector<platform::BlockPlan> plans = {{std::size_t{1} << 20, 0, 0}};
  for (const std::size_t longest : {std::size_t{3}, std::size_t{4}, std::size_t{20}}) {
    const std::size_t input = (kBudget - kSlack) / longest;
    plans.push_back({input, input * longest + kSlack, longest});
  }
  for (const platform::BlockPlan& plan : plans) {
    const RingShape shape = platform::ringShapeFor(plan);
    EXPECT_LE(shape.inputBlock, plan.inputBlock);
    EXPECT_LE(shape.inputBlock, std::size_t{256} << 10);
    EXPECT_EQ(shape.outputBlock, plan.outputBlock == 0 ? 0 : shape.inputBlock * plan.outputPerInputByte + kSlack);
    EXPECT_GE(shape.inputBuffers, 2u);
    EXPECT_LE(shape.inputBuffers, 8u);
    EXPECT_EQ(shape.outputBuffers == 0, plan.outputBlock == 0);
    EXPECT_LE(shape.inputBuffers * shape.inputBlock + shape.outputBuffers * shape.outputBlock,
              std::size_t{5} << 20);
  }
}

}  // namespace
