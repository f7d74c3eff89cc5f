// What only the Windows host has of the file and process contracts (the
// rest is in file_contract_test.cpp), built with its unit tests and run
// under wine or on Windows itself.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <thread>

#include "platform/host/file.h"
#include "platform/host/interrupts.h"
#include "platform/host/interrupts_windows.h"
#include "platform/host/process.h"
#include "platform/host/windows_host.h"
#include "platform/placement/output_removal_windows.h"
#include "platform/testing/created_file.h"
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

TEST(WindowsFile, TruncateCutsOnlyARegularFile) {
  TempDir dir;
  writeFile(dir / "old", "old contents");
  bool created = false;
  for (const std::string& output : {utf8Name(dir / "old"), std::string("NUL")}) {
    platform::Result<platform::File> out = platform::openExistingOutput(output, created);
    ASSERT_TRUE(out.status.ok()) << output;
    EXPECT_TRUE(out.value.truncate().ok()) << output;
  }
  EXPECT_EQ(readFile(dir / "old"), "");
}

// The open input does not share its deletion, so these outputs open for
// writing alone: the same-file check must hold on them too.
TEST(WindowsFile, SameFileComparesTheOpenFiles) {
  TempDir dir;
  writeFile(dir / "in.txt", "keep");
  writeFile(dir / "other.txt", "x");
  ASSERT_TRUE(::CreateHardLinkW((dir / "hard").wstring().c_str(), (dir / "in.txt").wstring().c_str(), nullptr));
  platform::Result<platform::File> in = platform::openForReading(utf8Name(dir / "in.txt"));
  ASSERT_TRUE(in.status.ok());
  bool created = false;
  for (const std::string& output : {utf8Name(dir.path()) + "\\IN.TXT", utf8Name(dir / "hard")}) {
    platform::Result<platform::File> out = platform::openExistingOutput(output, created);
    ASSERT_TRUE(out.status.ok()) << output << ": " << out.status.detail();
    EXPECT_TRUE(platform::sameFile(in.value, out.value)) << output;
  }
  for (const std::string& output : {utf8Name(dir / "other.txt"), std::string("NUL")}) {
    platform::Result<platform::File> out = platform::openExistingOutput(output, created);
    ASSERT_TRUE(out.status.ok()) << output;
    EXPECT_FALSE(platform::sameFile(in.value, out.value)) << output;
  }
  EXPECT_EQ(readFile(dir / "in.txt"), "keep");
}

// An output written in place: an existing file opened for writing (made
// empty first where there is none), with a part of an output written.
platform::File writtenOutput(const std::string& output) {
  const fs::path file(std::u8string(output.begin(), output.end()));
  if (output != "NUL" && !fs::exists(file)) writeFile(file, "");
  bool created = false;
  platform::Result<platform::File> out = platform::openExistingOutput(output, created);
  EXPECT_TRUE(out.status.ok()) << output << ": " << out.status.detail();
  const unsigned char part[] = {'p', 'a', 'r', 't'};
  EXPECT_TRUE(out.value.write(part, sizeof part).ok()) << output;
  return std::move(out.value);
}

// Only the file that was written goes; where it cannot go, or other names
// keep it, it is cut, so that no part of the output passes for a result.
TEST(WindowsFile, RemoveWrittenRemovesOnlyTheFileItWrote) {
  TempDir dir;
  {
    platform::File out = writtenOutput(utf8Name(dir / "plain"));
    platform::removeWritten(out, utf8Name(dir / "plain"));
    EXPECT_FALSE(out.isOpen());
    EXPECT_FALSE(fs::exists(dir / "plain"));
  }
  {
    platform::File out = writtenOutput(utf8Name(dir / "linked"));
    ASSERT_TRUE(
        ::CreateHardLinkW((dir / "second").wstring().c_str(), (dir / "linked").wstring().c_str(), nullptr));
    platform::removeWritten(out, utf8Name(dir / "linked"));
    EXPECT_FALSE(fs::exists(dir / "linked"));
    EXPECT_EQ(readFile(dir / "second"), "");
  }
  {
    // Another program holds it without sharing its deletion: it stays, cut.
    writeFile(dir / "held", "old contents");
    const HANDLE held = ::CreateFileW((dir / "held").wstring().c_str(), GENERIC_READ,
                                      FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING, 0, nullptr);
    ASSERT_NE(held, INVALID_HANDLE_VALUE);
    platform::File out = writtenOutput(utf8Name(dir / "held"));
    platform::removeWritten(out, utf8Name(dir / "held"));
    ::CloseHandle(held);
    EXPECT_EQ(readFile(dir / "held"), "");
  }
  platform::File device = writtenOutput("NUL");
  platform::removeWritten(device, "NUL");
  EXPECT_FALSE(device.isOpen());
}

