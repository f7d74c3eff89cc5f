// quillix-dat show: the picture of a table, plain or coloured, its UTF-8
// text where the locale takes it, and what it refuses.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "tests/dat/dat_fixture.h"

namespace {

namespace fs = std::filesystem;
using testing_support::Dat;
using testing_support::RunOptions;
using testing_support::RunOutput;

// The golden pictures are in tests/golden: show.txt as a pipe receives it,
// show_color.txt with --color=always.
TEST_F(Dat, ShowDrawsTheTable) {
  // The golden files are read from the source tree, and show.dat is copied into the test's own
  // directory, so the program is given the bare name show.dat rather than a path that differs from
  // one checkout to the next.
  const fs::path golden = fs::path(QUILLIX_SOURCE_DIR) / "tests" / "golden";
  put("show.dat", testing_support::readFile(golden / "show.dat"));
  const std::string plain = testing_support::readFile(golden / "show.txt");
  const std::string coloured = testing_support::readFile(golden / "show_color.txt");
  struct Case {
    std::vector<std::string> arguments;
    // A reference: the two pictures above must outlive the cases, and are not copied for each of
    // them.
    const std::string& out;
  };
  // Standard output is captured here, not a terminal, so no option, auto and never must all give
  // the plain picture; only always colours it.
  const Case cases[] = {
      {{"show", "show.dat"}, plain},
      {{"show", "--color=auto", "show.dat"}, plain},
      {{"show", "--color=never", "show.dat"}, plain},
      {{"show", "--color=always", "show.dat"}, coloured},
  };
  for (const Case& c : cases) {
    const RunOutput output = dat(c.arguments);
    EXPECT_EQ(output.status, 0) << c.arguments[1];
    EXPECT_EQ(output.standardOutput, c.out) << c.arguments[1];
    EXPECT_EQ(output.standardError, "") << c.arguments[1];
  }
}

// Where the locale takes UTF-8, a replacement that is printable UTF-8 ends
// its line as that text too; the picture is otherwise the same.
TEST_F(Dat, ShowAndDiffPrintUtf8AsTextWhereTheLocaleTakesIt) {
  const fs::path golden = fs::path(QUILLIX_SOURCE_DIR) / "tests" / "golden";
  put("show.dat", testing_support::readFile(golden / "show.dat"));
  std::string picture = testing_support::readFile(golden / "show.txt");
  const std::string line = "line 6: 0xE9 -> C3 A9 \"\\xC3\\xA9\"\n";
  // This must stop the test: with npos, the position computed below would wrap round to
  // line.size() - 2 and the text would go in near the start of the picture.
  ASSERT_NE(picture.find(line), std::string::npos);
  // The line's last character is its line feed, so size() - 1 puts the blank and the two bytes of
  // é after the closing quote, still on that line.
  picture.insert(picture.find(line) + line.size() - 1, " \xC3\xA9");
  for (const char* locale : {"C.UTF-8", "en_US.utf8"}) {
    // datFed is used for its third argument, the locale. No word here is "-", so the table shown
    // is the one named.
    const RunOutput output = datFed("show.dat", {"show", "show.dat"}, locale);
    EXPECT_EQ(output.status, 0) << locale;
    EXPECT_EQ(output.standardOutput, picture) << locale;
  }
  EXPECT_EQ(datFed("show.dat", {"show", "show.dat"}, "POSIX").standardOutput,
            testing_support::readFile(golden / "show.txt"));

  put("a.dat", "=|\n\x9b|\xC2\xA2|\n\x85|\xC2\x85|\nx|\xE2\x82\xAC|\n");
  put("b.dat", "=|\n\x9b|c|\n\x85|\n|\nx|\xE2\x82\xAC|\n");
  const std::string differences =
      "a.dat:3: byte 0x85: \"\\xC2\\x85\" (C2 85); b.dat:3: \"\\n\" (0A)\n"
      "a.dat:2: byte 0x9B: \"\\xC2\\xA2\" (C2 A2) \xC2\xA2; b.dat:2: \"c\" (63)\n";
  RunOutput output = datFed("a.dat", {"diff", "a.dat", "b.dat"}, "C.UTF-8");
  EXPECT_EQ(output.status, 1);
  EXPECT_EQ(output.standardOutput, differences);
  output = datFed("a.dat", {"diff", "a.dat", "b.dat"}, "C");
  EXPECT_EQ(output.standardOutput,
            "a.dat:3: byte 0x85: \"\\xC2\\x85\" (C2 85); b.dat:3: \"\\n\" (0A)\n"
            "a.dat:2: byte 0x9B: \"\\xC2\\xA2\" (C2 A2); b.dat:2: \"c\" (63)\n");
}

// On a terminal (one that script(1) makes) the cells are coloured, unless
// NO_COLOR is set.
TEST_F(Dat, ShowColoursOnlyATerminal) {
  if (!fs::exists("/usr/bin/script")) GTEST_SKIP() << "no script(1) to make a terminal";
  const fs::path golden = fs::path(QUILLIX_SOURCE_DIR) / "tests" / "golden";
  put("show.dat", testing_support::readFile(golden / "show.dat"));
  // script runs the command on a terminal of its own and copies what appears there to its standard
  // output, which is captured; /dev/null takes the typescript. The c must end the option cluster,
  // because the command is its argument.
  const auto onTerminal = [&](const std::string& command) {
    RunOptions options;
    options.program = "/usr/bin/script";
    std::string seen = run({"-qec", command, "/dev/null"}, options).standardOutput;
    // The terminal ends its lines with CR LF.
    std::erase(seen, '\r');
    return seen;
  };
  // LC_ALL=C overrides the tester's locale, which could otherwise add UTF-8 text that the golden
  // pictures do not hold.
  const std::string program = "env LC_ALL=C " + std::string(QUILLIX_DAT_PROGRAM);
  EXPECT_EQ(onTerminal(program + " show show.dat"), testing_support::readFile(golden / "show_color.txt"));
  EXPECT_EQ(onTerminal("env NO_COLOR=1 " + program + " show show.dat"),
            testing_support::readFile(golden / "show.txt"));
  EXPECT_EQ(onTerminal("env NO_COLOR= " + program + " show show.dat"),
            testing_support::readFile(golden / "show_color.txt"))
      << "an empty NO_COLOR counts as not set";
}

TEST_F(Dat, ShowRefusesWhatQuillixRefuses) {
  put("refused.dat", "=|\r\na|b|\r\nab|c|\r\nx\r\n");
  put("empty.dat", "");
  struct Case {
    std::vector<std::string> arguments;
    int status;
    std::string err;
  };
  const std::string usage = "Usage: quillix-dat show [--color=WHEN] FILE (--help tells more)\n";
  // Status 2 is a refused table, 3 a file that cannot be opened, 64 a usage error. The words are
  // judged before any file is opened: a.dat and b.dat do not exist, yet give 64 and not 3, and the
  // bad --color wins over the refusal of empty.dat.
  const Case cases[] = {
      {{"show", "refused.dat"},
       2,
       "refused.dat:3: error: malformed entry line: 'a' (0x61) is followed by 'b' (0x62), not by the delimiter "
       "'|' (0x7C), the byte after the first '=' (line 1, column 1)\n"},
      {{"show", "empty.dat"}, 2, "empty.dat: error: no delimiter definition: the file holds no '='\n"},
      {{"show", "missing.dat"}, 3, "quillix-dat: cannot open missing.dat: no such file\n"},
      {{"show"}, 64, "quillix-dat: expected one FILE, got 0\n" + usage},
      {{"show", "a.dat", "b.dat"}, 64, "quillix-dat: expected one FILE, got 2\n" + usage},
      {{"show", "--color=sometimes", "empty.dat"},
       64,
       "quillix-dat: --color takes auto, always or never, not 'sometimes'\n" + usage},
  };
  for (const Case& c : cases) {
    // All the words serve as the label, since the case of show alone has no arguments[1].
    const std::string what = ::testing::PrintToString(c.arguments);
    const RunOutput output = dat(c.arguments);
    EXPECT_EQ(output.status, c.status) << what;
    EXPECT_EQ(output.standardOutput, "") << what;
    EXPECT_EQ(output.standardError, c.err) << what;
  }
}

}  // namespace
