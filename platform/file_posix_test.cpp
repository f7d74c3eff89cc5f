// What only POSIX hosts have of the file contract: devices that refuse
// writes and reads, and symbolic links. The rest is in file_contract_test.cpp.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>

#include "platform/file.h"
#include "tests/test_support.h"

namespace {

using namespace testing_support;
namespace fs = std::filesystem;
using platform::ErrorKind;

TEST(PosixFile, WriteFailureIsReported) {
  platform::Result<platform::File> full = platform::createForWriting("/dev/full");
  ASSERT_TRUE(full.status.ok());
  const unsigned char byte = 'x';
  EXPECT_EQ(full.value.write(&byte, 1).kind(), ErrorKind::writeFailed);
}

TEST(PosixFile, ReadFailureIsNotTheEnd) {
  platform::Result<platform::File> memory = platform::openForReading("/proc/self/mem");
  ASSERT_TRUE(memory.status.ok());
  unsigned char buffer[16];
  EXPECT_EQ(memory.value.read(buffer, sizeof buffer).status.kind(), ErrorKind::readFailed);
}

TEST(PosixFile, SameFileFollowsSymbolicLinks) {
  TempDir dir;
  writeFile(dir / "in.txt", "x");
  fs::create_symlink(dir / "in.txt", dir / "soft");
  EXPECT_TRUE(platform::sameFile((dir / "in.txt").string(), (dir / "soft").string()));
}

TEST(PosixFile, RemovesNoLink) {
  TempDir dir;
  writeFile(dir / "target", "x");
  fs::create_symlink(dir / "target", dir / "link");
  platform::removeIfRegularFile((dir / "link").string());
  EXPECT_TRUE(fs::is_symlink(dir / "link"));
  EXPECT_EQ(readFile(dir / "target"), "x");
}

}  // namespace
