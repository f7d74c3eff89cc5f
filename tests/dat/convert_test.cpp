// quillix-dat convert on a mixed tree as real trees are: text of a one-byte
// character set beside UTF-8 text, ASCII and binary files, hidden files,
// names with blanks, a link, a FIFO and another run's temporary file. The
// skips that keep UTF-8 text from being encoded twice, the copies that
// make the new tree complete, and the dry run that reports what the run
// does without writing anything. And a PATH spelled as the switch that is
// no file, which was meant as the switch.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "settings/settings_writer.h"
#include "tests/dat/dat_fixture.h"

namespace {

namespace fs = std::filesystem;
using testing_support::Dat;
using testing_support::Files;
using testing_support::RunOutput;
using testing_support::settingsFile;

// CP437 to UTF-8 for the bytes the tree's texts hold, with the CRs
// dropped. It changes every byte from 80 on that the UTF-8 files hold too
// (C3 is ├ in CP437), so that a run over them would encode them twice.
const std::map<unsigned char, std::string> kTable = {
    {0x81, "\xC3\xBC"},     {0x82, "\xC3\xA9"},     {0xE1, "\xC3\x9F"},
    {0xC9, "\xE2\x95\x94"}, {0xCD, "\xE2\x95\x90"}, {0xBB, "\xE2\x95\x97"},
    {0xC3, "\xE2\x94\x9C"}, {0xBC, "\xE2\x95\x9D"}, {0x9F, "\xC6\x92"},
    {0xA9, "\xE2\x8C\x90"}, {0xE2, "\xCE\x93"},     {0x95, "\xC3\xB2"},
    {0x94, "\xC3\xB6"},     {0x90, "\xC3\x89"},     {'\r', ""},
};

std::string converted(const std::string& bytes) {
  std::string out;
  for (const char c : bytes) {
    const auto found = kTable.find(static_cast<unsigned char>(c));
    out += found == kTable.end() ? std::string(1, c) : found->second;
  }
  return out;
}

constexpr std::size_t kBig = std::size_t{3} * 1024 * 1024;  // past the first block read

// The tree's regular files, by their names below old/, with their bytes;
// and whether a run with --skip-binary --skip-utf8 converts each.
struct TreeFile {
  std::string name;
  std::string bytes;
  bool convertedByRun;
};

std::vector<TreeFile> treeFiles() {
  return {
      {"letter one.txt",
       "Gr\x81\xE1"
       "e\r\nDOS \xC9\xCD\xBB\r\n",
       true},
      {"sub dir/.hidden", "\x82t\x82\r\n", true},
      {"ascii.txt", "plain\r\n", true},  // line ends converted
      // UTF-8 as a whole, CR LF and all: left as it is.
      {"utf8 note.txt",
       "Gr\xC3\xBC\xC3\x9F"
       "e\r\n",
       false},
      {"sub dir/.utf8-hidden", "\xE2\x95\x94\xE2\x95\x90\n", false},
      // Told by the whole file, not by its start: ASCII up to a character
      // of two bytes at the end, and UTF-8 up to a CP437 byte at the end.
      {"big utf8.txt", std::string(kBig, 'a') + "\xC3\xA9", false},
      {"big mixed.txt", "\xC3\xA9" + std::string(kBig, 'a') + "\x81\r\n", true},
      {"pic.png", std::string("\x89PNG\r\n\x1a\n\0\0\0\rIHDR\xC3", 17), false},
      // A NUL past the first 64 KiB: not binary; ASCII, which the table
      // leaves as it is.
      {"late nul.bin", std::string(70000, 'x') + std::string(1, '\0'), true},
  };
}

class DatConvert : public Dat {
 protected:
  // Every name under the working directory with what it is: a regular
  // file's bytes and mode, a link's target; a FIFO is never opened.
  Files state() const {
    Files found;
    for (const fs::directory_entry& entry : fs::recursive_directory_iterator(dir_.path())) {
      const std::string name = entry.path().lexically_relative(dir_.path()).generic_string();
      const fs::file_status status = entry.symlink_status();
      if (fs::is_symlink(status)) {
        found[name] = "-> " + fs::read_symlink(entry.path()).string();
      } else if (fs::is_regular_file(status)) {
        found[name] = std::to_string(static_cast<unsigned>(status.permissions())) + " " +
                      testing_support::readFile(entry.path());
      } else {
        found[name] = fs::is_directory(status) ? "<dir>" : "<special>";
      }
    }
    return found;
  }

  void putTree() {
    fs::remove_all(path("old"));
    fs::remove_all(path("new"));
    fs::create_directories(path("old/sub dir"));
    for (const TreeFile& file : treeFiles()) put("old/" + file.name, file.bytes);
    ASSERT_EQ(::chmod(path("old/pic.png").c_str(), 0640), 0);
    fs::create_symlink("ascii.txt", path("old/link"));
    ASSERT_EQ(::mkfifo(path("old/fifo").c_str(), 0600), 0);
    put("old/.quillix-a1b2c3d4e5", "another run's");
    put("quillix1.dat", settingsFile(entries()));
  }

