// The file and process contracts on the Windows host, built with its unit
// tests and run under wine or on Windows itself.
#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <gtest/gtest.h>
#include <stdlib.h>
#include <windows.h>

#include <filesystem>
#include <thread>

#include "platform/file.h"
#include "platform/interrupts.h"
#include "platform/output_removal_windows.h"
#include "platform/process.h"
#include "tests/test_support.h"

namespace {

namespace fs = std::filesystem;
using platform::ErrorKind;
using testing_support::readFile;
using testing_support::TempDir;
using testing_support::writeFile;

// A name as the program holds it: UTF-8.
std::string name(const fs::path& path) {
  const std::u8string utf8 = path.u8string();
  return std::string(utf8.begin(), utf8.end());
}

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

TEST(WindowsFile, WritesAndReadsRawBytes) {
  TempDir dir;
  const std::string bytes = testing_support::allByteValues() + "\r\n\n\r\x1a" + "after the end-of-file mark";
  {
    platform::Result<platform::File> out = platform::createForWriting(name(dir / "raw"));
    ASSERT_TRUE(out.status.ok()) << out.status.detail();
    ASSERT_TRUE(out.value.write(reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size()).ok());
    ASSERT_TRUE(out.value.close().ok());
    EXPECT_TRUE(out.value.close().ok()) << "closing twice is harmless";
  }
  EXPECT_EQ(readFile(dir / "raw"), bytes);
  platform::Result<platform::File> in = platform::openForReading(name(dir / "raw"));
  ASSERT_TRUE(in.status.ok());
  EXPECT_EQ(readAll(in.value), bytes);
}

TEST(WindowsFile, CreatingTruncatesAnExistingFileAndKeepsItsAttributes) {
  TempDir dir;
  writeFile(dir / "old", "old contents");
  const std::wstring wide = (dir / "old").wstring();
  ASSERT_TRUE(::SetFileAttributesW(wide.c_str(), FILE_ATTRIBUTE_HIDDEN));
  platform::Result<platform::File> out = platform::createForWriting(name(dir / "old"));
  ASSERT_TRUE(out.status.ok()) << "a hidden file is replaced too: " << out.status.detail();
  ASSERT_TRUE(out.value.close().ok());
  EXPECT_EQ(readFile(dir / "old"), "");
  EXPECT_NE(::GetFileAttributesW(wide.c_str()) & FILE_ATTRIBUTE_HIDDEN, 0u);
}

TEST(WindowsFile, TruncatingCutsWhatWasWritten) {
  TempDir dir;
  platform::Result<platform::File> out = platform::createForWriting(name(dir.path() / "cut"));
  ASSERT_TRUE(out.status.ok());
  const std::string before = "written before";
  ASSERT_TRUE(out.value.write(reinterpret_cast<const unsigned char*>(before.data()), before.size()).ok());
  ASSERT_TRUE(out.value.truncate().ok());
  const unsigned char after = 'x';
  ASSERT_TRUE(out.value.write(&after, 1).ok());
  ASSERT_TRUE(out.value.close().ok());
  EXPECT_EQ(readFile(dir / "cut"), "x");
}

// The output is opened as it is, so that it can be judged before it is cut.
TEST(WindowsFile, AnOutputOpensUnchangedAndSaysWhetherItWasCreated) {
  TempDir dir;
  writeFile(dir / "old", "old contents");
  struct Case {
    const char* name;
    bool created;
    std::string bytes;
  };
  const Case cases[] = {{"old", false, "old contents"}, {"new", true, ""}};
  for (const Case& c : cases) {
    bool created = !c.created;
    platform::Result<platform::File> out = platform::openOutput(name(dir / c.name), created);
    ASSERT_TRUE(out.status.ok()) << c.name << ": " << out.status.detail();
    EXPECT_EQ(created, c.created) << c.name;
    ASSERT_TRUE(out.value.close().ok());
    EXPECT_EQ(readFile(dir / c.name), c.bytes) << c.name;
  }
  bool created = true;
  EXPECT_EQ(platform::openOutput(name(dir.path()) + "\\no\\such\\dir", created).status.kind(),
            ErrorKind::notFound);
  EXPECT_FALSE(created);
  fs::create_directory(dir / "sub");
  EXPECT_EQ(platform::openOutput(name(dir / "sub"), created).status.kind(), ErrorKind::isDirectory);
  EXPECT_EQ(readFile(dir / "old"), "old contents");
}

TEST(WindowsFile, TruncateCutsOnlyARegularFile) {
  TempDir dir;
  writeFile(dir / "old", "old contents");
  bool created = false;
  for (const std::string& output : {name(dir / "old"), std::string("NUL")}) {
    platform::Result<platform::File> out = platform::openOutput(output, created);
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
  platform::Result<platform::File> in = platform::openForReading(name(dir / "in.txt"));
  ASSERT_TRUE(in.status.ok());
  bool created = false;
  for (const std::string& output : {name(dir.path()) + "\\IN.TXT", name(dir / "hard")}) {
    platform::Result<platform::File> out = platform::openOutput(output, created);
    ASSERT_TRUE(out.status.ok()) << output << ": " << out.status.detail();
    EXPECT_TRUE(platform::sameFile(in.value, out.value)) << output;
  }
  for (const std::string& output : {name(dir / "other.txt"), std::string("NUL")}) {
    platform::Result<platform::File> out = platform::openOutput(output, created);
    ASSERT_TRUE(out.status.ok()) << output;
    EXPECT_FALSE(platform::sameFile(in.value, out.value)) << output;
  }
  EXPECT_EQ(readFile(dir / "in.txt"), "keep");
}

platform::File writtenOutput(const std::string& output) {
  bool created = false;
  platform::Result<platform::File> out = platform::openOutput(output, created);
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
    platform::File out = writtenOutput(name(dir / "plain"));
    platform::removeWritten(out, name(dir / "plain"));
    EXPECT_FALSE(out.isOpen());
    EXPECT_FALSE(fs::exists(dir / "plain"));
  }
  {
    platform::File out = writtenOutput(name(dir / "linked"));
    ASSERT_TRUE(
        ::CreateHardLinkW((dir / "second").wstring().c_str(), (dir / "linked").wstring().c_str(), nullptr));
    platform::removeWritten(out, name(dir / "linked"));
    EXPECT_FALSE(fs::exists(dir / "linked"));
    EXPECT_EQ(readFile(dir / "second"), "");
  }
  {
    // Another program holds it without sharing its deletion: it stays, cut.
    writeFile(dir / "held", "old contents");
    const HANDLE held = ::CreateFileW((dir / "held").wstring().c_str(), GENERIC_READ,
                                      FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING, 0, nullptr);
    ASSERT_NE(held, INVALID_HANDLE_VALUE);
    platform::File out = writtenOutput(name(dir / "held"));
    platform::removeWritten(out, name(dir / "held"));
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
    const std::string output = name(dir_ / "OUT");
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

// A read-only file is not among them: wine stands for that attribute by the
// Linux permissions, which do not hold for root, who runs the tests in CI.
// Refused access has its case in the next test.
TEST(WindowsFile, OpenFailuresHaveTheirKinds) {
  TempDir dir;
  fs::create_directory(dir / "sub");
  struct Case {
    const char* what;
    ErrorKind kind;
    ErrorKind expected;
  };
  const Case cases[] = {
      {"a missing file", platform::openForReading(name(dir / "missing")).status.kind(), ErrorKind::notFound},
      {"a directory read", platform::openForReading(name(dir / "sub")).status.kind(), ErrorKind::isDirectory},
      {"a directory written", platform::createForWriting(name(dir / "sub")).status.kind(), ErrorKind::isDirectory},
      {"a missing directory", platform::createForWriting(name(dir.path()) + "\\no\\such\\dir").status.kind(),
       ErrorKind::notFound},
      {"a wildcard in the name", platform::createForWriting(name(dir.path()) + "\\OUT?.TXT").status.kind(),
       ErrorKind::openFailed},
  };
  for (const Case& c : cases) EXPECT_EQ(c.kind, c.expected) << c.what;
  EXPECT_FALSE(fs::exists(dir / "no"));
}

TEST(WindowsFile, AFileHeldWithoutSharingIsRefused) {
  TempDir dir;
  writeFile(dir / "held", "x");
  const HANDLE held = ::CreateFileW((dir / "held").wstring().c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING,
                                    FILE_ATTRIBUTE_NORMAL, nullptr);
  ASSERT_NE(held, INVALID_HANDLE_VALUE);
  EXPECT_EQ(platform::openForReading(name(dir / "held")).status.kind(), ErrorKind::accessDenied);
  EXPECT_EQ(platform::createForWriting(name(dir / "held")).status.kind(), ErrorKind::accessDenied);
  ::CloseHandle(held);
  EXPECT_EQ(readFile(dir / "held"), "x");
  EXPECT_TRUE(platform::openForReading(name(dir / "held")).status.ok());
}

TEST(WindowsFile, AnOpenInputCanStillBeReadByOthers) {
  TempDir dir;
  writeFile(dir / "in", "shared");
  platform::Result<platform::File> in = platform::openForReading(name(dir / "in"));
  ASSERT_TRUE(in.status.ok());
  EXPECT_EQ(readFile(dir / "in"), "shared");
}

TEST(WindowsFile, NamesInAnyScriptReachTheHostAsUtf16) {
  TempDir dir;
  const std::wstring wide = L"caf\u00e9 \u65e5\u672c \U0001F600.txt";
  const fs::path path = dir.path() / wide;
  {
    platform::Result<platform::File> out = platform::createForWriting(name(path));
    ASSERT_TRUE(out.status.ok()) << out.status.detail();
    const unsigned char byte = 'x';
    ASSERT_TRUE(out.value.write(&byte, 1).ok());
  }
  ASSERT_TRUE(fs::exists(path));
  EXPECT_EQ(fs::directory_iterator(dir.path())->path().filename().wstring(), wide);
  EXPECT_TRUE(platform::openForReading(name(path)).status.ok());
  EXPECT_TRUE(platform::sameFile(name(path), name(dir.path()) + "\\" + name(wide)));
}

// wine takes names of any length in either form, so this shows only that
// the long form reaches the same file as the name as given; which names get
// it is shown by the conversion's own tests.
TEST(WindowsFile, NamesPastTheOldLimitOpenAsOthersDo) {
  TempDir dir;
  const std::string directory = std::string(130, 'd') + "\\" + std::string(130, 'e');
  fs::create_directories(dir.path() / std::string(130, 'd') / std::string(130, 'e'));
  const std::string whole = name(dir.path()) + "\\" + directory + "\\file.txt";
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
      name(dir.path()) + "/" + std::string(130, 'd') + "/" + std::string(130, 'e') + "/FILE.TXT",
      name(dir.path()) + "\\" + directory + "\\..\\" + std::string(130, 'e') + "\\file.txt.",
      "\\\\?\\" + whole,
  };
  for (const std::string& spelling : spellings) {
    EXPECT_TRUE(platform::sameFile(whole, spelling)) << spelling;
    EXPECT_TRUE(platform::openForReading(spelling).status.ok()) << spelling;
  }
  platform::removeIfRegularFile(whole + " ");
  EXPECT_FALSE(fs::exists(dir.path() / std::string(130, 'd') / std::string(130, 'e') / "file.txt"));
}

TEST(WindowsFile, SameFileSeesEverySpellingOfOneFile) {
  TempDir dir;
  writeFile(dir / "in.txt", "x");
  writeFile(dir / "other.txt", "x");
  fs::create_directory(dir / "sub");
  ASSERT_TRUE(::CreateHardLinkW((dir / "hard").wstring().c_str(), (dir / "in.txt").wstring().c_str(), nullptr));
  const std::string in = name(dir / "in.txt");
  const std::string spellings[] = {
      in,
      name(dir.path()) + "\\IN.TXT",
      name(dir.path()) + "/In.Txt",
      name(dir.path()) + "\\sub\\..\\in.txt",
      in + ".",
      in + " ",
      name(dir / "hard"),
  };
  for (const std::string& spelling : spellings) EXPECT_TRUE(platform::sameFile(in, spelling)) << spelling;
  EXPECT_FALSE(platform::sameFile(in, name(dir / "other.txt")));
  EXPECT_FALSE(platform::sameFile(in, name(dir / "missing")));
  EXPECT_FALSE(platform::sameFile(name(dir / "missing"), name(dir / "missing")));
  EXPECT_FALSE(platform::sameFile(in, "NUL"));
}

TEST(WindowsFile, RemovesOnlyRegularFiles) {
  TempDir dir;
  writeFile(dir / "target", "x");
  fs::create_directory(dir / "sub");
  platform::removeIfRegularFile(name(dir / "sub"));
  platform::removeIfRegularFile("NUL");
  platform::removeIfRegularFile(name(dir / "missing"));
  EXPECT_TRUE(fs::is_directory(dir / "sub"));
  platform::removeIfRegularFile(name(dir.path()) + "\\TARGET");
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
