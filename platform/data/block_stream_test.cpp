/*
 * Copies bytes through platform::DataPath and through ByteBlockSource and ByteBlockSink, then
 * compares what arrives with what was sent. The file tests go through copy(), which keeps the
 * order reserve, open, copyRest, finish, close; the in-memory tests go through copyThroughBuffer()
 * or call put() directly. Failures are told apart by ErrorKind alone, so each failing case breaks
 * just one end.
 */
#include "platform/data/block_stream.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "platform/data/block_budget.h"
#include "platform/testing/created_file.h"
#include "tests/memory_io.h"
#include "tests/test_support.h"

namespace {

using platform::ErrorKind;
using testing_support::readFile;
using testing_support::TempDir;
using testing_support::writeFile;

// Each step runs only while the status is still ok, so the caller gets the first failure and not a
// later one. The checks on opening are EXPECT because gtest's ASSERT macros need a function
// returning void; a failed open is therefore recorded, and the copy goes on.
platform::Status copy(const std::string& from, const std::string& to) {
  platform::Result<platform::File> in = platform::openForReading(from);
  EXPECT_TRUE(in.status.ok()) << from;
  platform::Result<platform::File> out = platform::createForWriting(to);
  EXPECT_TRUE(out.status.ok()) << to;
  platform::Result<platform::DataPath> path = platform::DataPath::reserve({1000, 0});
  EXPECT_TRUE(path.status.ok());
  platform::Status status = path.value.open(in.value, out.value);
  if (status.ok()) status = path.value.sink().copyRest(path.value.source());
  if (status.ok()) status = path.value.sink().finish();
  // Closing is part of the result: an error that shows up only on close still fails the copy.
  if (status.ok()) status = out.value.close();
  return status;
}

// The same size must give the same bytes on every call, since tests build the expected value by
// calling this again. Size 0 skips the loop and gives an empty string.
std::string someBytes(std::size_t size) {
  std::string bytes;
  while (bytes.size() < size) bytes += testing_support::allByteValues();
  bytes.resize(size);
  return bytes;
}

TEST(FileDataPath, CopiesRegularFilesWhole) {
  TempDir dir;
  // 999 and 1000 lie just below and at the 1000 passed to reserve() in copy(), 0 and 1 are the
  // smallest inputs, and 3 MiB takes many blocks.
  for (const std::size_t size :
       {std::size_t{0}, std::size_t{1}, std::size_t{999}, std::size_t{1000}, std::size_t{3} << 20}) {
    writeFile(dir / "in", someBytes(size));
    // The old output is 34 bytes longer than the input (24 of text and 10 more), so a tail left
    // behind by a missing truncation would fail the comparison.
    writeFile(dir / "out", "an older, longer output " + someBytes(size + 10));
    ASSERT_TRUE(copy((dir / "in").string(), (dir / "out").string()).ok()) << size;
    EXPECT_EQ(readFile(dir / "out"), someBytes(size)) << size;
  }
}

TEST(FileDataPath, FilesTheKernelCannotCopyGoThroughTheBuffer) {
  TempDir dir;
  // A file whose size the host does not know.
  ASSERT_TRUE(copy("/proc/self/status", (dir / "status").string()).ok());
  // Only the start is compared, as the rest of the status text changes from one read to the next.
  EXPECT_EQ(readFile(dir / "status").substr(0, 5), "Name:");

  // A pipe at either end.
  int ends[2];
  ASSERT_EQ(::pipe(ends), 0);
  const std::string bytes = someBytes(5000);
  // The 5000 bytes fit in a pipe's default capacity, so this write finishes with nobody reading
  // yet. The write end must be closed before the copy, or the reader would wait for more instead
  // of meeting the end.
  ASSERT_EQ(::write(ends[1], bytes.data(), bytes.size()), static_cast<ssize_t>(bytes.size()));
  ::close(ends[1]);
  ASSERT_TRUE(copy("/proc/self/fd/" + std::to_string(ends[0]), (dir / "from-pipe").string()).ok());
  ::close(ends[0]);
  EXPECT_EQ(readFile(dir / "from-pipe"), bytes);

  ASSERT_EQ(::pipe(ends), 0);
  ASSERT_TRUE(copy((dir / "from-pipe").string(), "/proc/self/fd/" + std::to_string(ends[1])).ok());
  ::close(ends[1]);
  // One byte more than expected is asked for, so a surplus byte would make the read return 5001
  // and not 5000.
  std::string back(bytes.size() + 1, '\0');
  EXPECT_EQ(::read(ends[0], back.data(), back.size()), static_cast<ssize_t>(bytes.size()));
  ::close(ends[0]);
  back.resize(bytes.size());
  EXPECT_EQ(back, bytes);
}

TEST(FileDataPath, ReportsWhichEndFailed) {
  TempDir dir;
  writeFile(dir / "in", someBytes(100000));
  // Reading this file from offset 0 touches an address that is not mapped, so opening succeeds and
  // the first read fails.
  EXPECT_EQ(copy("/proc/self/mem", (dir / "out").string()).kind(), ErrorKind::readFailed);
  // /dev/full opens normally and refuses each write with ENOSPC, which leaves the write side as
  // the only one that can fail.
  EXPECT_EQ(copy((dir / "in").string(), "/dev/full").kind(), ErrorKind::writeFailed);
}

// The plain loop: reads and writes through one buffer, between any ends.
platform::Status copyThroughBuffer(platform::ByteSource& input, platform::ByteSink& output) {
  unsigned char buffer[1000];
  platform::ByteBlockSource source(input, buffer);
  platform::ByteBlockSink sink(output, {});
  return sink.copyRest(source);
}

TEST(PlainLoop, CopiesThroughABufferBetweenAnyEnds) {
  // 10000 is no multiple of 333, so a copy that counts on even pieces would lose or repeat bytes.
  const std::string bytes = someBytes(10000);
  testing_support::MemorySource source(bytes, 333);
  testing_support::MemorySink sink;
  ASSERT_TRUE(copyThroughBuffer(source, sink).ok());
  EXPECT_EQ(sink.bytes, bytes);

  testing_support::MemorySource failing(bytes, 333, 5000);
  testing_support::MemorySink full(3000);
  // The sink still holds the bytes of the first copy; from here on only the kind of error is
  // checked.
  EXPECT_EQ(copyThroughBuffer(failing, sink).kind(), ErrorKind::readFailed);
  testing_support::MemorySource whole(bytes);
  EXPECT_EQ(copyThroughBuffer(whole, full).kind(), ErrorKind::writeFailed);
}

}  // namespace