  static std::vector<settings::EntryToWrite> entries() {
    std::vector<settings::EntryToWrite> list;
    list.reserve(kTable.size());
    for (const auto& [byte, replacement] : kTable) list.push_back({byte, replacement});
    return list;
  }
};

TEST_F(DatConvert, AMixedTreeComesOutCompleteWithItsUtf8FilesAsTheyWere) {
  if (testing_support::windowsProgram()) GTEST_SKIP() << "makes a FIFO and a link";
  putTree();
  ASSERT_EQ(::utimensat(AT_FDCWD, path("old/pic.png").c_str(),
                        std::array<timespec, 2>{timespec{1000000000, 0}, timespec{1000000000, 0}}.data(), 0),
            0);
  const RunOutput output = dat(
      {"convert", "/1", "--skip-binary", "--skip-utf8", "--copy-skipped", "--keep-times", "--into", "new", "old"});
  EXPECT_EQ(output.status, 0) << output.standardError;
  EXPECT_EQ(output.standardError,
            "old/big utf8.txt: skipped: already UTF-8\n"
            "old/fifo: skipped: not a regular file\n"
            "old/link: skipped: symbolic link\n"
            "old/pic.png: skipped: looks binary: NUL at offset 8\n"
            "old/sub dir/.utf8-hidden: skipped: already UTF-8\n"
            "old/utf8 note.txt: skipped: already UTF-8\n");
  EXPECT_EQ(output.standardOutput, "11 files: 4 converted, 1 unchanged, 6 skipped, 0 failed\n");

  // Every regular file has its output: converted, or the file as it was.
  Files expected;
  expected["sub dir"] = "<dir>";
  for (const TreeFile& file : treeFiles()) {
    expected[file.name] = file.convertedByRun ? converted(file.bytes) : file.bytes;
  }
  const Files made = testing_support::filesIn(path("new"));
  EXPECT_EQ(made.size(), expected.size());
  for (const auto& [name, bytes] : expected) {
    const auto found = made.find(name);
    ASSERT_NE(found, made.end()) << name << " is missing";
    EXPECT_TRUE(found->second == bytes) << name << " differs";
  }
  // A copy is an output as the others are: the input's mode, its times kept.
  struct stat copy {};
  ASSERT_EQ(::stat(path("new/pic.png").c_str(), &copy), 0);
  const mode_t mask = ::umask(0);
  ::umask(mask);
  EXPECT_EQ(copy.st_mode & 0777, 0640 & ~mask);
  EXPECT_EQ(copy.st_mtim.tv_sec, 1000000000);
  EXPECT_TRUE(fs::exists(path("old/.quillix-a1b2c3d4e5")));

  // The report's objects name each copy as its output.
  putTree();
  const RunOutput json =
      dat({"convert", "/1", "--skip-binary", "--skip-utf8", "--copy-skipped", "--json", "--into", "new", "old"});
  EXPECT_EQ(json.status, 0) << json.standardError;
  EXPECT_NE(json.standardOutput.find(
                R"({"file":"old/pic.png","output":"new/pic.png","result":"skipped","copied":true,"bytes_in":17,)"
                R"("bytes_out":17,"error":"looks binary: NUL at offset 8"})"),
            std::string::npos)
      << json.standardOutput;
  EXPECT_NE(
      json.standardOutput.find(R"({"file":"old/link","output":null,"result":"skipped","bytes_in":0,"bytes_out":0,)"
                               R"("error":"symbolic link"})"),
      std::string::npos)
      << json.standardOutput;

  // Without --skip-utf8 the same run encodes the UTF-8 files twice: what the
  // option is for.
  putTree();
  ASSERT_EQ(dat({"convert", "/1", "--into", "new", "old"}).status, 0);
  EXPECT_EQ(testing_support::readFile(path("new/utf8 note.txt")), converted("Gr\xC3\xBC\xC3\x9F"
                                                                            "e\r\n"));
}

// The dry run walks, selects and reports as the run does, on the same
// streams and with the same status, and leaves every file as it was.
TEST_F(DatConvert, ADryRunReportsWhatTheRunDoesAndWritesNothing) {
  if (testing_support::windowsProgram()) GTEST_SKIP() << "makes a FIFO and a link";
  struct Case {
    const char* what;
    std::vector<std::string> words;
    bool hardLink;  // old/ascii.txt gets a second name first
    bool writes;    // the run writes something
  };
  const Case cases[] = {
      {"a new tree, copies, JSON",
       {"--skip-binary", "--skip-utf8", "--copy-skipped", "--json", "--into", "new", "old"},
       false,
       true},
      {"a new tree, text",
       {"--skip-binary", "--skip-utf8", "--copy-skipped", "--into", "new", "old"},
       false,
       true},
      {"no skips, JSON", {"--json", "--into", "new", "old"}, false, true},
      // In place: the file of two names fails, its second name is the same
      // file met again.
      {"in place, JSON", {"--skip-binary", "--skip-utf8", "--json", "--in-place", "old"}, true, true},
      {"in place, text", {"--skip-utf8", "--in-place", "old"}, true, true},
      // Listed: a directory fails, a missing name fails, a file converts.
      {"listed", {"--json", "--into", "new", "--files-from", "list"}, false, true},
      // Refused before anything is written.
      {"over its input", {"--into", ".", "x.txt"}, false, false},
  };
  for (const Case& c : cases) {
    putTree();
    if (c.hardLink) fs::create_hard_link(path("old/ascii.txt"), path("old/sub dir/hard"));
    put("list", "old/ascii.txt\nold/sub dir\nold/none\n");
    put("x.txt", "x\r\n");
    std::vector<std::string> words = {"convert", "/1"};
    words.insert(words.end(), c.words.begin(), c.words.end());
    std::vector<std::string> dry = words;
    dry.insert(dry.begin() + 2, "--dry-run");

    const Files before = state();
    const RunOutput foreseen = dat(dry);
    EXPECT_EQ(state(), before) << c.what << ": the dry run wrote";
    const RunOutput done = dat(words);
    EXPECT_EQ(foreseen.standardOutput, done.standardOutput) << c.what;
    EXPECT_EQ(foreseen.standardError, done.standardError) << c.what;
    EXPECT_EQ(foreseen.status, done.status) << c.what;
    EXPECT_EQ(state() != before, c.writes) << c.what;
  }
}

TEST_F(DatConvert, CopySkippedGoesWithANewTreeOnly) {
  if (testing_support::windowsProgram()) GTEST_SKIP() << "makes a FIFO and a link";
  putTree();
  const Files before = state();
  const RunOutput output = dat({"convert", "/1", "--skip-binary", "--copy-skipped", "--in-place", "old"});
  EXPECT_EQ(output.status, 64);
  EXPECT_EQ(output.standardError.substr(0, output.standardError.find('\n') + 1),
            "quillix-dat: --copy-skipped goes with --into\n");
  EXPECT_EQ(output.standardOutput, "");
  EXPECT_EQ(state(), before);
}

// A PATH spelled as the switch that is no file was meant as the switch: the
// run is refused before anything is read or written, rather than going on
// with /0's table, and the hint is stats' own.
TEST_F(Dat, ConvertRefusesTheSwitchOutOfPlace) {
  using Case = testing_support::DatRun;
  put("quillix0.dat", "=|\n");
  put("quillix1.dat", "=|\nx|y|\n");
  fs::create_directory(path("old"));
  put("old/f.TXT", "x");
  const std::string usage =
      "Usage: quillix-dat convert [/N | --table SETTINGS] (--into DIR | --in-place) [OPTION...] [--] PATH... "
      "(--help tells more)\n";
  const Case cases[] = {
      {{"convert", "--into", "zz", "/1", "old/f.TXT"},
       64,
       "",
       "quillix-dat: cannot open /1: no such file (the switch counts only as the first word: quillix-dat convert "
       "/1 ... PATH)\n" +
           usage},
      {{"convert", "--in-place", "old", "/9"},
       64,
       "",
       "quillix-dat: cannot open /9: no such file (the switch counts only as the first word: quillix-dat convert "
       "/9 ... PATH)\n" +
           usage},
      {{"convert", "--table", "quillix1.dat", "--in-place", "--", "/0"},
       64,
       "",
       "quillix-dat: cannot open /0: no such file (the switch counts only as the first word: quillix-dat convert "
       "/0 ... PATH)\n" +
           usage},
  };
  const testing_support::Files before = files();
  for (const Case& c : cases) {
    expectRun(c);
    EXPECT_EQ(files(), before) << ::testing::PrintToString(c.arguments);
  }
  // Other missing names fail as files do; the switch as the first word works.
  RunOutput output = dat({"convert", "--into", "zz", "old/f.TXT", "/55"});
  EXPECT_EQ(output.status, 1);
  EXPECT_EQ(output.standardError, "/55: error: no such file\n");
  output = dat({"convert", "/1", "--in-place", "old/f.TXT"});
  EXPECT_EQ(output.status, 0);
  EXPECT_EQ(files()["old/f.TXT"], "y");
  // stats gives the same hint, with its own status: the other files are reported.
  output = dat({"stats", "old/f.TXT", "/1"});
  EXPECT_EQ(output.status, 4);
  EXPECT_EQ(
      output.standardError,
      "quillix-dat: cannot open /1: no such file (the switch counts only as the first word: quillix-dat stats "
      "/1 ... FILE)\n");
}

}  // namespace
