/*
 * Checks opening, reading, writing, cutting, comparing and removing against the real file system,
 * with made files kept in a temporary directory. An open hands back a status beside its value, and
 * the tests assert the status first, since a failed ASSERT leaves the test before the value is
 * touched. Results are then read back by name through helpers that do not use the File under test.
 * Conditions that a plain file cannot give come from /dev/null, /dev/full, /dev/fd and
 * /proc/self/mem, so the tests need a Linux host.
 */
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
  // The tail holds CR LF, a lone LF, a lone CR and 0x1a, which text-mode streams on some hosts
  // translate or take for the end of the file.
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
    // A successful read of zero bytes marks the end. A shorter read than the buffer does not, so
    // the loop goes on and appends just the count it was given.
    if (got.value == 0) break;
    back.append(reinterpret_cast<const char*>(buffer), got.value);
  }
  EXPECT_EQ(back, bytes);
}

TEST(File, CreatingTruncatesAnExistingFile) {
  TempDir dir;
  writeFile(dir / "old", "old contents");
  // Nothing is written after this open, so the old contents can only have gone through creating
  // the file.
  platform::Result<platform::File> out = platform::createForWriting((dir / "old").string());
  ASSERT_TRUE(out.status.ok());
  ASSERT_TRUE(out.value.close().ok());
  EXPECT_EQ(readFile(dir / "old"), "");
}

// The output is opened as it is, so that it can be judged before it is cut.
TEST(File, AnOutputOpensUnchangedAndSaysWhetherItWasCreated) {
  TempDir dir;
  writeFile(dir / "old", "old contents");
  fs::create_symlink(dir / "made-through-link", dir / "dangling");
  struct Case {
    const char* name;
    bool created;
    std::string bytes;
  };
  // The dangling link counts as not created: its name was there before the open, although the file
  // it leads to was not.
  const Case cases[] = {{"old", false, "old contents"}, {"new", true, ""}, {"dangling", false, ""}};
  for (const Case& c : cases) {
    // Starts as the opposite of the expected answer, so an openOutput() that leaves the flag
    // untouched fails the check.
    bool created = !c.created;
    platform::Result<platform::File> out = platform::openOutput((dir / c.name).string(), created);
    ASSERT_TRUE(out.status.ok()) << c.name;
    EXPECT_EQ(created, c.created) << c.name;
    ASSERT_TRUE(out.value.close().ok());
    EXPECT_EQ(readFile(dir / c.name), c.bytes) << c.name;
  }
  // Set to true beforehand so that the check below proves a failed open resets it.
  bool created = true;
  EXPECT_EQ(platform::openOutput((dir / "no/such/dir").string(), created).status.kind(), ErrorKind::notFound);
  EXPECT_FALSE(created);
  fs::create_directory(dir / "sub");
  EXPECT_EQ(platform::openOutput((dir / "sub").string(), created).status.kind(), ErrorKind::isDirectory);
  EXPECT_EQ(readFile(dir / "old"), "old contents");
}

TEST(File, TruncateCutsOnlyARegularFile) {
  TempDir dir;
  writeFile(dir / "old", "old contents");
  bool created = false;
  // ftruncate() refuses a device such as /dev/null, yet truncate() must report success there and
  // leave it as it is.
  for (const std::string& name : {(dir / "old").string(), std::string("/dev/null")}) {
    platform::Result<platform::File> out = platform::openOutput(name, created);
    ASSERT_TRUE(out.status.ok()) << name;
    EXPECT_TRUE(out.value.truncate().ok()) << name;
  }
  EXPECT_EQ(readFile(dir / "old"), "");
}

TEST(File, SameFileComparesTheOpenFiles) {
  TempDir dir;
  writeFile(dir / "in.txt", "keep");
  writeFile(dir / "other.txt", "x");
  platform::Result<platform::File> in = platform::openForReading((dir / "in.txt").string());
  ASSERT_TRUE(in.status.ok());
  bool created = false;
  // The input's own descriptor, reopened by name.
  const std::string self = "/dev/fd/" + std::to_string(in.value.nativeHandle());
  // The input has to stay open throughout the loop, because the /dev/fd name is good only while
  // its descriptor is. With descriptor 5 the name is /dev/fd/5.
  for (const std::string& name : {self, (dir / "in.txt").string()}) {
    platform::Result<platform::File> out = platform::openOutput(name, created);
    ASSERT_TRUE(out.status.ok()) << name;
    EXPECT_TRUE(platform::sameFile(in.value, out.value)) << name;
  }
  platform::Result<platform::File> other = platform::openOutput((dir / "other.txt").string(), created);
  ASSERT_TRUE(other.status.ok());
  EXPECT_FALSE(platform::sameFile(in.value, other.value));
  // The input was opened as an output twice above and must have kept its bytes.
  EXPECT_EQ(readFile(dir / "in.txt"), "keep");
}

