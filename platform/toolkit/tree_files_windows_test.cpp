// The files of a conversion of many files on the Windows host: held
// directories, the walk, inputs checked against it and outputs placed only
// over the file that was checked. Built with the Windows unit tests and run
// under wine or on Windows itself. (wine makes no reparse points, so the
// refusal of links is shown only on Windows.)
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "platform/host/windows_host.h"
#include "platform/toolkit/tree_files.h"
#include "tests/test_support.h"

namespace {

using namespace testing_support;
namespace fs = std::filesystem;
using platform::ErrorKind;
using platform::FileIdentity;
using platform::HeldDirectory;

FileIdentity identityOf(const fs::path& path) {
  FileIdentity identity;
  EXPECT_TRUE(platform::examinePath(utf8Name(path), &identity).status.ok()) << path;
  return identity;
}

HeldDirectory held(const fs::path& path) {
  platform::Result<HeldDirectory> opened = HeldDirectory::open(utf8Name(path));
  EXPECT_TRUE(opened.status.ok()) << path << ": " << opened.status.detail();
  return std::move(opened.value);
}

// The names in `directory` that a run in progress would have left.
std::vector<std::string> temporaryFiles(const fs::path& directory) {
  std::vector<std::string> left;
  for (const fs::directory_entry& entry : fs::directory_iterator(directory)) {
    const std::string name = utf8Name(entry.path().filename());
    if (name.rfind(".quillix-", 0) == 0) left.push_back(name);
  }
  return left;
}

TEST(WindowsTreeFiles, BelowAHeldDirectoryOnlyItsOwnDirectoriesAreReached) {
  TempDir dir;
  fs::create_directories(dir / "a" / "b");
  writeFile(dir / "file.txt", "x");
  const HeldDirectory root = held(dir.path());
  struct Case {
    std::string relative;
    bool make;
    ErrorKind kind;  // none where it is reached
    std::string detail;
  };
  const Case cases[] = {
      {"a/b", false, ErrorKind::none, ""},
      {"a\\b", false, ErrorKind::none, ""},
      {"", false, ErrorKind::none, ""},
      {"made/on/the way", true, ErrorKind::none, ""},
      {"a/missing/c", false, ErrorKind::notFound, ""},
      {"a/../a", false, ErrorKind::changed, "leads out of the tree"},
      {"file.txt/c", true, ErrorKind::openFailed, "not a directory"},
  };
  for (const Case& c : cases) {
    platform::Result<HeldDirectory> below = root.below(c.relative, c.make);
    EXPECT_EQ(below.status.kind(), c.kind) << c.relative << ": " << below.status.detail();
    if (!c.detail.empty()) {
      EXPECT_EQ(below.status.detail(), c.detail) << c.relative;
    }
    if (c.kind != ErrorKind::none) continue;
    // What is reached is the directory of that name: a file put there is
    // seen through it.
    std::string native = c.relative;
    std::replace(native.begin(), native.end(), '/', '\\');
    const fs::path marker = (native.empty() ? dir.path() : dir.path() / native) / "marker";
    writeFile(marker, "");
    const platform::Result<FileIdentity> seen = below.value.identityBelow("marker");
    EXPECT_TRUE(seen.status.ok()) << c.relative << ": " << seen.status.detail();
    EXPECT_EQ(seen.value, identityOf(marker)) << c.relative;
    fs::remove(marker);
  }
  EXPECT_FALSE(fs::exists(dir / "a" / "missing"));

  // Held, a directory is neither renamed nor removed by anyone; let go, it is.
  platform::Result<HeldDirectory> b = root.below("a/b", false);
  ASSERT_TRUE(b.status.ok());
  EXPECT_FALSE(::MoveFileW((dir / "a" / "b").wstring().c_str(), (dir / "a" / "moved").wstring().c_str()));
  EXPECT_FALSE(::RemoveDirectoryW((dir / "a" / "b").wstring().c_str()));
  b.value = HeldDirectory();
  EXPECT_TRUE(::MoveFileW((dir / "a" / "b").wstring().c_str(), (dir / "a" / "moved").wstring().c_str()));

  // Opened again by its path, a directory must still be the one it was.
  const FileIdentity moved = identityOf(dir / "a" / "moved");
  EXPECT_TRUE(HeldDirectory::open(utf8Name(dir / "a" / "moved"), &moved).status.ok());
  EXPECT_EQ(HeldDirectory::open(utf8Name(dir / "a"), &moved).status.kind(), ErrorKind::changed);
  EXPECT_EQ(HeldDirectory::open(utf8Name(dir / "file.txt")).status.detail(), "not a directory");
}

// Each file's identity comes from the walk itself; the inputs opened later
// are checked against it.
TEST(WindowsTreeFiles, TheWalkGivesWhatTheInputsAreCheckedAgainst) {
  TempDir dir;
  fs::create_directories(dir / "sub");
  writeFile(dir / "b.txt", "bb");
  writeFile(dir / "Z.txt", "z");
  writeFile(dir / "sub" / "c.txt", "ccc");
  writeFile(dir / ".quillix-A1b2C3d4E5", "another run's");
  writeFile(dir / ".quillix-short", "no temporary name");
  const HeldDirectory root = held(dir.path());
  std::vector<platform::WalkedEntry> walked;
  platform::walkTree(root, "top", true,
                     [&](platform::WalkedEntry&& entry) { walked.push_back(std::move(entry)); });
  const std::vector<std::string> expected = {".quillix-short", "Z.txt", "b.txt", "sub/c.txt"};
  ASSERT_EQ(walked.size(), expected.size());
  for (std::size_t i = 0; i < walked.size(); ++i) {
    const platform::WalkedEntry& entry = walked[i];
    EXPECT_EQ(entry.relative, expected[i]);
    EXPECT_EQ(entry.path, "top/" + expected[i]);
    EXPECT_TRUE(entry.status.ok()) << entry.relative << ": " << entry.status.detail();
    EXPECT_EQ(entry.kind, platform::PathKind::file) << entry.relative;
    std::string native = entry.relative;
    std::replace(native.begin(), native.end(), '/', '\\');
    EXPECT_EQ(entry.size, fs::file_size(dir.path() / native)) << entry.relative;
    EXPECT_NE(entry.identity, FileIdentity{}) << entry.relative << ": wine's files and NTFS's have ids";
    EXPECT_EQ(entry.identity, identityOf(dir.path() / native)) << entry.relative;
  }

  const platform::WalkedEntry& b = walked[2];
  const FileIdentity unknown;
  struct Case {
    std::string name;
    const FileIdentity* expected;
    ErrorKind kind;
  };
  const Case cases[] = {
      {"b.txt", &b.identity, ErrorKind::none},  {"B.TXT", &b.identity, ErrorKind::none},
      {"b.txt", &unknown, ErrorKind::none},     {"Z.txt", &b.identity, ErrorKind::changed},
      {"sub", nullptr, ErrorKind::isDirectory}, {"none.txt", nullptr, ErrorKind::notFound},
  };
  for (const Case& c : cases) {
    platform::Result<platform::TreeInput> input = platform::TreeInput::open(root, c.name, c.expected);
    EXPECT_EQ(input.status.kind(), c.kind) << c.name << ": " << input.status.detail();
    if (c.kind == ErrorKind::none) {
      EXPECT_EQ(input.value.size(), 2u) << c.name;
    }
  }

  // Written while it is converted: a longer file, or one of the same size
  // with another time of its last write.
  for (const bool sameSize : {false, true}) {
    writeFile(dir / "b.txt", "bb");
    platform::Result<platform::TreeInput> input = platform::TreeInput::open(root, "b.txt", nullptr);
    ASSERT_TRUE(input.status.ok());
    EXPECT_TRUE(input.value.checkUnchanged().ok());
    const HANDLE other = ::CreateFileW((dir / "b.txt").wstring().c_str(), GENERIC_WRITE,
                                       FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                       OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    ASSERT_NE(other, INVALID_HANDLE_VALUE);
    if (sameSize) {
      const FILETIME past{0x12345678u, 0x01C00000u};
      EXPECT_TRUE(::SetFileTime(other, nullptr, nullptr, &past));
    } else {
      EXPECT_TRUE(::SetFilePointer(other, 0, nullptr, FILE_END) != INVALID_SET_FILE_POINTER);
      DWORD put = 0;
      EXPECT_TRUE(::WriteFile(other, "b", 1, &put, nullptr));
    }
    ::CloseHandle(other);
    const platform::Status unchanged = input.value.checkUnchanged();
    EXPECT_EQ(unchanged.kind(), ErrorKind::changed) << (sameSize ? "same size" : "longer");
    EXPECT_EQ(unchanged.detail(), "changed while it was converted");
  }
}

// One output at a time through the steps of a run: what is at the output's
// name when it is placed, and what is there after.
TEST(WindowsTreeFiles, AnOutputIsPlacedOnlyOverTheFileThatWasChecked) {
  enum class Meanwhile { nothing, nameReplaced, runEnding };
  struct Case {
    const char* what;
    bool inPlace;
    const char* existing;  // at the output's name before, or null
    bool existingIsInput;
    Meanwhile meanwhile;
    ErrorKind kind;
    const char* after;  // at the name after, or null
  };
  const Case cases[] = {
      {"in place", true, nullptr, false, Meanwhile::nothing, ErrorKind::none, "new"},
      {"in place, the name replaced", true, nullptr, false, Meanwhile::nameReplaced, ErrorKind::changed,
       "someone else's"},
      {"in place, the run ending", true, nullptr, false, Meanwhile::runEnding, ErrorKind::writeFailed, "old"},
      {"a new output", false, nullptr, false, Meanwhile::nothing, ErrorKind::none, "new"},
      {"over an existing output", false, "existing", false, Meanwhile::nothing, ErrorKind::none, "new"},
      {"over another input", false, "existing", true, Meanwhile::nothing, ErrorKind::sameFile, "existing"},
      {"a new output, the run ending", false, nullptr, false, Meanwhile::runEnding, ErrorKind::writeFailed,
       nullptr},
  };
  for (const Case& c : cases) {
    TempDir dir;
    fs::create_directories(dir / "out");
    writeFile(dir / "in.txt", "old");
    const fs::path named = c.inPlace ? dir / "in.txt" : dir / "out" / "in.txt";
    if (c.existing != nullptr) writeFile(named, c.existing);
    const DWORD hidden = FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_ARCHIVE;
    const bool replacing = c.inPlace || c.existing != nullptr;
    if (replacing) {
      ASSERT_TRUE(::SetFileAttributesW(named.wstring().c_str(), hidden)) << c.what;
    }
    const HeldDirectory directory = held(named.parent_path());
    const HeldDirectory inputs = held(dir.path());
    platform::Result<platform::TreeInput> input = platform::TreeInput::open(inputs, "in.txt", nullptr);
    ASSERT_TRUE(input.status.ok()) << c.what;
    platform::FileIdentities others;
    if (c.existingIsInput) others.insert(identityOf(named));

    platform::TemporaryFiles temporaries(1);
    std::vector<std::string> notKept;
    platform::Result<platform::AsideOutput> output =
        platform::AsideOutput::begin(directory, "in.txt", input.value, c.inPlace, temporaries, 0, notKept);
    ASSERT_TRUE(output.status.ok()) << c.what << ": " << output.status.detail();
    const std::string bytes = "new";
    ASSERT_TRUE(output.value.write(reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size()).ok());
    if (c.meanwhile == Meanwhile::nameReplaced) {
      ASSERT_TRUE(::MoveFileW(named.wstring().c_str(), (dir / "aside").wstring().c_str())) << c.what;
      writeFile(named, "someone else's");
    }
    if (c.meanwhile == Meanwhile::runEnding) temporaries.removeAll();
    const platform::Status placed = output.value.place(input.value, false, others);
    EXPECT_EQ(placed.kind(), c.kind) << c.what << ": " << placed.detail();

    // Nothing left of the output but what was placed, at once.
    EXPECT_TRUE(temporaryFiles(named.parent_path()).empty()) << c.what;
    if (c.after == nullptr) {
      EXPECT_FALSE(fs::exists(named)) << c.what;
      continue;
    }
    EXPECT_EQ(readFile(named), c.after) << c.what;
    // A file replaced keeps its attributes.
    if (placed.ok() && replacing) {
      EXPECT_EQ(::GetFileAttributesW(named.wstring().c_str()) & hidden, hidden) << c.what;
    }
  }
}

}  // namespace
