// What only POSIX hosts have of the file contract: devices that refuse
// writes and reads, symbolic links, descriptor names, and removal by name. The rest is in file_contract_test.cpp.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>

#include "platform/file.h"
#include "platform/native_handle.h"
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

TEST(PosixFile, AnOutputThroughALinkToNothingIsCreated) {
  TempDir dir;
  fs::create_symlink(dir / "made-through-link", dir / "dangling");
  bool created = true;
  platform::Result<platform::File> out = platform::openOutput((dir / "dangling").string(), created);
  ASSERT_TRUE(out.status.ok());
  EXPECT_FALSE(created) << "the host cannot tell";
  EXPECT_TRUE(fs::is_regular_file(dir / "made-through-link"));
}

TEST(PosixFile, TruncateCutsOnlyARegularFile) {
  TempDir dir;
  writeFile(dir / "old", "old contents");
  bool created = false;
  for (const std::string& name : {(dir / "old").string(), std::string("/dev/null")}) {
    platform::Result<platform::File> out = platform::openOutput(name, created);
    ASSERT_TRUE(out.status.ok()) << name;
    EXPECT_TRUE(out.value.truncate().ok()) << name;
  }
  EXPECT_EQ(readFile(dir / "old"), "");
}

// A name that reaches the input only once it is open: its own descriptor.
TEST(PosixFile, SameFileSeesTheInputsOwnDescriptor) {
  TempDir dir;
  writeFile(dir / "in.txt", "keep");
  platform::Result<platform::File> in = platform::openForReading((dir / "in.txt").string());
  ASSERT_TRUE(in.status.ok());
  bool created = false;
  platform::Result<platform::File> out =
      platform::openOutput("/dev/fd/" + std::to_string(platform::nativeHandle(in.value)), created);
  ASSERT_TRUE(out.status.ok());
  EXPECT_TRUE(platform::sameFile(in.value, out.value));
  EXPECT_EQ(readFile(dir / "in.txt"), "keep");
}

// Only the file that was written goes; where its name does not lead to it
// alone, the file is cut instead, so that no part of it passes for a result.
TEST(PosixFile, RemoveWrittenRemovesOnlyTheFileItWrote) {
  TempDir dir;
  bool created = false;
  const auto written = [&](const std::string& name) {
    platform::Result<platform::File> out = platform::openOutput((dir / name).string(), created);
    EXPECT_TRUE(out.status.ok()) << name;
    const unsigned char part[] = {'p', 'a', 'r', 't'};
    EXPECT_TRUE(out.value.write(part, sizeof part).ok()) << name;
    return std::move(out.value);
  };
  {
    // The name now leads to another file: it stays, the written one is cut.
    platform::File out = written("replaced");
    fs::rename(dir / "replaced", dir / "moved");
    writeFile(dir / "replaced", "someone else's");
    platform::removeWritten(out, (dir / "replaced").string());
    EXPECT_EQ(readFile(dir / "replaced"), "someone else's");
    EXPECT_EQ(readFile(dir / "moved"), "");
  }
  {
    // A link to the output: the link is no output; what it leads to is cut.
    writeFile(dir / "target", "");
    fs::create_symlink("target", dir / "link");
    platform::File out = written("link");
    platform::removeWritten(out, (dir / "link").string());
    EXPECT_TRUE(fs::is_symlink(dir / "link"));
    EXPECT_EQ(readFile(dir / "target"), "");
  }
  {
    // A second hard link keeps the file: the name goes, the file is cut.
    platform::File out = written("linked");
    fs::create_hard_link(dir / "linked", dir / "second");
    platform::removeWritten(out, (dir / "linked").string());
    EXPECT_FALSE(fs::exists(dir / "linked"));
    EXPECT_EQ(readFile(dir / "second"), "");
  }
  platform::Result<platform::File> device = platform::openOutput("/dev/null", created);
  ASSERT_TRUE(device.status.ok());
  platform::removeWritten(device.value, "/dev/null");
  EXPECT_TRUE(fs::exists("/dev/null"));
}

}  // namespace
