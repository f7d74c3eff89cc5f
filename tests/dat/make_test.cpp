// quillix-dat make: the combined examples made again, and what --delete and
// --add put in or refuse.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "tests/dat/dat_fixture.h"

namespace {

namespace fs = std::filesystem;
using testing_support::Dat;
using testing_support::RunOutput;

// The combined examples are make's own output: on Linux (glibc's tables)
// make gives each again byte for byte.
TEST_F(Dat, MakeGivesTheCombinedExamplesAgain) {
  const struct {
    const char* file;
    std::vector<std::string> words;
  } examples[] = {
      {"cp437-dos-to-utf8.dat", {"--delete", "0D,1A", "CP437", "UTF-8"}},
      {"cp850-dos-to-utf8.dat", {"--delete", "0D,1A", "CP850", "UTF-8"}},
      {"cp866-dos-to-utf8.dat", {"--delete", "0D,1A", "CP866", "UTF-8"}},
      {"cp1252-dos-to-utf8.dat", {"--delete", "0D,1A", "CP1252", "UTF-8"}},
  };
  for (const auto& example : examples) {
    std::vector<std::string> words = {"make"};
    words.insert(words.end(), example.words.begin(), example.words.end());
    words.emplace_back("-");
    const RunOutput output = dat(words);
    EXPECT_EQ(output.status, 0) << example.file << output.standardError;
    EXPECT_EQ(output.standardOutput,
              testing_support::readFile(fs::path(QUILLIX_SOURCE_DIR) / "examples" / example.file))
        << example.file;
  }
}

// --delete and --add put deletions and the entries of other settings files
// into the conversion, each once, under a delimiter of the new file's own.
TEST_F(Dat, MakeDeletesAndAddsEntries) {
  // '|' stands in a replacement here: the new file needs another delimiter.
  // The deletion of x takes the place of its entry there.
  put("pipes.dat", "=!\nx!X!\ny!|!\nT!\t!\n\t!    !   tab to four blanks\n");
  RunOutput output =
      dat({"make", "--delete", "0d,1A", "--add", "pipes.dat", "--delete=78", "CP866", "UTF-8", "k.dat"});
  EXPECT_EQ(output.status, 0) << output.standardError;
  EXPECT_EQ(output.standardOutput, "quillix-dat: wrote k.dat: 134 entries, delimiter '!'\n");
  EXPECT_EQ(output.standardError, "");
  const std::string made = files()["k.dat"];
  EXPECT_EQ(made.substr(0, made.find("; Save it")),
            "; quillix settings file: CP866 to UTF-8, written by quillix-dat make.\n"
            "; The entries of pipes.dat are added (4 bytes), in place of what the sets make of them.\n"
            "; Deleted, whatever the sets make of them: 0D 1A 78.\n");
  const std::string entries = made.substr(made.find("delimiter=!\n") + 12);
  EXPECT_EQ(entries.substr(0, entries.find('\x80')),
            "\t!    !   09 -> 20 20 20 20\n\r!!   0D deleted\n\x1A!!   1A deleted\nT!\t!   54 -> 09\n"
            "x!!   78 deleted\ny!|!   79 -> 7C\n");
  EXPECT_EQ(dat({"check", "k.dat"}).status, 0);
  put("quillix1.dat", made);
  put("in.txt", "Tax\r\n\x1A\x80\ty");
  ASSERT_EQ(run({"in.txt", "out.txt", "/1"}).status, 0);
  EXPECT_EQ(files()["out.txt"], "\ta\n\xD0\x90    |");
}

// What make refuses of --delete and --add, before it writes anything.
TEST_F(Dat, MakeRefusesWhatItCannotAdd) {
  if (testing_support::windowsProgram()) GTEST_SKIP() << "POSIX links";
  const std::string table = "=|\na|b|\n";
  put("add.dat", table);
  fs::create_symlink("add.dat", path("link.dat"));
  put("refused.dat", "=|\nab|\n");
  const std::string usage = "Usage: quillix-dat make [OPTIONS] FROM TO FILE (--help tells more)\n";
  const struct {
    std::vector<std::string> words;
    int status;
    std::string err;
  } cases[] = {
      {{"--add", "add.dat", "CP437", "UTF-8", "add.dat"},
       64,
       "quillix-dat: FILE is the --add file add.dat itself (add.dat): give another name\n" + usage},
      {{"--add", "./add.dat", "CP437", "UTF-8", "link.dat"},
       64,
       "quillix-dat: FILE is the --add file ./add.dat itself (link.dat): give another name\n" + usage},
      {{"--delete", "0D,,1A", "CP437", "UTF-8", "x.dat"},
       64,
       "quillix-dat: --delete takes bytes in hex, as 0D,1A, not '0D,,1A'\n" + usage},
      {{"--delete", "100", "CP437", "UTF-8", "x.dat"},
       64,
       "quillix-dat: --delete takes bytes in hex, as 0D,1A, not '100'\n" + usage},
      {{"CP437", "UTF-8", "x.dat", "--delete"},
       64,
       "quillix-dat: --delete needs bytes in hex, as 0D,1A\n" + usage},
      {{"--add", "missing.dat", "CP437", "UTF-8", "x.dat"},
       3,
       "quillix-dat: cannot open missing.dat: no such file\n"},
      {{"--add", "refused.dat", "CP437", "UTF-8", "x.dat"},
       2,
       "refused.dat:2: error: malformed entry line: 'a' (0x61) is followed by 'b' (0x62), not by the delimiter "
       "'|' "
       "(0x7C), the byte after the first '=' (line 1, column 1)\n"},
  };
  for (const auto& c : cases) {
    std::vector<std::string> words = {"make"};
    words.insert(words.end(), c.words.begin(), c.words.end());
    const std::string what = ::testing::PrintToString(words);
    const RunOutput output = dat(words);
    EXPECT_EQ(output.status, c.status) << what;
    EXPECT_EQ(output.standardOutput, "") << what;
    EXPECT_EQ(output.standardError, c.err) << what;
    EXPECT_EQ(testing_support::readFile(path("add.dat")), table) << what;
    EXPECT_FALSE(fs::exists(path("x.dat"))) << what;
  }
  EXPECT_EQ(temporaryFiles(), std::vector<fs::path>());
}

}  // namespace
