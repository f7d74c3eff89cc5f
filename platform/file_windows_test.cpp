// What only the Windows host has of the file and process contracts (the
// rest is in file_contract_test.cpp), built with its unit tests and run
// under wine or on Windows itself.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>

#include "platform/file.h"
#include "platform/process.h"
#include "platform/windows_host.h"
#include "tests/test_support.h"

namespace {

using namespace testing_support;
namespace fs = std::filesystem;
using platform::ErrorKind;

TEST(WindowsFile, CreatingTruncatesAnExistingFileAndKeepsItsAttributes) {
  TempDir dir;
  writeFile(dir / "old", "old contents");
  const std::wstring wide = (dir / "old").wstring();
  ASSERT_TRUE(::SetFileAttributesW(wide.c_str(), FILE_ATTRIBUTE_HIDDEN));
  platform::Result<platform::File> out = platform::createForWriting(utf8Name(dir / "old"));
  ASSERT_TRUE(out.status.ok()) << "a hidden file is replaced too: " << out.status.detail();
  ASSERT_TRUE(out.value.close().ok());
  EXPECT_EQ(readFile(dir / "old"), "");
  EXPECT_NE(::GetFileAttributesW(wide.c_str()) & FILE_ATTRIBUTE_HIDDEN, 0u);
}

// Truncating also moves the file pointer to the start, so that what is
// written next begins the file (POSIX truncate() leaves the position).
TEST(WindowsFile, TruncatingCutsWhatWasWritten) {
  TempDir dir;
  platform::Result<platform::File> out = platform::createForWriting(utf8Name(dir.path() / "cut"));
  ASSERT_TRUE(out.status.ok());
  const std::string before = "written before";
  ASSERT_TRUE(out.value.write(reinterpret_cast<const unsigned char*>(before.data()), before.size()).ok());
  ASSERT_TRUE(out.value.truncate().ok());
  const unsigned char after = 'x';
  ASSERT_TRUE(out.value.write(&after, 1).ok());
  ASSERT_TRUE(out.value.close().ok());
  EXPECT_EQ(readFile(dir / "cut"), "x");
}

// Beside the failures every host has (file_contract_test.cpp). A read-only
// file is not among them: wine stands for that attribute by the Linux
// permissions, which do not hold for root, who runs the tests in CI. Refused
// access has its case in the next test.
TEST(WindowsFile, OpenFailuresHaveTheirKinds) {
  TempDir dir;
  EXPECT_EQ(platform::createForWriting(utf8Name(dir.path()) + "\\no\\such\\dir").status.kind(),
            ErrorKind::notFound)
      << "a missing directory, by backslashes";
  EXPECT_EQ(platform::createForWriting(utf8Name(dir.path()) + "\\OUT?.TXT").status.kind(), ErrorKind::openFailed)
      << "a wildcard in the name";
  EXPECT_FALSE(fs::exists(dir / "no"));
}

TEST(WindowsFile, AFileHeldWithoutSharingIsRefused) {
  TempDir dir;
  writeFile(dir / "held", "x");
  const HANDLE held = ::CreateFileW((dir / "held").wstring().c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING,
                                    FILE_ATTRIBUTE_NORMAL, nullptr);
  ASSERT_NE(held, INVALID_HANDLE_VALUE);
  EXPECT_EQ(platform::openForReading(utf8Name(dir / "held")).status.kind(), ErrorKind::accessDenied);
  EXPECT_EQ(platform::createForWriting(utf8Name(dir / "held")).status.kind(), ErrorKind::accessDenied);
  ::CloseHandle(held);
  EXPECT_EQ(readFile(dir / "held"), "x");
  EXPECT_TRUE(platform::openForReading(utf8Name(dir / "held")).status.ok());
}

TEST(WindowsFile, AnOpenInputCanStillBeReadByOthers) {
  TempDir dir;
  writeFile(dir / "in", "shared");
  platform::Result<platform::File> in = platform::openForReading(utf8Name(dir / "in"));
  ASSERT_TRUE(in.status.ok());
  EXPECT_EQ(readFile(dir / "in"), "shared");
}

TEST(WindowsFile, NamesInAnyScriptReachTheHostAsUtf16) {
  TempDir dir;
  const std::wstring wide = L"caf\u00e9 \u65e5\u672c \U0001F600.txt";
  const fs::path path = dir.path() / wide;
  {
    platform::Result<platform::File> out = platform::createForWriting(utf8Name(path));
    ASSERT_TRUE(out.status.ok()) << out.status.detail();
    const unsigned char byte = 'x';
    ASSERT_TRUE(out.value.write(&byte, 1).ok());
  }
  ASSERT_TRUE(fs::exists(path));
  EXPECT_EQ(fs::directory_iterator(dir.path())->path().filename().wstring(), wide);
  EXPECT_TRUE(platform::openForReading(utf8Name(path)).status.ok());
  EXPECT_TRUE(platform::sameFile(utf8Name(path), utf8Name(dir.path()) + "\\" + utf8Name(wide)));
}

// Beside the spellings every host has (file_contract_test.cpp): letter case,
// either separator, trailing dots and blanks, and a device.
TEST(WindowsFile, SameFileSeesEverySpellingOfOneFile) {
  TempDir dir;
  writeFile(dir / "in.txt", "x");
  fs::create_directory(dir / "sub");
  const std::string in = utf8Name(dir / "in.txt");
  const std::string spellings[] = {
      utf8Name(dir.path()) + "\\IN.TXT",
      utf8Name(dir.path()) + "/In.Txt",
      utf8Name(dir.path()) + "\\sub\\..\\in.txt",
      in + ".",
      in + " ",
  };
  for (const std::string& spelling : spellings) EXPECT_TRUE(platform::sameFile(in, spelling)) << spelling;
  EXPECT_FALSE(platform::sameFile(in, "NUL"));
}

TEST(WindowsFile, RemovesOnlyRegularFiles) {
  TempDir dir;
  writeFile(dir / "target", "x");
  platform::removeIfRegularFile("NUL");
  platform::removeIfRegularFile(utf8Name(dir.path()) + "\\TARGET");
  EXPECT_FALSE(fs::exists(dir / "target"));
}

TEST(WindowsProcess, ProgramPathIsTheFullPathOfTheRunningProgram) {
  const std::string path = platform::programPath();
  ASSERT_GT(path.size(), 3u);
  EXPECT_EQ(path.substr(1, 2), ":\\") << path;
  EXPECT_EQ(fs::path(path).filename(), "unit_tests.exe");
  EXPECT_TRUE(fs::exists(path));
}

TEST(WindowsProcess, CommandLineWordsAreTheWordsAfterTheProgram) {
  // The C library split the same command line for main: for ASCII words the
  // two agree.
  const std::vector<std::string> words = platform::commandLineWords(0, nullptr);
  EXPECT_EQ(words, std::vector<std::string>(__argv + 1, __argv + __argc));
}

}  // namespace
