// The contract of platform/host/file.h that every host keeps, built with the unit
// tests of each (run under wine for Windows). What only one host has is in
// file_posix_test.cpp and file_windows_test.cpp.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "platform/host/file.h"
#include "platform/testing/created_file.h"
#include "tests/test_support.h"

namespace {

using namespace testing_support;
namespace fs = std::filesystem;
using platform::ErrorKind;

// Reads until a count of 0, since one read may return fewer bytes than asked for; a file of 250
// bytes takes at least three reads and then the one that confirms the end. A failed read is
// recorded without stopping the test, and the bytes gathered so far are returned.
std::string readAll(platform::File& file) {
  std::string back;
  unsigned char buffer[100];
  for (;;) {
    const platform::Result<std::size_t> got = file.read(buffer, sizeof buffer);
    EXPECT_TRUE(got.status.ok()) << got.status.detail();
    if (!got.status.ok() || got.value == 0) return back;
    back.append(reinterpret_cast<const char*>(buffer), got.value);
  }
}

TEST(File, WritesAndReadsRawBytes) {
  TempDir dir;
  // A host that translated line ends, or took 0x1a for the end of the file, would change or
  // shorten these bytes. The text after \x1a must stay a literal of its own: joined to it, the
  // "af" of "after" would be read as more hex digits.
  const std::string bytes = testing_support::allByteValues() + "\r\n\n\r\x1a" + "after the end-of-file mark";
  {
    platform::Result<platform::File> out = platform::createForWriting(utf8Name(dir / "raw"));
    ASSERT_TRUE(out.status.ok()) << out.status.detail();
    ASSERT_TRUE(out.value.write(reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size()).ok());
    // Closed by hand because the destructor would lose an error reported only now.
    ASSERT_TRUE(out.value.close().ok());
    EXPECT_TRUE(out.value.close().ok()) << "closing twice is harmless";
  }
  EXPECT_EQ(readFile(dir / "raw"), bytes);
  platform::Result<platform::File> in = platform::openForReading(utf8Name(dir / "raw"));
  ASSERT_TRUE(in.status.ok());
  EXPECT_EQ(readAll(in.value), bytes);
}

TEST(File, CreatingTruncatesAnExistingFile) {
  TempDir dir;
  writeFile(dir / "old", "old contents");
  // Nothing is written through this file, so the empty result below comes from the opening alone.
  platform::Result<platform::File> out = platform::createForWriting(utf8Name(dir / "old"));
  ASSERT_TRUE(out.status.ok());
  ASSERT_TRUE(out.value.close().ok());
  EXPECT_EQ(readFile(dir / "old"), "");
}

TEST(File, OpenFailuresHaveTheirKinds) {
  TempDir dir;
  fs::create_directory(dir / "sub");
  struct Case {
    const char* what;
    ErrorKind kind;
    ErrorKind expected;
  };
  // Each open runs while the table is built; the loop only compares the kinds.
  const Case cases[] = {
      {"a missing file", platform::openForReading(utf8Name(dir / "missing")).status.kind(), ErrorKind::notFound},
      {"a directory read", platform::openForReading(utf8Name(dir / "sub")).status.kind(), ErrorKind::isDirectory},
      {"a directory written", platform::createForWriting(utf8Name(dir / "sub")).status.kind(),
       ErrorKind::isDirectory},
      {"a missing directory", platform::createForWriting(utf8Name(dir / "no" / "such" / "dir")).status.kind(),
       ErrorKind::notFound},
  };
  for (const Case& c : cases) EXPECT_EQ(c.kind, c.expected) << c.what;
  // The failed creation must not have made the missing parent directories on its way.
  EXPECT_FALSE(fs::exists(dir / "no"));
}

TEST(File, SameFileSeesEverySpellingOfOneFile) {
  TempDir dir;
  writeFile(dir / "in.txt", "x");
  // Same contents as in.txt, so a comparison by bytes instead of identity would fail the check
  // below.
  writeFile(dir / "other.txt", "x");
  // Must exist for the spelling through "sub/.." to resolve on POSIX.
  fs::create_directory(dir / "sub");
  fs::create_hard_link(dir / "in.txt", dir / "hard");
  const std::string in = utf8Name(dir / "in.txt");
  EXPECT_TRUE(platform::sameFile(in, in));
  EXPECT_TRUE(platform::sameFile(in, utf8Name(dir / "sub" / ".." / "in.txt")));
  EXPECT_TRUE(platform::sameFile(in, utf8Name(dir / "hard")));
  EXPECT_FALSE(platform::sameFile(in, utf8Name(dir / "other.txt")));
  EXPECT_FALSE(platform::sameFile(in, utf8Name(dir / "missing")));
  // Equal names are not enough: a shortcut comparing the two strings would wrongly answer true
  // here.
  EXPECT_FALSE(platform::sameFile(utf8Name(dir / "missing"), utf8Name(dir / "missing")));
}

TEST(File, RemovesOnlyRegularFiles) {
  TempDir dir;
  writeFile(dir / "target", "x");
  fs::create_directory(dir / "sub");
  // These two calls report nothing, so what remains on disk is the only evidence.
  platform::removeIfRegularFile(utf8Name(dir / "sub"));
  platform::removeIfRegularFile(utf8Name(dir / "missing"));
  EXPECT_TRUE(fs::is_directory(dir / "sub"));
  platform::removeIfRegularFile(utf8Name(dir / "target"));
  EXPECT_FALSE(fs::exists(dir / "target"));
}

TEST(File, RemoveWrittenRemovesTheOutputAndClosesIt) {
  TempDir dir;
  writeFile(dir / "out", "old");
  bool created = false;
  platform::Result<platform::File> out = platform::openExistingOutput(utf8Name(dir / "out"), created);
  ASSERT_TRUE(out.status.ok());
  const unsigned char part[] = {'p', 'a', 'r', 't'};
  ASSERT_TRUE(out.value.write(part, sizeof part).ok());
  // The output is still open here, as removeWritten() requires.
  platform::removeWritten(out.value, utf8Name(dir / "out"));
  EXPECT_FALSE(out.value.isOpen());
  EXPECT_FALSE(fs::exists(dir / "out"));
}

}  // namespace
