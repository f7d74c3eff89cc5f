// The contract of platform/placement/output_file.h that every host keeps: an output
// is written aside and appears under its name only when placed, whole; the
// outputs that must keep their file are written in place. What only POSIX
// has (modes, owners, symbolic links) is in file_posix_test.cpp.
#include "platform/placement/output_file.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <set>
#include <string>

#include "tests/test_support.h"

namespace {

using namespace testing_support;
namespace fs = std::filesystem;
using platform::ErrorKind;

// Takes outputs from beginOutputNamed() through put() to placeOutput() in a temporary directory,
// and judges the steps by the directory's listing and the files' contents. The tests call
// placeOutput() directly, without the interrupt guard, so a refused output keeps its temporary
// file. namesIn() returns a sorted set, which makes listings comparable whatever order the host
// gives them in.
std::set<std::string> namesIn(const fs::path& dir) {
  std::set<std::string> names;
  for (const fs::directory_entry& entry : fs::directory_iterator(dir))
    names.insert(entry.path().filename().string());
  return names;
}

// ASSERT_TRUE needs a function returning void, and its failure leaves only this helper: the
// calling test goes on.
void put(platform::OutputFile& output, const std::string& bytes) {
  ASSERT_TRUE(output.file.write(reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size()).ok());
}

TEST(OutputFile, AppearsUnderItsNameOnlyWhenPlacedAndWhole) {
  for (const bool existed : {false, true}) {
    TempDir dir;
    if (existed) writeFile(dir / "out", "old contents");
    platform::Result<platform::OutputFile> output = platform::beginOutputNamed(utf8Name(dir / "out"), nullptr);
    ASSERT_TRUE(output.status.ok()) << output.status.detail();
    EXPECT_FALSE(output.value.inPlace);
    put(output.value, "new");
    const std::set<std::string> meanwhile = namesIn(dir.path());
    ASSERT_EQ(meanwhile.size(), existed ? 2u : 1u) << existed;
    // '.' sorts before 'o', so the temporary name comes first even where "out" is listed too.
    const std::string temporary = *meanwhile.begin();
    EXPECT_EQ(temporary.rfind(".quillix-", 0), 0u) << temporary;
    // Nine characters of ".quillix-" and ten drawn ones make 19.
    EXPECT_EQ(temporary.size(), 19u) << temporary;
    EXPECT_EQ(fs::path(output.value.writtenName).filename().string(), temporary);
    if (existed) {
      EXPECT_EQ(readFile(dir / "out"), "old contents");
    }
    ASSERT_TRUE(platform::placeOutput(output.value, nullptr).ok());
    EXPECT_EQ(namesIn(dir.path()), std::set<std::string>{"out"}) << existed;
    EXPECT_EQ(readFile(dir / "out"), "new") << existed;
  }
}

TEST(OutputFile, TwoOutputsOfOneNameNeverShareATemporaryFile) {
  TempDir dir;
  platform::Result<platform::OutputFile> first = platform::beginOutputNamed(utf8Name(dir / "out"), nullptr);
  // Begun while "out" is still free, as the first was, so on POSIX neither has `replaces` set and
  // the second placement is a plain rename over the first one's result.
  platform::Result<platform::OutputFile> second = platform::beginOutputNamed(utf8Name(dir / "out"), nullptr);
  ASSERT_TRUE(first.status.ok() && second.status.ok());
  EXPECT_NE(first.value.writtenName, second.value.writtenName);
  put(first.value, "first");
  put(second.value, "second");
  ASSERT_TRUE(platform::placeOutput(first.value, nullptr).ok());
  ASSERT_TRUE(platform::placeOutput(second.value, nullptr).ok());
  EXPECT_EQ(readFile(dir / "out"), "second");
  EXPECT_EQ(namesIn(dir.path()), std::set<std::string>{"out"});
}

TEST(OutputFile, AFileWithOtherLinksIsWrittenInPlace) {
  TempDir dir;
  writeFile(dir / "out", "old contents");
  fs::create_hard_link(dir / "out", dir / "other");
  platform::Result<platform::OutputFile> output = platform::beginOutputNamed(utf8Name(dir / "out"), nullptr);
  ASSERT_TRUE(output.status.ok()) << output.status.detail();
  // On POSIX the second link makes st_nlink 2, and beginOutput() sends a count above 1 to
  // writeInPlace().
  EXPECT_TRUE(output.value.inPlace);
  EXPECT_EQ(output.value.writtenName, utf8Name(dir / "out"));
  EXPECT_EQ(readFile(dir / "other"), "") << "cut before it is written";
  put(output.value, "new");
  ASSERT_TRUE(platform::placeOutput(output.value, nullptr).ok());
  EXPECT_EQ(readFile(dir / "out"), "new");
  // Both names are one file, so the bytes show under each; a rename would have left "other" with
  // the old file.
  EXPECT_EQ(readFile(dir / "other"), "new");
  EXPECT_EQ(namesIn(dir.path()), (std::set<std::string>{"other", "out"}));
}

TEST(OutputFile, ANameThatCameToLeadToTheInputIsNotReplaced) {
  TempDir dir;
  writeFile(dir / "in", "input");
  platform::Result<platform::File> input = platform::openForReading(utf8Name(dir / "in"));
  ASSERT_TRUE(input.status.ok());
  platform::Result<platform::OutputFile> output = platform::beginOutputNamed(utf8Name(dir / "out"), &input.value);
  ASSERT_TRUE(output.status.ok());
  put(output.value, "new");
  // "out" was free when the output began, so only the check within placeOutput() can notice this
  // link.
  fs::create_hard_link(dir / "in", dir / "out");
  // POSIX compares device and inode, so a hard link counts as the input although its path differs.
  EXPECT_EQ(platform::placeOutput(output.value, &input.value).kind(), ErrorKind::sameFile);
  EXPECT_EQ(readFile(dir / "in"), "input");
  EXPECT_TRUE(fs::exists(output.value.writtenName)) << "left for the caller to remove";
}

TEST(OutputFile, FailuresLeaveTheDiskAsItWas) {
  TempDir dir;
  fs::create_directory(dir / "sub");
  EXPECT_EQ(platform::beginOutputNamed(utf8Name(dir / "no" / "such" / "out"), nullptr).status.kind(),
            ErrorKind::notFound);
  EXPECT_EQ(platform::beginOutputNamed(utf8Name(dir / "sub"), nullptr).status.kind(), ErrorKind::isDirectory);
  // Nothing exists at "new": the trailing slash alone makes this isDirectory.
  EXPECT_EQ(platform::beginOutputNamed(utf8Name(dir / "new") + "/", nullptr).status.kind(),
            ErrorKind::isDirectory);
  EXPECT_EQ(namesIn(dir.path()), std::set<std::string>{"sub"});
  // The listing above does not descend, so a stray file inside "sub" would show only here.
  EXPECT_TRUE(namesIn(dir / "sub").empty());
}

}  // namespace
