// What only POSIX hosts have of the file contract: devices that refuse
// writes and reads, symbolic links, descriptor names, and removal by name. The rest is in file_contract_test.cpp.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>

#include "platform/host/file.h"
#include "platform/host/native_handle.h"
#include "platform/placement/output_file.h"
#include "platform/testing/created_file.h"
#include "tests/test_support.h"

namespace {

using namespace testing_support;
namespace fs = std::filesystem;
using platform::ErrorKind;

// A descriptor of the test's own, closed however the test ends.
struct Descriptor {
  explicit Descriptor(int opened) : fd(opened) {}
  ~Descriptor() {
    if (fd >= 0) ::close(fd);
  }
  Descriptor(const Descriptor&) = delete;
  Descriptor& operator=(const Descriptor&) = delete;
  Descriptor(Descriptor&&) = delete;
  Descriptor& operator=(Descriptor&&) = delete;
  int fd;
};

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

// A link is followed to its final target, which the result replaces there,
// in the target's own directory; the links stay links.
TEST(PosixFile, AnOutputThroughLinksReplacesTheirFinalTarget) {
  TempDir dir;
  fs::create_directory(dir / "elsewhere");
  writeFile(dir / "elsewhere" / "target", "old");
  fs::create_symlink("elsewhere/target", dir / "first");
  fs::create_symlink(dir / "first", dir / "second");
  fs::create_symlink("made-through-link", dir / "elsewhere" / "dangling");
  for (const auto& [name, target] :
       {std::pair{"second", "elsewhere/target"}, {"elsewhere/dangling", "elsewhere/made-through-link"}}) {
    platform::Result<platform::OutputFile> out = platform::beginOutputNamed((dir / name).string(), nullptr);
    ASSERT_TRUE(out.status.ok()) << name << ": " << out.status.detail();
    EXPECT_EQ(fs::path(out.value.writtenName).parent_path(), dir / "elsewhere") << name;
    const unsigned char bytes[] = {'n', 'e', 'w'};
    ASSERT_TRUE(out.value.file.write(bytes, sizeof bytes).ok());
    ASSERT_TRUE(platform::placeOutput(out.value, nullptr).ok());
    EXPECT_EQ(readFile(dir / target), "new") << name;
  }
  EXPECT_TRUE(fs::is_symlink(dir / "first"));
  EXPECT_TRUE(fs::is_symlink(dir / "second"));
  EXPECT_TRUE(fs::is_symlink(dir / "elsewhere" / "dangling"));
}

// A new output takes the input's permission bits, owner read and write
// added, less the umask; a replaced one keeps its own mode.
TEST(PosixFile, AnOutputsModeComesFromTheInputOrTheFileItReplaces) {
  TempDir dir;
  const mode_t umask = ::umask(022);
  struct Case {
    fs::perms input;
    bool existed;
    fs::perms old;
    fs::perms expected;
  };
  const Case cases[] = {
      {fs::perms(0600), false, fs::perms(0), fs::perms(0600)},
      {fs::perms(0444), false, fs::perms(0), fs::perms(0644)},
      {fs::perms(0777), false, fs::perms(0), fs::perms(0755)},
      {fs::perms(04755), false, fs::perms(0), fs::perms(0755)},
      {fs::perms(0600), true, fs::perms(0640), fs::perms(0640)},
      {fs::perms(0644), true, fs::perms(0602), fs::perms(0602)},
  };
  for (const Case& c : cases) {
    writeFile(dir / "in", "x");
    fs::permissions(dir / "in", c.input);
    fs::remove(dir / "out");
    if (c.existed) {
      writeFile(dir / "out", "old");
      fs::permissions(dir / "out", c.old);
    }
    platform::Result<platform::File> in = platform::openForReading((dir / "in").string());
    ASSERT_TRUE(in.status.ok());
    platform::Result<platform::OutputFile> out = platform::beginOutputNamed((dir / "out").string(), &in.value);
    ASSERT_TRUE(out.status.ok()) << out.status.detail();
    ASSERT_TRUE(platform::placeOutput(out.value, nullptr).ok());
    EXPECT_EQ(fs::status(dir / "out").permissions(), c.expected)
        << std::oct << static_cast<int>(c.input) << (c.existed ? " over " : " new ") << static_cast<int>(c.old);
  }
  ::umask(umask);
}

// A name that reaches a file without being its path, such as a descriptor
// of a file already removed, cannot be renamed over: the file is written
// where it is, and no other file is made.
TEST(PosixFile, AFileReachedOnlyThroughADescriptorIsWrittenInPlace) {
  TempDir dir;
  writeFile(dir / "out", "old");
  const Descriptor held(::open((dir / "out").c_str(), O_RDONLY | O_CLOEXEC));
  ASSERT_GE(held.fd, 0);
  fs::remove(dir / "out");
  platform::Result<platform::OutputFile> out =
      platform::beginOutputNamed("/dev/fd/" + std::to_string(held.fd), nullptr);
  ASSERT_TRUE(out.status.ok()) << out.status.detail();
  EXPECT_TRUE(out.value.inPlace);
  const unsigned char bytes[] = {'n', 'e', 'w'};
  ASSERT_TRUE(out.value.file.write(bytes, sizeof bytes).ok());
  ASSERT_TRUE(platform::placeOutput(out.value, nullptr).ok());
  char back[8] = {};
  EXPECT_EQ(::pread(held.fd, back, sizeof back, 0), 3);
  EXPECT_EQ(std::string(back), "new");
  EXPECT_TRUE(fs::is_empty(dir.path()));
}

TEST(PosixFile, DevicesAndPipesAreWrittenInPlace) {
  TempDir dir;
  ASSERT_EQ(::mkfifo((dir / "fifo").c_str(), 0600), 0);
  const Descriptor reader(::open((dir / "fifo").c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC));
  ASSERT_GE(reader.fd, 0);
  for (const std::string& name : {std::string("/dev/null"), (dir / "fifo").string()}) {
    platform::Result<platform::OutputFile> out = platform::beginOutputNamed(name, nullptr);
    ASSERT_TRUE(out.status.ok()) << name << ": " << out.status.detail();
    EXPECT_TRUE(out.value.inPlace) << name;
    EXPECT_EQ(out.value.writtenName, name);
    ASSERT_TRUE(platform::placeOutput(out.value, nullptr).ok()) << name;
  }
  EXPECT_TRUE(fs::is_fifo(dir / "fifo"));
  EXPECT_EQ(std::distance(fs::directory_iterator(dir.path()), fs::directory_iterator()), 1);
}

TEST(PosixFile, TruncateCutsOnlyARegularFile) {
  TempDir dir;
  writeFile(dir / "old", "old contents");
  bool created = false;
  for (const std::string& name : {(dir / "old").string(), std::string("/dev/null")}) {
    platform::Result<platform::File> out = platform::openExistingOutput(name, created);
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
      platform::openExistingOutput("/dev/fd/" + std::to_string(platform::nativeHandle(in.value)), created);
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
    if (!fs::exists(dir / name)) writeFile(dir / name, "");
    platform::Result<platform::File> out = platform::openExistingOutput((dir / name).string(), created);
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
  platform::Result<platform::File> device = platform::openExistingOutput("/dev/null", created);
  ASSERT_TRUE(device.status.ok());
  platform::removeWritten(device.value, "/dev/null");
  EXPECT_TRUE(fs::exists("/dev/null"));
}

}  // namespace