// The console control handler, called as the system calls it, on a thread
// of its own while the run's thread goes on writing. (wine hands a SIGINT to
// a program as Ctrl-C, which the whole-program tests use; Ctrl-Break and the
// console's closing it cannot deliver.) Each case runs in a child process,
// which the handler ends; the files are set up there, in a directory the
// parent made empty.
class ConsoleControl : public ::testing::Test {
 protected:
  ConsoleControl() : dir_(fs::temp_directory_path() / ("quillix-control-" + std::string(testName()))) {
    fs::remove_all(dir_);
    fs::create_directories(dir_);
  }
  ~ConsoleControl() override { fs::remove_all(dir_); }
  static const char* testName() { return ::testing::UnitTest::GetInstance()->current_test_info()->name(); }

  // Arms a guard on OUT, writes to it on this thread, and has the handler
  // called for `event` on another.
  [[noreturn]] void interruptWhileWriting(DWORD event) {
    const std::string output = utf8Name(dir_ / "OUT");
    platform::File out = writtenOutput(output);
    platform::InterruptGuard guard;
    guard.arm(out, output);
    std::thread system([event] { platform::onConsoleControl(event); });
    const unsigned char more[4096] = {};
    for (;;) static_cast<void>(out.write(more, sizeof more));
  }

  const fs::path dir_;
};

const auto kInterruptedExit = ::testing::ExitedWithCode(static_cast<int>(STATUS_CONTROL_C_EXIT));

TEST_F(ConsoleControl, EachInterruptionRemovesTheOutputAndEndsTheProcess) {
  for (const DWORD event : {DWORD{CTRL_C_EVENT}, DWORD{CTRL_BREAK_EVENT}, DWORD{CTRL_CLOSE_EVENT}}) {
    EXPECT_EXIT(interruptWhileWriting(event), kInterruptedExit, "") << "event " << event;
    EXPECT_FALSE(fs::exists(dir_ / "OUT")) << "event " << event;
  }
}

TEST_F(ConsoleControl, AnOutputThatMayNotBeDeletedIsCut) {
  writeFile(dir_ / "OUT", "old contents");
  // What another program holding the file without sharing its deletion
  // would do: the parent's handle is not inherited, so it is made in the child.
  EXPECT_EXIT(
      {
        const HANDLE held = ::CreateFileW((dir_ / "OUT").wstring().c_str(), GENERIC_READ,
                                          FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING, 0, nullptr);
        if (held == INVALID_HANDLE_VALUE) std::exit(1);
        interruptWhileWriting(CTRL_C_EVENT);
      },
      kInterruptedExit, "");
  EXPECT_EQ(readFile(dir_ / "OUT"), "");
}

TEST_F(ConsoleControl, UnarmedItEndsTheProcessAndLeavesOtherEventsAlone) {
  EXPECT_EXIT(platform::onConsoleControl(CTRL_C_EVENT), kInterruptedExit, "");
  EXPECT_FALSE(platform::onConsoleControl(CTRL_LOGOFF_EVENT));
  EXPECT_FALSE(platform::onConsoleControl(CTRL_SHUTDOWN_EVENT));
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

// wine takes names of any length in either form, so this shows only that
// the long form reaches the same file as the name as given; which names get
// it is shown by the conversion's own tests.
TEST(WindowsFile, NamesPastTheOldLimitOpenAsOthersDo) {
  TempDir dir;
  const std::string directory = std::string(130, 'd') + "\\" + std::string(130, 'e');
  fs::create_directories(dir.path() / std::string(130, 'd') / std::string(130, 'e'));
  const std::string whole = utf8Name(dir.path()) + "\\" + directory + "\\file.txt";
  ASSERT_GT(whole.size(), 260u);
  {
    platform::Result<platform::File> out = platform::createForWriting(whole);
    ASSERT_TRUE(out.status.ok()) << out.status.detail();
    const unsigned char byte = 'x';
    ASSERT_TRUE(out.value.write(&byte, 1).ok());
    ASSERT_TRUE(out.value.close().ok());
  }
  EXPECT_EQ(readFile(dir.path() / std::string(130, 'd') / std::string(130, 'e') / "file.txt"), "x");
  const std::string spellings[] = {
      utf8Name(dir.path()) + "/" + std::string(130, 'd') + "/" + std::string(130, 'e') + "/FILE.TXT",
      utf8Name(dir.path()) + "\\" + directory + "\\..\\" + std::string(130, 'e') + "\\file.txt.",
      "\\\\?\\" + whole,
  };
  for (const std::string& spelling : spellings) {
    EXPECT_TRUE(platform::sameFile(whole, spelling)) << spelling;
    EXPECT_TRUE(platform::openForReading(spelling).status.ok()) << spelling;
  }
  platform::removeIfRegularFile(whole + " ");
  EXPECT_FALSE(fs::exists(dir.path() / std::string(130, 'd') / std::string(130, 'e') / "file.txt"));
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