// Only the file that was written goes; what the name leads to otherwise is
// cut, so that no part of the output passes for a result.
TEST(File, RemoveWrittenRemovesOnlyTheFileItWrote) {
  TempDir dir;
  bool created = false;
  // Leaves four bytes in the file and hands it over still open. EXPECT is used because ASSERT
  // returns without a value, which a lambda returning a File cannot do; the move is spelled out
  // because a member of a local is not moved implicitly.
  const auto written = [&](const std::string& name) {
    platform::Result<platform::File> out = platform::openOutput((dir / name).string(), created);
    EXPECT_TRUE(out.status.ok()) << name;
    const unsigned char part[] = {'p', 'a', 'r', 't'};
    EXPECT_TRUE(out.value.write(part, sizeof part).ok()) << name;
    return std::move(out.value);
  };
  {
    platform::File out = written("plain");
    platform::removeWritten(out, (dir / "plain").string());
    EXPECT_FALSE(out.isOpen());
    EXPECT_FALSE(fs::exists(dir / "plain"));
  }
  {
    // The name now leads to another file: it stays, the written one is cut.
    platform::File out = written("replaced");
    // The open file follows the rename and is now "moved", so the name and the open file disagree
    // when removal starts.
    fs::rename(dir / "replaced", dir / "moved");
    writeFile(dir / "replaced", "someone else's");
    platform::removeWritten(out, (dir / "replaced").string());
    EXPECT_EQ(readFile(dir / "replaced"), "someone else's");
    EXPECT_EQ(readFile(dir / "moved"), "");
  }
  {
    // A link to the output: the link is no output; what it leads to is cut.
    writeFile(dir / "target", "");
    // A relative link target is resolved from the link's own directory, so this leads to the file
    // made just above.
    fs::create_symlink("target", dir / "link");
    platform::File out = written("link");
    platform::removeWritten(out, (dir / "link").string());
    EXPECT_TRUE(fs::is_symlink(dir / "link"));
    EXPECT_EQ(readFile(dir / "target"), "");
  }
  {
    // A second hard link keeps the file: the name goes, the file is cut.
    platform::File out = written("linked");
    // Both names share one file, so cutting it through the open output shows under the second name
    // as well.
    fs::create_hard_link(dir / "linked", dir / "second");
    platform::removeWritten(out, (dir / "linked").string());
    EXPECT_FALSE(fs::exists(dir / "linked"));
    EXPECT_EQ(readFile(dir / "second"), "");
  }
  platform::Result<platform::File> device = platform::openOutput("/dev/null", created);
  ASSERT_TRUE(device.status.ok());
  // Run as root, an unlink here would succeed and take the device away from the whole system.
  platform::removeWritten(device.value, "/dev/null");
  EXPECT_TRUE(fs::exists("/dev/null"));
}

TEST(File, OpenFailuresHaveTheirKinds) {
  TempDir dir;
  fs::create_directory(dir / "sub");
  EXPECT_EQ(platform::openForReading((dir / "missing").string()).status.kind(), ErrorKind::notFound);
  // On POSIX hosts a plain open() of a directory for reading succeeds, so this kind needs a check
  // of its own.
  EXPECT_EQ(platform::openForReading((dir / "sub").string()).status.kind(), ErrorKind::isDirectory);
  EXPECT_EQ(platform::createForWriting((dir / "sub").string()).status.kind(), ErrorKind::isDirectory);
  EXPECT_EQ(platform::createForWriting((dir / "no/such/dir").string()).status.kind(), ErrorKind::notFound);
  // A failed create must not leave missing parent directories behind.
  EXPECT_FALSE(fs::exists(dir / "no"));
}

TEST(File, WriteFailureIsReported) {
  // /dev/full opens normally and then refuses writes as a full disk would.
  platform::Result<platform::File> full = platform::createForWriting("/dev/full");
  ASSERT_TRUE(full.status.ok());
  const unsigned char byte = 'x';
  // The failure must come from the write itself, not wait for close().
  EXPECT_EQ(full.value.write(&byte, 1).kind(), ErrorKind::writeFailed);
}

TEST(File, ReadFailureIsNotTheEnd) {
  // The file opens, but reading starts at address 0, which is not mapped, so the read fails.
  platform::Result<platform::File> memory = platform::openForReading("/proc/self/mem");
  ASSERT_TRUE(memory.status.ok());
  unsigned char buffer[16];
  EXPECT_EQ(memory.value.read(buffer, sizeof buffer).status.kind(), ErrorKind::readFailed);
}

TEST(File, SameFileSeesEverySpellingOfOneFile) {
  TempDir dir;
  writeFile(dir / "in.txt", "x");
  // Same contents as in.txt, so a comparison by bytes or size would wrongly call them one file.
  writeFile(dir / "other.txt", "x");
  fs::create_hard_link(dir / "in.txt", dir / "hard");
  fs::create_symlink(dir / "in.txt", dir / "soft");
  // Has to exist, since the system walks through it to resolve "sub/../in.txt".
  fs::create_directory(dir / "sub");
  const std::string in = (dir / "in.txt").string();
  EXPECT_TRUE(platform::sameFile(in, in));
  EXPECT_TRUE(platform::sameFile(in, (dir / "sub/../in.txt").string()));
  EXPECT_TRUE(platform::sameFile(in, (dir / "hard").string()));
  EXPECT_TRUE(platform::sameFile(in, (dir / "soft").string()));
  EXPECT_FALSE(platform::sameFile(in, (dir / "other.txt").string()));
  EXPECT_FALSE(platform::sameFile(in, (dir / "missing").string()));
  // Equal names are not enough: with no file behind them there is nothing to be the same.
  EXPECT_FALSE(platform::sameFile((dir / "missing").string(), (dir / "missing").string()));
}

TEST(File, RemovesOnlyRegularFiles) {
  TempDir dir;
  writeFile(dir / "target", "x");
  fs::create_symlink(dir / "target", dir / "link");
  fs::create_directory(dir / "sub");
  platform::removeIfRegularFile((dir / "link").string());
  platform::removeIfRegularFile((dir / "sub").string());
  // is_symlink() looks at the link itself, so this holds whatever became of its target.
  EXPECT_TRUE(fs::is_symlink(dir / "link"));
  EXPECT_TRUE(fs::is_directory(dir / "sub"));
  platform::removeIfRegularFile((dir / "target").string());
  EXPECT_FALSE(fs::exists(dir / "target"));
}

}  // namespace
