#include "platform/file.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>

#include "tests/test_support.h"

namespace {

namespace fs = std::filesystem;
using platform::ErrorKind;
using testing_support::readFile;
using testing_support::TempDir;
using testing_support::writeFile;

TEST(File, WritesAndReadsRawBytes) {
  TempDir dir;
  const std::string bytes = testing_support::allByteValues() + "\r\n\n\r\x1a";
  {
    platform::Result<platform::File> out = platform::createForWriting((dir / "raw").string());
    ASSERT_TRUE(out.status.ok());
    ASSERT_TRUE(out.value.write(reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size()).ok());
    ASSERT_TRUE(out.value.close().ok());
    EXPECT_TRUE(out.value.close().ok()) << "closing twice is harmless";
  }
  EXPECT_EQ(readFile(dir / "raw"), bytes);

  platform::Result<platform::File> in = platform::openForReading((dir / "raw").string());
  ASSERT_TRUE(in.status.ok());
  std::string back;
  unsigned char buffer[100];
  for (;;) {
    const platform::Result<std::size_t> got = in.value.read(buffer, sizeof buffer);
    ASSERT_TRUE(got.status.ok());
    if (got.value == 0) break;
    back.append(reinterpret_cast<const char*>(buffer), got.value);
  }
  EXPECT_EQ(back, bytes);
}

TEST(File, CreatingTruncatesAnExistingFile) {
  TempDir dir;
  writeFile(dir / "old", "old contents");
  platform::Result<platform::File> out = platform::createForWriting((dir / "old").string());
  ASSERT_TRUE(out.status.ok());
  ASSERT_TRUE(out.value.close().ok());
  EXPECT_EQ(readFile(dir / "old"), "");
}

TEST(File, OpenFailuresHaveTheirKinds) {
  TempDir dir;
  fs::create_directory(dir / "sub");
  EXPECT_EQ(platform::openForReading((dir / "missing").string()).status.kind(), ErrorKind::notFound);
  EXPECT_EQ(platform::openForReading((dir / "sub").string()).status.kind(), ErrorKind::isDirectory);
  EXPECT_EQ(platform::createForWriting((dir / "sub").string()).status.kind(), ErrorKind::isDirectory);
  EXPECT_EQ(platform::createForWriting((dir / "no/such/dir").string()).status.kind(), ErrorKind::notFound);
  EXPECT_FALSE(fs::exists(dir / "no"));
}

TEST(File, WriteFailureIsReported) {
  platform::Result<platform::File> full = platform::createForWriting("/dev/full");
  ASSERT_TRUE(full.status.ok());
  const unsigned char byte = 'x';
  EXPECT_EQ(full.value.write(&byte, 1).kind(), ErrorKind::writeFailed);
}

TEST(File, ReadFailureIsNotTheEnd) {
  platform::Result<platform::File> memory = platform::openForReading("/proc/self/mem");
  ASSERT_TRUE(memory.status.ok());
  unsigned char buffer[16];
  EXPECT_EQ(memory.value.read(buffer, sizeof buffer).status.kind(), ErrorKind::readFailed);
}

TEST(File, SameFileSeesEverySpellingOfOneFile) {
  TempDir dir;
  writeFile(dir / "in.txt", "x");
  writeFile(dir / "other.txt", "x");
  fs::create_hard_link(dir / "in.txt", dir / "hard");
  fs::create_symlink(dir / "in.txt", dir / "soft");
  fs::create_directory(dir / "sub");
  const std::string in = (dir / "in.txt").string();
  EXPECT_TRUE(platform::sameFile(in, in));
  EXPECT_TRUE(platform::sameFile(in, (dir / "sub/../in.txt").string()));
  EXPECT_TRUE(platform::sameFile(in, (dir / "hard").string()));
  EXPECT_TRUE(platform::sameFile(in, (dir / "soft").string()));
  EXPECT_FALSE(platform::sameFile(in, (dir / "other.txt").string()));
  EXPECT_FALSE(platform::sameFile(in, (dir / "missing").string()));
  EXPECT_FALSE(platform::sameFile((dir / "missing").string(), (dir / "missing").string()));
}

TEST(File, RemovesOnlyRegularFiles) {
  TempDir dir;
  writeFile(dir / "target", "x");
  fs::create_symlink(dir / "target", dir / "link");
  fs::create_directory(dir / "sub");
  platform::removeIfRegularFile((dir / "link").string());
  platform::removeIfRegularFile((dir / "sub").string());
  EXPECT_TRUE(fs::is_symlink(dir / "link"));
  EXPECT_TRUE(fs::is_directory(dir / "sub"));
  platform::removeIfRegularFile((dir / "target").string());
  EXPECT_FALSE(fs::exists(dir / "target"));
}

}  // namespace