namespace {

// Records the size of every write it takes.
class WriteSizes final : public platform::ByteSink {
 public:
  platform::Status write(const unsigned char* data, std::size_t size) override {
    // A write that does not fit is refused whole and leaves no trace, so `sizes` and `bytes`
    // describe accepted writes only. The default capacity, npos, is never reached in practice.
    if (bytes.size() + size > capacity) return platform::Status::failure(ErrorKind::writeFailed, "full");
    sizes.push_back(size);
    bytes.append(reinterpret_cast<const char*>(data), size);
    return platform::Status::success();
  }
  std::vector<std::size_t> sizes;
  std::string bytes;
  std::size_t capacity = std::string::npos;
};

// A block larger than the host's largest write goes out in writes of that
// size and the rest, in order; a write that fails stops the block there.
TEST(PlainLoop, WritesALargeBlockInPiecesOfTheLargestWrite) {
  const std::size_t largest = platform::blockBudget().largestWrite;
  ASSERT_GT(largest, 0u);
  // Two full writes and a remainder of 77 show both the splitting and the shorter last piece.
  std::string block = someBytes(2 * largest + 77);
  WriteSizes sizes;
  platform::ByteBlockSink sink(sizes, {});
  ASSERT_TRUE(sink.put({reinterpret_cast<unsigned char*>(block.data()), block.size()}).ok());
  EXPECT_EQ(sizes.sizes, (std::vector<std::size_t>{largest, largest, 77}));
  EXPECT_EQ(sizes.bytes, block);

  WriteSizes full;
  // The first piece fits with one byte to spare; the second would bring the total to twice
  // `largest`, so it is refused and only one size is recorded.
  full.capacity = largest + 1;
  platform::ByteBlockSink failing(full, {});
  EXPECT_EQ(failing.put({reinterpret_cast<unsigned char*>(block.data()), block.size()}).kind(),
            ErrorKind::writeFailed);
  EXPECT_EQ(full.sizes, std::vector<std::size_t>{largest});
}

}  // namespace
