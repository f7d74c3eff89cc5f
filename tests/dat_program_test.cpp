// quillix-dat as a user runs it: the subcommand word and what each
// subcommand writes, its status and the files it leaves.
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <numeric>
#include <random>
#include <regex>
#include <string>
#include <vector>

#include "settings/settings_writer.h"
#include "tests/program_fixture.h"

namespace {

namespace fs = std::filesystem;
using testing_support::RunOptions;
using testing_support::RunOutput;

// Starts quillix-dat as a child process and compares its status, standard output, standard error
// and the files it leaves with literal text. A test puts its input into the working directory,
// calls dat or datFed with the words, and then looks at the RunOutput and at files(). Where a
// claim concerns a conversion, the test also runs quillix itself through run without naming a
// program, with tables named quillix0.dat to quillix3.dat that the two programs find by digit. The
// which tests use a second fixture, because that answer depends on the directory the programs lie
// in. The expected text is exact, so a change of wording in a program has to be made here too.
class Dat : public testing_support::Program {
 protected:
  RunOutput dat(const std::vector<std::string>& arguments) {
    RunOptions options;
    options.program = QUILLIX_DAT_PROGRAM;
    // Every report as in the C locale unless a test chooses one: show and
    // diff print text that the locale's character set decides.
    options.launcher = {"env", "LC_ALL=C"};
    return run(arguments, options);
  }
  // quillix-dat with the file `input` of the working directory as its
  // standard input, and `locale` as LC_ALL.
  RunOutput datFed(const std::string& input, const std::vector<std::string>& arguments,
                   const std::string& locale = "C") {
    // The shell is needed only for the redirection. With exec the program takes the shell's place,
    // so the status that comes back is its own. Locale, program, arguments and file name stand in
    // single quotes, which keep blanks and an empty argument whole; none of them may therefore
    // hold a single quote.
    std::string command = "exec env LC_ALL='" + locale + "' '" + std::string(QUILLIX_DAT_PROGRAM) + "'";
    for (const std::string& argument : arguments) command += " '" + argument + "'";
    RunOptions options;
    options.program = "/bin/sh";
    return run({"-c", command + " <'" + input + "'"}, options);
  }
};

TEST_F(Dat, SubcommandWord) {
  struct Case {
    std::vector<std::string> arguments;
    int status;
    std::string out;  // the beginning of standard output
    std::string err;  // all of standard error
  };
  const std::string usage = "Usage: quillix-dat SUBCOMMAND [ARGUMENTS] (--help lists them)\n";
  // A word that is no subcommand ends with 65, a bad option or a wrong number of names with 64. An
  // empty word counts as an unknown subcommand, whereas no word at all prints the help with status
  // 0. A help option before the subcommand gives the general help, one after it the help of that
  // subcommand.
  const Case cases[] = {
      {{}, 0, "Usage: quillix-dat SUBCOMMAND [ARGUMENTS]\n", ""},
      {{"--help"}, 0, "Usage: quillix-dat SUBCOMMAND [ARGUMENTS]\n", ""},
      {{"-h", "make"}, 0, "Usage: quillix-dat SUBCOMMAND [ARGUMENTS]\n", ""},
      {{"make", "--help"}, 0, "Usage: quillix-dat make [OPTIONS] FROM TO FILE\n", ""},
      {{"mkae", "CP437", "UTF-8", "x.dat"}, 65, "", "quillix-dat: unknown subcommand 'mkae'\n" + usage},
      {{""}, 65, "", "quillix-dat: unknown subcommand ''\n" + usage},
      {{"--strict", "make"}, 64, "", "quillix-dat: unknown option --strict\n" + usage},
      {{"make", "CP437"},
       64,
       "",
       "quillix-dat: expected FROM TO FILE, got 1 name\nUsage: quillix-dat make [OPTIONS] FROM TO FILE (--help "
       "tells more)\n"},
  };
  for (const Case& c : cases) {
    const std::string what = ::testing::PrintToString(c.arguments);
    const RunOutput output = dat(c.arguments);
    EXPECT_EQ(output.status, c.status) << what;
    EXPECT_EQ(output.standardOutput.substr(0, c.out.size()), c.out) << what;
    // An empty prefix matches whatever was written, since substr(0, 0) is empty too. For those
    // cases standard output is therefore compared as a whole, so that a refused call cannot also
    // print something there.
    if (c.out.empty()) {
      EXPECT_EQ(output.standardOutput, "") << what;
    }
    EXPECT_EQ(output.standardError, c.err) << what;
    // Holds for the make cases as well: neither help nor a refused call may leave a file behind.
    EXPECT_TRUE(files().empty()) << what;
  }
}

// A report that cannot reach standard output is lost: the status says so.
TEST_F(Dat, AReportThatCannotBeWrittenFailsTheRun) {
  // /dev/full is a Linux device on which each write fails for lack of space. That gives a write
  // error on demand, with the system's own message at the end of the expected line.
  if (!fs::exists("/dev/full")) GTEST_SKIP() << "no /dev/full";
  // The byte after the first '=' is the delimiter, here '|', and each later line is an entry:
  // source byte, delimiter, replacement, delimiter. This table turns a into b and leaves other
  // bytes alone.
  put("t.dat", "=|\na|b|\n");
  put("in.txt", "abc\n");
  const std::string lost = "quillix-dat: cannot write standard output: No space left on device\n";
  // The words go into the shell command without quotes, so that the shell splits them; no name in
  // this list may hold a blank.
  const std::pair<std::string, std::string> cases[] = {
      {"show t.dat", lost},
      {"stats --table t.dat in.txt", lost},
      {"stats --table t.dat --changed in.txt", lost},
      {"stats --table t.dat --changed -0 in.txt", lost},
      {"--help", lost},
      {"diff t.dat t.dat", ""},  // writes nothing: nothing is lost
  };
  for (const auto& [words, err] : cases) {
    RunOptions options;
    options.program = "/bin/sh";
    const RunOutput output =
        run({"-c", "exec '" + std::string(QUILLIX_DAT_PROGRAM) + "' " + words + " >/dev/full"}, options);
    // The expected message also decides the expected status: 74 where a report is lost, 0 for the
    // diff of a table with itself, which has nothing to write.
    EXPECT_EQ(output.status, err.empty() ? 0 : 74) << words;
    EXPECT_EQ(output.standardError, err) << words;
  }
}

// A report cut short by a reader that went away ends the run by SIGPIPE,
// with no message, as a filter in a pipeline ends.
TEST_F(Dat, DiesQuietlyByAClosedPipe) {
  put("t.dat", "=|\na|b|\n");
  put("in.txt", "abc\n");
  // Far more than a pipe holds, after the reader has taken one byte.
  std::string names;
  // The first line of the report on in.txt alone has about 80 bytes, so 5000 names make some
  // 400,000 bytes. If the report fitted into the pipe, the program could finish before the
  // reader's end mattered, and the test would show nothing.
  for (int i = 0; i < 5000; ++i) names += " in.txt";
  RunOptions options;
  options.program = "/bin/sh";
  // A pipeline's status is that of its last command, here head, so the group in braces saves the
  // program's own status in a file. The echo writes to that file and not into the pipe that has
  // closed.
  const RunOutput output = run({"-c", "{ '" + std::string(QUILLIX_DAT_PROGRAM) + "' stats --table t.dat" + names +
                                          "; echo $? >status; } | head -c 1 >/dev/null"},
                               options);
  EXPECT_EQ(output.standardError, "");
  // The shell reports a death by signal as 128 plus its number, and SIGPIPE is 13: 128 + 13 = 141.
  // A program that caught the failed write and ended by itself would leave another number.
  EXPECT_EQ(files()["status"], "141\n");
}

// Every subcommand reads its words by one rule, and its usage error repeats
// the first line of its help.
TEST_F(Dat, OneRuleForTheWordsOfEverySubcommand) {
  for (const std::string subcommand : {"make", "check", "show", "which", "stats", "invert", "diff"}) {
    const std::string help = dat({subcommand, "--help"}).standardOutput;
    // Taken without its newline, because the usage error continues this same line with " (--help
    // tells more)".
    const std::string usage = help.substr(0, help.find('\n'));
    // With 0 as the last position to try, rfind can match only at the start, which makes this a
    // test for a prefix.
    EXPECT_EQ(usage.rfind("Usage: quillix-dat " + subcommand + " ", 0), 0u) << subcommand;
    // The option is refused even after a name, and before the names are counted: make wants three
    // and diff two, yet the message is about --bogus.
    const RunOutput refused = dat({subcommand, "x", "--bogus"});
    EXPECT_EQ(refused.status, 64) << subcommand;
    EXPECT_EQ(refused.standardError, "quillix-dat: unknown option --bogus\n" + usage + " (--help tells more)\n")
        << subcommand;
    // Help wins although x names no existing file, and -h after a name prints the same text as
    // --help alone.
    EXPECT_EQ(dat({subcommand, "x", "-h"}).standardOutput, help) << subcommand;
  }

  put("t.dat", "=|\na|b|\n");
  // invert needs a table that has an inverse. In t.dat a becomes b while b stays b, so two bytes
  // give b and nothing can tell them apart; with the two swapped, each result has one source.
  put("swap.dat", "=|\na|b|\nb|a|\n");
  put("in.txt", "abc\n");
  struct Case {
    std::vector<std::string> arguments;
    int status;
    std::string out;  // the beginning of standard output
    std::string err;  // all of standard error
  };
  // Options may stand before or after the names, and a value may follow as the next word or behind
  // '='. After "--" a word that begins with '-' is a name, so --json and -b.dat are looked for as
  // files. A FILE that cannot be opened gives 4 in stats but 3 in diff.
  const Case cases[] = {
      {{"stats", "--table", "t.dat", "in.txt", "--json"}, 0, R"({"file":"in.txt",)", ""},
      {{"stats", "in.txt", "--table=t.dat", "--changed"}, 0, "in.txt\n", ""},
      {{"stats", "--table", "t.dat", "--", "--json"}, 4, "", "quillix-dat: cannot open --json: no such file\n"},
      {{"stats", "--table", "t.dat", "in.txt", "--table"},
       64,
       "",
       "quillix-dat: --table needs a settings file\nUsage: quillix-dat stats [/N | --table SETTINGS] [--json | "
       "--changed [-0]] FILE... (--help tells more)\n"},
      {{"invert", "-x", "t.dat"},
       64,
       "",
       "quillix-dat: unknown option -x\nUsage: quillix-dat invert SETTINGS [OUT] (--help tells more)\n"},
      {{"invert", "swap.dat", "-"}, 0, "; The inverse of swap.dat,", ""},
      {{"diff", "t.dat", "--", "-b.dat"}, 3, "", "quillix-dat: cannot open -b.dat: no such file\n"},
      {{"show", "--color", "never", "t.dat"}, 0, "t.dat: 1 byte changes", ""},
  };
  for (const Case& c : cases) {
    const std::string what = ::testing::PrintToString(c.arguments);
    const RunOutput output = dat(c.arguments);
    EXPECT_EQ(output.status, c.status) << what;
    EXPECT_EQ(output.standardOutput.substr(0, c.out.size()), c.out) << what;
    if (c.out.empty()) {
      EXPECT_EQ(output.standardOutput, "") << what;
    }
    EXPECT_EQ(output.standardError, c.err) << what;
  }
}

TEST_F(Dat, CheckReportsAsEditorsReadIt) {
  // The replacement for CR is a line feed, so this entry runs across a line end. Its closing
  // delimiter follows at once, and check has to accept that without a warning.
  put("clean.dat", "; CR to LF\r\n=|\r\n\r|\n|\r\n");
  put("warned.dat", "=|\r\na|xy\r\nb|z|\r\nc|ABCDEFGHIJKLMNOPQRSTUVWXY|\r\nc|d|\r\ne|x");
  put("refused.dat", "=|\r\na|xy\r\nb|z|\r\n\r\n");
  // A blank in a file name is written as it is. Quoting belongs to names with control bytes, which
  // the last test covers.
  put("no definition.dat", "a|b|\r\n");
  struct Case {
    std::vector<std::string> arguments;
    int status;
    std::string out;
    std::string err;
  };
  const std::string warned =
      "warned.dat:2: warning: no closing delimiter: the replacement for 'a' (0x61) runs on through the line end "
      "and takes in line 3, which is then no entry\n"
      "warned.dat:4: warning: the replacement for 'c' (0x63) is cut at 20 bytes; the rest of the line is "
      "ignored\n"
      "warned.dat:5: warning: 'c' (0x63) is given again: this entry replaces the one on line 4\n"
      "warned.dat:6: warning: the file ends inside the replacement for 'e' (0x65), before its closing "
      "delimiter\n";
  const std::string refused =
      "refused.dat:2: warning: no closing delimiter: the replacement for 'a' (0x61) runs on through the line end "
      "and takes in line 3, which is then no entry\n"
      "refused.dat:4: error: blank line: every line after the definition is read as an entry (quillix reports it "
      "as line 3)\n";
  // Findings go to standard output, files that cannot be opened to standard error. The status is
  // the gravest of the run: 0 clean, 1 warnings, 2 errors, 3 a file not opened. So 0, 3 and 1
  // together give 3, and the file after the missing one is still checked.
  const Case cases[] = {
      {{"check", "clean.dat"}, 0, "", ""},
      {{"check", "warned.dat"}, 1, warned, ""},
      {{"check", "refused.dat"}, 2, refused, ""},
      {{"check", "no definition.dat"},
       2,
       "no definition.dat: error: no delimiter definition: the file holds no '='\n",
       ""},
      {{"check", "clean.dat", "missing.dat", "warned.dat"},
       3,
       warned,
       "quillix-dat: cannot open missing.dat: no such file\n"},
      {{"check", "."}, 3, "", "quillix-dat: cannot open .: is a directory\n"},
      {{"check", "warned.dat", "refused.dat"}, 2, warned + refused, ""},
      {{"check"}, 64, "", "quillix-dat: expected FILE\nUsage: quillix-dat check FILE... (--help tells more)\n"},
      {{"check", "-x", "clean.dat"},
       64,
       "",
       "quillix-dat: unknown option -x\nUsage: quillix-dat check FILE... (--help tells more)\n"},
  };
  for (const Case& c : cases) {
    const std::string what = ::testing::PrintToString(c.arguments);
    const RunOutput output = dat(c.arguments);
    EXPECT_EQ(output.status, c.status) << what;
    EXPECT_EQ(output.standardOutput, c.out) << what;
    EXPECT_EQ(output.standardError, c.err) << what;
  }
  // Just the four files put above: check has written nothing beside them.
  EXPECT_EQ(files().size(), 4u);
  EXPECT_EQ(dat({"check", "--help"}).standardOutput.rfind("Usage: quillix-dat check FILE...\n", 0), 0u);
}

// An error tells what the bad line most likely is where its bytes show it,
// and where the delimiter came from.
TEST_F(Dat, CheckHintsAtWhatTheBadLineIs) {
  const struct {
    const char* what;
    std::string file;
    std::string finding;
  } cases[] = {
      {"the entry for LF in a file saved with CR LF line ends", "; LF becomes q\r\n=|\r\na|b|\r\n\r\n|q|\r\n",
       "t.dat:4: error: blank line: every line after the definition is read as an entry; an empty line and a line "
       "that begins with the delimiter are the entry for LF only where lines end in a bare LF, and this file's "
       "end "
       "in CR LF: save it with LF line ends\n"},
      {"a blank line that is just blank", "=|\r\na|b|\r\n\r\nc|d|\r\n",
       "t.dat:3: error: blank line: every line after the definition is read as an entry\n"},
      {"a UTF-8 source, after a byte-order mark", "\xEF\xBB\xBF; accents\r\n=|\r\n\xC3\xA9|e|\r\n",
       "t.dat:3: error: malformed entry line: 0xC3 is followed by 0xA9, not by the delimiter '|' (0x7C), the byte "
       "after the first '=' (line 2, column 1); the line begins with a UTF-8 character of 2 bytes (C3 A9), but a "
       "source is one byte (the file begins with a UTF-8 byte-order mark): save the file in the one-byte set of "
       "the "
       "files it converts\n"},
      {"a UTF-8 source of three bytes", "=|\n\xE2\x82\xAC|E|\n",
       "t.dat:2: error: malformed entry line: 0xE2 is followed by 0x82, not by the delimiter '|' (0x7C), the byte "
       "after the first '=' (line 1, column 1); the line begins with a UTF-8 character of 3 bytes (E2 82 AC), but "
       "a "
       "source is one byte: save the file in the one-byte set of the files it converts\n"},
      {"a byte-order mark at the start of an entry line",
       "=|\n\xEF\xBB\xBF"
       "a|b|\n",
       "t.dat:2: error: malformed entry line: 0xEF is followed by 0xBB, not by the delimiter '|' (0x7C), the byte "
       "after the first '=' (line 1, column 1); the line begins with a UTF-8 byte-order mark (EF BB BF): save the "
       "file without one\n"},
      {"a file saved as UTF-16", std::string("\xFF\xFE=\0|\0\n\0a\0|\0b\0|\0\n\0", 18),
       "t.dat:2: error: malformed entry line: 0x00 (NUL) is followed by 'a' (0x61), not by the delimiter 0x00 "
       "(NUL), the byte after the first '=' (line 1, column 3); the file is UTF-16 (it begins with the byte-order "
       "mark FF FE): save it in the one-byte set of the files it converts\n"},
      {"a '=' in a comment defines the delimiter", "; maps x=y\n=|\na|b|\n",
       "t.dat:2: error: malformed entry line: '=' (0x3D) is followed by '|' (0x7C), not by the delimiter 'y' "
       "(0x79), the byte after the first '=' (line 1, column 9)\n"},
      {"the file ends after a source byte", "; x\n; y\n  =|\na",
       "t.dat:4: error: malformed entry line: the file ends after 'a' (0x61), where the delimiter '|' (0x7C), the "
       "byte after the first '=' (line 3, column 3) should follow\n"},
  };
  for (const auto& c : cases) {
    // The file has the same name in each round, since the findings quote that name.
    put("t.dat", c.file);
    const RunOutput output = dat({"check", "t.dat"});
    EXPECT_EQ(output.status, 2) << c.what;
    EXPECT_EQ(output.standardOutput, c.finding) << c.what;
    EXPECT_EQ(output.standardError, "") << c.what;
  }
}

// The golden pictures are in tests/golden: show.txt as a pipe receives it,
// show_color.txt with --color=always.
TEST_F(Dat, ShowDrawsTheTable) {
  const fs::path golden = fs::path(QUILLIX_SOURCE_DIR) / "tests" / "golden";
  // show prints the name as it was typed, so the table is copied into the working directory under
  // a plain name, and the picture does not depend on where the sources lie.
  put("show.dat", testing_support::readFile(golden / "show.dat"));
  const std::string plain = testing_support::readFile(golden / "show.txt");
  const std::string coloured = testing_support::readFile(golden / "show_color.txt");
  struct Case {
    std::vector<std::string> arguments;
    const std::string& out;
  };
  // The output is captured and is no terminal, so the default and auto both have to give the plain
  // picture; only always brings the colours.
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
  // An assertion that ends the test: inserting at a position that was not found would throw
  // instead of saying that the golden picture has changed.
  ASSERT_NE(picture.find(line), std::string::npos);
  // One short of the line's end, so the text goes between the closing quote and the newline.
  picture.insert(picture.find(line) + line.size() - 1, " \xC3\xA9");
  for (const char* locale : {"C.UTF-8", "en_US.utf8"}) {
    const RunOutput output = datFed("show.dat", {"show", "show.dat"}, locale);
    EXPECT_EQ(output.status, 0) << locale;
    EXPECT_EQ(output.standardOutput, picture) << locale;
  }
  // A locale without UTF-8 must give the golden picture unaltered.
  EXPECT_EQ(datFed("show.dat", {"show", "show.dat"}, "POSIX").standardOutput,
            testing_support::readFile(golden / "show.txt"));

  // C2 A2 is a printable sign. C2 85 is valid UTF-8 too, but encodes a control character, so it
  // must not appear as text. x has the same replacement in both tables and must not be listed.
  put("a.dat", "=|\n\x9b|\xC2\xA2|\n\x85|\xC2\x85|\nx|\xE2\x82\xAC|\n");
  put("b.dat", "=|\n\x9b|c|\n\x85|\n|\nx|\xE2\x82\xAC|\n");
  const std::string differences =
      "a.dat:3: byte 0x85: \"\\xC2\\x85\" (C2 85); b.dat:3: \"\\n\" (0A)\n"
      "a.dat:2: byte 0x9B: \"\\xC2\\xA2\" (C2 A2) \xC2\xA2; b.dat:2: \"c\" (63)\n";
  // Both tables are named as files here; datFed serves only to choose the locale, and what it
  // feeds in plays no part.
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
  // script runs the command on a pseudo-terminal and passes on what appears there; its own record
  // goes to /dev/null. The locale is set inside the command, because these options bring no
  // launcher.
  const auto onTerminal = [&](const std::string& command) {
    RunOptions options;
    options.program = "/usr/bin/script";
    std::string seen = run({"-qec", command, "/dev/null"}, options).standardOutput;
    // The terminal ends its lines with CR LF.
    std::erase(seen, '\r');
    return seen;
  };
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
  // The words are judged before a file is opened. a.dat and b.dat do not exist, but two names are
  // already one too many, and a bad --color value gives 64 where empty.dat itself would give 2.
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
    const std::string what = ::testing::PrintToString(c.arguments);
    const RunOutput output = dat(c.arguments);
    EXPECT_EQ(output.status, c.status) << what;
    EXPECT_EQ(output.standardOutput, "") << what;
    EXPECT_EQ(output.standardError, c.err) << what;
  }
}

// quillix and quillix-dat copied into one directory, beside the working one,
// as they are installed.
class DatWhich : public ::testing::Test {
 protected:
  // root_ is a member and so exists before this body runs, which bin() and work() rely on. A
  // filesystem call that fails throws, and the test then ends before it can judge a half-made
  // setup.
  DatWhich() {
    fs::create_directory(bin());
    fs::create_directory(work());
    fs::copy_file(testing_support::programUnderTest(), bin() / "quillix");
    fs::copy_file(QUILLIX_DAT_PROGRAM, bin() / "quillix-dat");
    testing_support::writeFile(work() / "IN.TXT", "x");
  }
  fs::path bin() const { return root_ / "bin"; }
  fs::path work() const { return root_ / "work"; }
  // Starts the copy in bin() and not the program that was built, with work() as its directory.
  // Another path here would change what "beside quillix" means.
  RunOutput run(const std::string& program, const std::vector<std::string>& arguments) {
    RunOptions options;
    options.workingDirectory = work();
    options.program = (bin() / program).string();
    return testing_support::runProgram(arguments, options);
  }
  testing_support::TempDir root_;
};

TEST_F(DatWhich, NamesTheFileThatQuillixUses) {
  // The Linux quillix-dat answers for the Linux quillix, whose lookup it shares.
  if (testing_support::windowsProgram()) GTEST_SKIP() << "quillix-dat here is the Linux program";
  struct Case {
    const char* what;
    // A name that ends in '/' asks for a directory of that name instead of a file.
    std::vector<std::string> inWork;  // settings files in the working directory
    std::vector<std::string> inBin;   // and beside the programs
    // "BIN/" and "BINDIR" stand for a path that is known only at run time; the loop fills them in.
    std::string answer;               // for the digit 3, with "BIN/" for the programs' directory
  };
  // The working directory goes before the programs' directory, even where it has just the
  // upper-case spelling and the other place has the lower-case one. The case with no match puts
  // files for 2 and 4 there, so that an answer for the wrong digit would show.
  const Case cases[] = {
      {"in the working directory", {"quillix3.dat"}, {}, "/3: quillix3.dat, in the working directory\n"},
      {"beside quillix",
       {},
       {"quillix3.dat"},
       "/3: BIN/quillix3.dat, beside quillix, after the notice that the working directory has none\n"},
      {"in both places", {"quillix3.dat"}, {"quillix3.dat"}, "/3: quillix3.dat, in the working directory\n"},
      {"in neither",
       {"quillix2.dat"},
       {"quillix4.dat"},
       "/3: none found in the working directory or in BINDIR (beside quillix): quillix would write the notice, "
       "then end with status 251\n"},
      {"the upper-case spelling",
       {"QUILLIX3.DAT"},
       {"quillix3.dat"},
       "/3: QUILLIX3.DAT, in the working directory\n"},
      {"the upper-case spelling beside quillix",
       {},
       {"QUILLIX3.DAT"},
       "/3: BIN/QUILLIX3.DAT, beside quillix, after the notice that the working directory has none\n"},
      {"a directory of that name is passed over",
       {"quillix3.dat/"},
       {"quillix3.dat"},
       "/3: BIN/quillix3.dat, beside quillix, after the notice that the working directory has none\n"},
  };
  for (const Case& c : cases) {
    for (const fs::path& dir : {work(), bin()}) {
      for (const fs::directory_entry& entry : fs::directory_iterator(dir)) {
        const std::string name = entry.path().filename().string();
        // Clears what the case before left in both directories; one of these entries can be a
        // directory, hence remove_all. The program quillix-dat stays, because its name holds
        // "-dat" and no ".dat".
        if (name.find(".dat") != std::string::npos || name.find(".DAT") != std::string::npos) {
          fs::remove_all(entry.path());
        }
      }
    }
    // Each file maps x to where it is, so quillix's output shows which it used.
    const auto place = [](const fs::path& dir, const std::string& name, const std::string& where) {
      if (name.back() == '/') {
        fs::create_directory(dir / name.substr(0, name.size() - 1));
      } else {
        // For a file beside the programs this gives x the replacement BIN/quillix3.dat, which is
        // 16 bytes. The short mark is used instead of the real path because a replacement is cut
        // at 20 bytes, and a cut name would not be found in the answer below.
        std::string text = "=|\nx|";
        text += where;
        text += name;
        text += "|\n";
        testing_support::writeFile(dir / name, text);
      }
    };
    for (const std::string& name : c.inWork) place(work(), name, "");
    for (const std::string& name : c.inBin) place(bin(), name, "BIN/");
    std::string answer = c.answer;
    // The marks are replaced in a copy. c.answer keeps them, because the name that quillix writes
    // is later looked for in the unfilled text.
    const std::size_t mark = answer.find("BIN/");
    if (mark != std::string::npos) answer.replace(mark, 4, bin().string() + "/");
    const std::size_t directory = answer.find("BINDIR");
    if (directory != std::string::npos) answer.replace(directory, 6, bin().string());

    const RunOutput which = run("quillix-dat", {"which", "3"});
    EXPECT_EQ(which.standardOutput, answer) << c.what;
    EXPECT_EQ(which.standardError, "") << c.what;
    const bool found = c.answer.find("none found") == std::string::npos;
    EXPECT_EQ(which.status, found ? 0 : 1) << c.what;

    // quillix agrees: the notice when which says so, and the file it names.
    fs::remove(work() / "IN.qlx");
    const RunOutput quillix = run("quillix", {"IN.TXT", "/3"});
    // The notice names the lower-case spelling, also in the cases where the file that is then
    // found has the upper-case one.
    const bool noticed = quillix.standardError.find("Cannot open .DAT file <quillix3.dat>") != std::string::npos;
    EXPECT_EQ(noticed, c.answer.find("notice") != std::string::npos) << c.what;
    if (found) {
      const std::string used = testing_support::readFile(work() / "IN.qlx");
      // IN.TXT holds just x, so the output is the replacement and nothing more. If quillix used
      // the file beside it, the output is BIN/quillix3.dat, which has to occur in "/3:
      // BIN/quillix3.dat, beside quillix, ...".
      EXPECT_NE(c.answer.find(used), std::string::npos) << c.what << ": quillix used " << used;
    } else {
      EXPECT_EQ(quillix.status, 251) << c.what;
    }
  }
}

// A settings file that is there but that quillix cannot read is passed
// over, as quillix passes over it, and named with the reason.
TEST_F(DatWhich, NamesAFileThatIsThereButCannotBeRead) {
  if (testing_support::windowsProgram()) GTEST_SKIP() << "quillix-dat here is the Linux program";
  // A link that leads to itself cannot be opened, even by root.
  fs::create_symlink("quillix3.dat", work() / "quillix3.dat");
  RunOutput which = run("quillix-dat", {"which", "3"});
  EXPECT_EQ(
      which.standardOutput,
      "/3: none found in the working directory or in " + bin().string() +
          " (beside quillix): quillix would write the notice, then end with status 251 (quillix3.dat cannot be "
          "read: Too many levels of symbolic links)\n");
  EXPECT_EQ(which.status, 1);
  // A delimiter definition with no entries is enough here: which has to find the file, not to
  // convert with it.
  testing_support::writeFile(bin() / "quillix3.dat", "=|");
  which = run("quillix-dat", {"which", "3"});
  EXPECT_EQ(which.standardOutput, "/3: " + (bin() / "quillix3.dat").string() +
                                      ", beside quillix, after the notice that the working directory has none "
                                      "(quillix3.dat cannot be read: Too many levels of symbolic links)\n");
  EXPECT_EQ(which.status, 0);

  // A file its user may not read, for a user that is not root.
  if (::geteuid() != 0 || !fs::exists("/usr/bin/setpriv")) GTEST_SKIP() << "needs root and setpriv";
  // Opened to everybody, so that the unprivileged user reaches both directories and can start the
  // program. The refusal then comes from the one file whose mode is narrowed below.
  for (const fs::path& dir : {root_.path(), bin(), work()}) fs::permissions(dir, fs::perms::all);
  testing_support::writeFile(work() / "QUILLIX3.DAT", "=|");
  // Readable for its owner alone. Root made the file, so a run that gives up root's rights is
  // refused.
  fs::permissions(work() / "QUILLIX3.DAT", fs::perms::owner_read);
  RunOptions options;
  options.workingDirectory = work();
  options.program = (bin() / "quillix-dat").string();
  options.unprivileged = true;
  which = testing_support::runProgram({"which", "3"}, options);
  // Both spellings are tried in the working directory before the other place, lower case first,
  // and their reasons are joined in that order.
  EXPECT_EQ(which.standardOutput, "/3: " + (bin() / "quillix3.dat").string() +
                                      ", beside quillix, after the notice that the working directory has none "
                                      "(quillix3.dat cannot be read: Too many levels of symbolic links; "
                                      "QUILLIX3.DAT cannot be read: permission denied)\n");
  EXPECT_EQ(which.standardError, "");
}

TEST_F(DatWhich, EveryDigitAndTheBadOnes) {
  testing_support::writeFile(work() / "quillix0.dat", "=|");
  testing_support::writeFile(bin() / "quillix9.dat", "=|");
  RunOutput all = run("quillix-dat", {"which"});
  std::string expected = "/0: quillix0.dat, in the working directory\n";
  for (char digit = '1'; digit <= '8'; ++digit) {
    expected += std::string("/") + digit + ": none found in the working directory or in " + bin().string() +
                " (beside quillix): quillix would write the notice, then end with status 251\n";
  }
  expected += "/9: " + (bin() / "quillix9.dat").string() +
              ", beside quillix, after the notice that the working directory has none\n";
  EXPECT_EQ(all.standardOutput, expected);
  // Asked about the ten digits together, which ends with 0 although eight of them have no file;
  // asked about one digit without a file, it ends with 1.
  EXPECT_EQ(all.status, 0);
  // The digit may be given as the switch that quillix itself takes, with the slash.
  EXPECT_EQ(run("quillix-dat", {"which", "/0"}).standardOutput, "/0: quillix0.dat, in the working directory\n");

  const std::string usage = "Usage: quillix-dat which [N] (--help tells more)\n";
  const std::pair<std::vector<std::string>, std::string> bad[] = {
      {{"which", "12"}, "quillix-dat: N must be a digit from 0 to 9, not '12'\n" + usage},
      {{"which", "x"}, "quillix-dat: N must be a digit from 0 to 9, not 'x'\n" + usage},
      {{"which", "1", "2"}, "quillix-dat: expected at most one N\n" + usage},
      {{"which", "--all"}, "quillix-dat: unknown option --all\n" + usage},
  };
  for (const auto& [arguments, err] : bad) {
    const RunOutput output = run("quillix-dat", arguments);
    EXPECT_EQ(output.status, 64) << arguments[1];
    EXPECT_EQ(output.standardOutput, "") << arguments[1];
    EXPECT_EQ(output.standardError, err) << arguments[1];
  }
}

TEST_F(Dat, EveryExampleIsClean) {
  int checked = 0;
  for (const fs::directory_entry& entry : fs::directory_iterator(fs::path(QUILLIX_SOURCE_DIR) / "examples")) {
    if (entry.path().extension() != ".dat") continue;
    const RunOutput output = dat({"check", entry.path().string()});
    EXPECT_EQ(output.status, 0) << entry.path() << output.standardOutput;
    EXPECT_EQ(output.standardOutput + output.standardError, "") << entry.path();
    ++checked;
  }
  // Without a lower limit the test would also pass if the directory were empty or its files had
  // another extension, because the loop would then check nothing.
  EXPECT_GE(checked, 8);
}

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
    // With "-" the settings file itself goes to standard output, so it can be compared without a
    // file in between.
    words.emplace_back("-");
    const RunOutput output = dat(words);
    EXPECT_EQ(output.status, 0) << example.file << output.standardError;
    // The comparison takes in the comment lines that make writes, so a change to their wording
    // means that these examples have to be made again.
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
  // The bytes to delete may be in lower case, and a second --delete adds to the first. x is both
  // in pipes.dat and deleted, and the deletion has to win.
  RunOutput output =
      dat({"make", "--delete", "0d,1A", "--add", "pipes.dat", "--delete=78", "CP866", "UTF-8", "k.dat"});
  EXPECT_EQ(output.status, 0) << output.standardError;
  // CP866 gives an entry to each of the 128 bytes from 0x80 up. The added or deleted bytes are six
  // more: 09, 0D, 1A, 54, 78 and 79. x is in both lists but counts once, so the sum is 134.
  EXPECT_EQ(output.standardOutput, "quillix-dat: wrote k.dat: 134 entries, delimiter '!'\n");
  EXPECT_EQ(output.standardError, "");
  const std::string made = files()["k.dat"];
  EXPECT_EQ(made.substr(0, made.find("; Save it")),
            "; quillix settings file: CP866 to UTF-8, written by quillix-dat make.\n"
            "; The entries of pipes.dat are added (4 bytes), in place of what the sets make of them.\n"
            "; Deleted, whatever the sets make of them: 0D 1A 78.\n");
  // 12 is the length of "delimiter=!" with its newline, so the entries begin right behind the
  // definition.
  const std::string entries = made.substr(made.find("delimiter=!\n") + 12);
  // The entries come in byte order, so what stands before the first byte 0x80 is just the six from
  // outside the conversion. The hex notes behind a closing delimiter belong to the part of the
  // line that is ignored.
  EXPECT_EQ(entries.substr(0, entries.find('\x80')),
            "\t!    !   09 -> 20 20 20 20\n\r!!   0D deleted\n\x1A!!   1A deleted\nT!\t!   54 -> 09\n"
            "x!!   78 deleted\ny!|!   79 -> 7C\n");
  EXPECT_EQ(dat({"check", "k.dat"}).status, 0);
  put("quillix1.dat", made);
  put("in.txt", "Tax\r\n\x1A\x80\ty");
  ASSERT_EQ(run({"in.txt", "out.txt", "/1"}).status, 0);
  // T becomes a tab, a stays, x, CR and 1A vanish, LF stays, 0x80 becomes D0 90, the tab becomes
  // four blanks and y becomes '|'. The tab made from T is not turned into blanks: a replacement is
  // not converted again.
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
    // The output file is compared with the --add file by what it is, not by its name: "./add.dat"
    // and a link to it count as the same. "0D,,1A" has an empty item and 100 is more than a byte
    // can hold, so both lists are refused.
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
    // The refusal has to come before the output is created, also when the --add file turns out to
    // be missing or malformed.
    EXPECT_FALSE(fs::exists(path("x.dat"))) << what;
  }
  EXPECT_EQ(temporaryFiles(), std::vector<fs::path>());
}

// A settings file that gives each byte of `entries` its replacement.
std::string settingsFile(const std::vector<settings::EntryToWrite>& entries) {
  // The tables are made by the project's own writer, which finds a delimiter for them. Random
  // replacements can hold '|' or a line feed, which a fixed layout could not carry.
  const settings::WrittenSettings written = settings::writeSettingsFile({"a test table"}, entries);
  // Not an ASSERT, because those return without a value and this function has to return a string.
  EXPECT_EQ(written.outcome, settings::WrittenSettings::Outcome::ok);
  return written.text;
}

std::string randomBytes(std::mt19937& random, std::size_t size) {
  std::string bytes(size, '\0');
  // Keeps the low eight bits of each number, so zero bytes and line ends occur too. A size of 0
  // gives an empty string.
  for (char& c : bytes) c = static_cast<char>(random());
  return bytes;
}

std::uint64_t jsonNumber(const std::string& json, const std::string& field) {
  std::smatch match;
  // Finds the first field of that name. The opening quote in the pattern matters: it keeps
  // "changed" from matching inside "unchanged".
  EXPECT_TRUE(std::regex_search(json, match, std::regex("\"" + field + "\":([0-9]+)"))) << field << " in " << json;
  // A missing field has already failed the test above; 0 is returned so that the caller's
  // comparison can still run.
  return match.empty() ? 0 : std::stoull(match[1]);
}

// What stats says a run writes is what a run writes, for random tables over
// random files: empty ones, and ones longer than a block of the transcoder.
TEST_F(Dat, StatsForeseesTheOutputOfARun) {
  if (testing_support::windowsProgram()) GTEST_SKIP() << "compares with a run of the Linux program";
  // A fixed seed, so that a round that fails fails again in the next run.
  std::mt19937 random(1222);
  const std::size_t sizes[] = {0, 1, 4096, 300000, 700001};
  for (int round = 0; round < 10; ++round) {
    std::vector<settings::EntryToWrite> entries;
    for (int e = static_cast<int>(random() % 60); e > 0; --e) {
      // Zero to five bytes, where zero is a deletion. The values run from 1 to 255, because no
      // entry can make a zero byte.
      std::string replacement(random() % 6, '\0');
      for (char& c : replacement) c = static_cast<char>(1 + random() % 255);
      entries.push_back({static_cast<unsigned char>(random()), replacement});
    }
    // quillix0.dat is the table used when no switch is given, by stats and by quillix alike, so
    // both calls below work from the same file.
    put("quillix0.dat", settingsFile(entries));
    // Ten rounds over five sizes: each size, the empty file included, is tried with two different
    // tables.
    put("in.bin", randomBytes(random, sizes[static_cast<std::size_t>(round) % std::size(sizes)]));
    const RunOutput stats = dat({"stats", "--json", "in.bin"});
    ASSERT_EQ(stats.status, 0) << stats.standardError;
    ASSERT_EQ(run({"in.bin", "out.bin"}).status, 0);
    const std::string what = "round " + std::to_string(round);
    const std::string& json = stats.standardOutput;
    EXPECT_EQ(jsonNumber(json, "bytes_out"), fs::file_size(path("out.bin"))) << what;
    EXPECT_EQ(jsonNumber(json, "bytes_in"), fs::file_size(path("in.bin"))) << what;
    // Each input byte belongs to just one of the four groups, so together they must give the
    // file's size.
    EXPECT_EQ(jsonNumber(json, "unchanged") + jsonNumber(json, "changed") + jsonNumber(json, "deleted") +
                  jsonNumber(json, "expanded"),
              jsonNumber(json, "bytes_in"))
        << what;
    const bool changed = files()["out.bin"] != files()["in.bin"];
    EXPECT_NE(json.find(changed ? "\"would_change\":true" : "\"would_change\":false"), std::string::npos) << what;
  }
}

TEST_F(Dat, StatsReportsEachFileAndGoesOnPastOneItCannotRead) {
  put("quillix2.dat", "=|\n\r||\n\x1a|^Z|\n");
  put("in.txt", std::string("one\r\ntwo\x01\n\x1a\x9b\x01", 13));
  put("plain.txt", "plain\n");
  fs::create_directory(path("2024"));
  const std::string report =
      "in.txt: 13 bytes in, 13 bytes out; 11 unchanged, 0 changed, 1 deleted, 1 expanded\n"
      "in.txt: line ends: 1 CR LF, 1 LF, 0 CR\n"
      "in.txt:2:4: byte 0x01 (offset 8): 2 times, not in the table\n"
      "in.txt:3:2: byte 0x9B (offset 11): 1 time, not in the table\n"
      "in.txt: a run would change it\n";
  const std::string plain =
      "plain.txt: 6 bytes in, 6 bytes out; 6 unchanged, 0 changed, 0 deleted, 0 expanded\n"
      "plain.txt: line ends: 0 CR LF, 1 LF, 0 CR\n"
      "plain.txt: a run would not change it\n";
  // The switch counts only as the first word: "/2024" is a file.
  RunOutput output = dat({"stats", "/2", "in.txt", "2024", "plain.txt", "missing"});
  // The two files that can be read are still reported and summed, 13 + 6 = 19 bytes; the status
  // tells of the two that could not.
  EXPECT_EQ(output.status, 4);
  EXPECT_EQ(output.standardOutput,
            report + plain +
                "total: byte 0x01: 2 times in 1 file, not in the table; first in.txt:2:4 (offset 8)\n"
                "total: byte 0x9B: 1 time in 1 file, not in the table; first in.txt:3:2 (offset 11)\n"
                "total: 4 files, 2 not read, 19 bytes in, 19 bytes out; a run would change 1\n");
  EXPECT_EQ(output.standardError,
            "quillix-dat: cannot open 2024: is a directory\nquillix-dat: cannot open missing: no such file\n");

  output = dat({"stats", "--table", "quillix2.dat", "--changed", "-0", "in.txt", "plain.txt"});
  EXPECT_EQ(output.status, 0);
  // With -0 a name ends in a zero byte instead of a newline. The length 7 is given so that this
  // byte is part of the expected string.
  EXPECT_EQ(output.standardOutput, std::string("in.txt\0", 7));

  // A table that quillix would refuse is refused with check's first error.
  put("quillix3.dat", "=|\na|b|\n\n");
  output = dat({"stats", "/3", "in.txt"});
  EXPECT_EQ(output.status, 2);
  EXPECT_EQ(output.standardOutput, "");
  EXPECT_EQ(output.standardError.substr(0, 15), "quillix3.dat:3:");

  // The switch and --table both name a table, and giving the two together is a usage error.
  output = dat({"stats", "/2", "--table", "quillix2.dat", "in.txt"});
  EXPECT_EQ(output.status, 64);
}

// With several files the report closes with the totals: each byte that the
// table does not mention, over all files, then the sums; --json gives them
// as one more object.
TEST_F(Dat, StatsTotalsTheUnmentionedBytesOverAllFiles) {
  put("quillix0.dat", "=|\n\r||\n");
  // Five bytes here and three in b.txt make 8 in. The table deletes the one CR, so 7 come out and
  // only a.txt would change. 0x9B occurs once here and twice there: 3 times in 2 files, with the
  // first place in a.txt.
  put("a.txt", "a\x01\x9b\r\n");
  put("b.txt", "\x9b\x9b\x02");
  RunOutput output = dat({"stats", "a.txt", "b.txt"});
  EXPECT_EQ(output.status, 0);
  EXPECT_EQ(output.standardError, "");
  const std::string totals =
      "total: byte 0x01: 1 time in 1 file, not in the table; first a.txt:1:2 (offset 1)\n"
      "total: byte 0x02: 1 time in 1 file, not in the table; first b.txt:1:3 (offset 2)\n"
      "total: byte 0x9B: 3 times in 2 files, not in the table; first a.txt:1:3 (offset 2)\n"
      "total: 2 files, 8 bytes in, 7 bytes out; a run would change 1\n";
  // The next line subtracts these sizes. They are unsigned, so a report shorter than the totals
  // would wrap around to a huge position and make substr throw.
  ASSERT_GE(output.standardOutput.size(), totals.size());
  EXPECT_EQ(output.standardOutput.substr(output.standardOutput.size() - totals.size()), totals);

  output = dat({"stats", "--json", "a.txt", "b.txt"});
  EXPECT_EQ(output.status, 0);
  // In JSON a byte is a decimal number: 155 is the 0x9B of the text report.
  const std::string json =
      R"({"total":{"files":2,"bytes_in":8,"bytes_out":7,"would_change":1,"unmentioned":[)"
      R"({"byte":1,"count":1,"files":1,"first":{"file":"a.txt","offset":1,"line":1,"column":2}},)"
      R"({"byte":2,"count":1,"files":1,"first":{"file":"b.txt","offset":2,"line":1,"column":3}},)"
      R"({"byte":155,"count":3,"files":2,"first":{"file":"a.txt","offset":2,"line":1,"column":3}}]}})"
      "\n";
  ASSERT_GE(output.standardOutput.size(), json.size());
  EXPECT_EQ(output.standardOutput.substr(output.standardOutput.size() - json.size()), json);
  // One object to a line: one for each of the two files and one for the total.
  EXPECT_EQ(std::count(output.standardOutput.begin(), output.standardOutput.end(), '\n'), 3);
  // One file: no totals.
  EXPECT_EQ(dat({"stats", "--json", "a.txt"}).standardOutput.find("total"), std::string::npos);
}

// A missing FILE spelled as the switch was meant as one: the switch counts
// only as the first word. The status stays that of an unreadable FILE.
TEST_F(Dat, StatsHintsThatTheSwitchGoesFirst) {
  put("quillix0.dat", "=|\n");
  put("in.txt", "x");
  // The hint appears just for a slash and one digit, the form the switch has. /x and /55 could not
  // have been meant as one and get the plain message.
  const struct {
    std::vector<std::string> arguments;
    std::string err;
  } cases[] = {
      {{"stats", "--json", "/5", "in.txt"},
       "quillix-dat: cannot open /5: no such file (the switch counts only as the first word: quillix-dat stats /5 "
       "... FILE)\n"},
      {{"stats", "in.txt", "/x"}, "quillix-dat: cannot open /x: no such file\n"},
      {{"stats", "in.txt", "/55"}, "quillix-dat: cannot open /55: no such file\n"},
  };
  for (const auto& c : cases) {
    const RunOutput output = dat(c.arguments);
    EXPECT_EQ(output.status, 4) << c.arguments[2];
    EXPECT_EQ(output.standardError, c.err) << c.arguments[2];
  }
}

// "-" is standard input for check, show and stats (a FILE or the table),
// named <stdin> in what they write; it can be read only once a run.
TEST_F(Dat, CheckShowAndStatsReadStandardInput) {
  put("bad.dat", "=|\r\na|b|\r\nab|c|\r\n");
  put("good.dat", "=|\nx|y|\n");
  put("in.txt", "xyz\x01");
  struct Case {
    std::string input;
    std::vector<std::string> arguments;
    int status;
    std::string out;
    std::string err;
  };
  const std::string usage = "Usage: quillix-dat check FILE... (--help tells more)\n";
  // Standard input may stand for one word of a call only. Asking for it twice is refused as a
  // usage error, also when one use is the table and the other a FILE. good.dat turns x into y but
  // leaves y alone, which is why show says that it has no inverse.
  const Case cases[] = {
      {"bad.dat",
       {"check", "good.dat", "-"},
       2,
       "<stdin>:3: error: malformed entry line: 'a' (0x61) is followed by 'b' (0x62), not by the delimiter '|' "
       "(0x7C), the byte after the first '=' (line 1, column 1)\n",
       ""},
      {"good.dat", {"check", "-"}, 0, "", ""},
      {"good.dat", {"check", "-", "-"}, 64, "", "quillix-dat: standard input (-) can be read only once\n" + usage},
      {"good.dat", {"show", "-"}, 0, "<stdin>: 1 byte changes, delimiter '|' (0x7C); it has no inverse\n", ""},
      {"in.txt",
       {"stats", "--table", "good.dat", "-"},
       0,
       "<stdin>: 4 bytes in, 4 bytes out; 3 unchanged, 1 changed, 0 deleted, 0 expanded\n"
       "<stdin>: line ends: 0 CR LF, 0 LF, 0 CR\n"
       "<stdin>:1:4: byte 0x01 (offset 3): 1 time, not in the table\n"
       "<stdin>: a run would change it\n",
       ""},
      {"good.dat", {"stats", "--table", "-", "--changed", "in.txt"}, 0, "in.txt\n", ""},
      {"good.dat",
       {"stats", "--table", "-", "-"},
       64,
       "",
       "quillix-dat: standard input (-) can be read only once\nUsage: quillix-dat stats [/N | --table SETTINGS] "
       "[--json | --changed [-0]] FILE... (--help tells more)\n"},
      {"good.dat",
       {"diff", "-", "-"},
       64,
       "",
       "quillix-dat: standard input (-) can be read only once\nUsage: quillix-dat diff A B (--help tells more)\n"},
  };
  for (const Case& c : cases) {
    const std::string what = ::testing::PrintToString(c.arguments);
    const RunOutput output = datFed(c.input, c.arguments);
    EXPECT_EQ(output.status, c.status) << what;
    EXPECT_EQ(output.standardOutput.substr(0, c.out.size()), c.out) << what;
    if (c.out.empty()) {
      EXPECT_EQ(output.standardOutput, "") << what;
    }
    EXPECT_EQ(output.standardError, c.err) << what;
  }
}

// Random shuffles of random sets of bytes, and random files through a table
// and its inverse: the file comes back, and check finds the inverse clean.
TEST_F(Dat, InvertGivesEveryFileBack) {
  if (testing_support::windowsProgram()) GTEST_SKIP() << "runs the Linux program";
  std::mt19937 random(2212);
  for (int round = 0; round < 6; ++round) {
    // No entry can make a zero byte, so no shuffle takes in byte 0.
    std::vector<unsigned char> bytes(255);
    std::iota(bytes.begin(), bytes.end(), 1);
    std::shuffle(bytes.begin(), bytes.end(), random);
    // Keeps the first 2 to 201 bytes of a shuffle of distinct values: a random set without
    // duplicates.
    bytes.resize(2 + random() % 200);
    // The targets are the same set in another order, so the table maps that set onto itself and
    // leaves the other bytes alone. Each result then has one source, which is what an inverse
    // needs.
    std::vector<unsigned char> targets = bytes;
    std::shuffle(targets.begin(), targets.end(), random);
    std::vector<settings::EntryToWrite> entries;
    for (std::size_t i = 0; i < bytes.size(); ++i)
      entries.push_back({bytes[i], std::string(1, static_cast<char>(targets[i]))});
    put("quillix1.dat", settingsFile(entries));
    const std::string what = "round " + std::to_string(round);

    const RunOutput inverted = dat({"invert", "quillix1.dat", "quillix2.dat"});
    ASSERT_EQ(inverted.status, 0) << what << inverted.standardError;
    EXPECT_EQ(inverted.standardOutput + inverted.standardError, "") << what;
    const RunOutput checked = dat({"check", "quillix2.dat"});
    EXPECT_EQ(checked.status, 0) << what << checked.standardError;

    // The first round sends an empty file there and back, the others 1 to 400000 random bytes.
    const std::string input = randomBytes(random, round == 0 ? 0 : 1 + random() % 400000);
    put("in.bin", input);
    ASSERT_EQ(run({"in.bin", "there.bin", "/1"}).status, 0);
    ASSERT_EQ(run({"there.bin", "back.bin", "/2"}).status, 0);
    EXPECT_EQ(files()["back.bin"], input) << what;
    // Inverted twice, a table does what it did.
    ASSERT_EQ(dat({"invert", "quillix2.dat", "-"}).status, 0);
    // Without OUT the inverse goes to standard output, as it does with "-" in the line above.
    put("quillix3.dat", dat({"invert", "quillix2.dat"}).standardOutput);
    // diff ends with 0 only where the two tables do the same to each byte, so the comment lines
    // and delimiters of the two files may differ.
    EXPECT_EQ(dat({"diff", "quillix1.dat", "quillix3.dat"}).status, 0) << what;
  }
}

TEST_F(Dat, InvertNamesEveryReasonAndWritesNothing) {
  // A and B change places and can be undone. C, E and H each stand for another reason: a result
  // that the table leaves as it is, a deletion, and a result that another byte already has. The
  // three must be named in one run, each with its line.
  put("t.dat", "=|\nA|B|\nB|A|\nC|D|\nE||\nH|B|\n");
  const RunOutput output = dat({"invert", "t.dat", "out.dat"});
  EXPECT_EQ(output.status, 1);
  EXPECT_EQ(output.standardOutput, "");
  EXPECT_EQ(output.standardError,
            "t.dat:4: error: 'C' (0x43) becomes 'D' (0x44), which the table leaves as it is\n"
            "t.dat:5: error: 'E' (0x45) is deleted: nothing can bring it back\n"
            "t.dat:6: error: 'H' (0x48) becomes 'B' (0x42), as 'A' (0x41) does on line 2\n"
            "quillix-dat invert: t.dat has no inverse\n");
  EXPECT_FALSE(fs::exists(path("out.dat")));
}

// A table written over itself would be lost whatever came of the run: OUT
// that is SETTINGS by any name is refused before anything is written.
TEST_F(Dat, InvertRefusesToWriteOverItsOwnTable) {
  if (testing_support::windowsProgram()) GTEST_SKIP() << "POSIX links";
  // The two bytes change places, so this table does have an inverse; the refusal can only come
  // from the name of the output.
  const std::string table = "=|\na|b|\nb|a|\n";
  put("X.dat", table);
  fs::create_symlink("X.dat", path("link.dat"));
  fs::create_hard_link(path("X.dat"), path("hard.dat"));
  // The same file by four names: as it is, with a directory in front, through a symbolic link and
  // through a hard link. Comparing the names as text would notice just the first.
  for (const std::string out : {"X.dat", "./X.dat", "link.dat", "hard.dat"}) {
    const RunOutput output = dat({"invert", "X.dat", out});
    EXPECT_EQ(output.standardOutput, "") << out;
    EXPECT_EQ(output.standardError, "quillix-dat: OUT is SETTINGS itself (" + out +
                                        "): give another name\nUsage: quillix-dat invert SETTINGS [OUT] (--help "
                                        "tells more)\n")
        << out;
    EXPECT_EQ(output.status, 64) << out;
    EXPECT_EQ(testing_support::readFile(path("X.dat")), table) << out;
  }
  EXPECT_EQ(temporaryFiles(), std::vector<fs::path>());
}

// make and invert write their file aside: one that fails part-way leaves
// the earlier file of its name whole.
TEST_F(Dat, AFailedWriteLeavesTheEarlierSettingsFileAsItWas) {
  if (testing_support::windowsProgram()) GTEST_SKIP() << "a file-size limit on a Linux process";
  put("t.dat", "=|\na|b|\nb|a|\n");
  put("old.dat", "the earlier settings file");
  RunOptions options;
  options.program = QUILLIX_DAT_PROGRAM;
  // The limit must stay below the size of what make and invert write here; otherwise the writes
  // would succeed and nothing would be tested.
  options.fileSizeLimit = 100;
  for (const std::vector<std::string>& words :
       {std::vector<std::string>{"make", "CP866", "UTF-8", "old.dat"}, {"invert", "t.dat", "old.dat"}}) {
    const RunOutput output = run(words, options);
    EXPECT_NE(output.status, 0) << words[0];
    // The message has to name the file the user asked for, even though the data was on its way to
    // another one.
    EXPECT_NE(output.standardError.find("old.dat"), std::string::npos) << words[0] << ": " << output.standardError;
    EXPECT_EQ(testing_support::readFile(path("old.dat")), "the earlier settings file") << words[0];
    // The unfinished file written aside must be gone as well.
    EXPECT_EQ(temporaryFiles(), std::vector<fs::path>()) << words[0];
  }
}

TEST_F(Dat, DiffListsTheBytesOnWhichTwoTablesDiffer) {
  // The entry that turns c into c has no counterpart in b.dat, yet diff must not list it: tables
  // are compared by what they do, not by their entries.
  put("a.dat", "=|\na|b|\nc|c|\n\r||\n");
  // Backslash and r are two ordinary characters here, because a settings file knows no escapes.
  // The report shows them as 5C 72 and doubles the backslash.
  put("b.dat", "; the same but for one entry\n=|\na|b|\n\r|\\r|\n");
  RunOutput output = dat({"diff", "a.dat", "b.dat"});
  EXPECT_EQ(output.status, 1);
  EXPECT_EQ(output.standardOutput, "a.dat:4: byte 0x0D (CR): deleted; b.dat:4: \"\\\\r\" (5C 72)\n");
  EXPECT_EQ(output.standardError, "");
  output = dat({"diff", "a.dat", "a.dat"});
  EXPECT_EQ(output.status, 0);
  EXPECT_EQ(output.standardOutput + output.standardError, "");
  output = dat({"diff", "a.dat"});
  EXPECT_EQ(output.status, 64);
}

// A name that holds a line end, a CR and a terminal's escape sequences is
// written quoted for the shell, in errors, skips and reports alike: it forges
// no line, and no control byte of it reaches the terminal.
TEST_F(Dat, NamesCanNeitherForgeALineNorDriveTheTerminal) {
  if (testing_support::windowsProgram()) GTEST_SKIP() << "no such names on Windows";
  // The line feed would start a forged message, the CR would return to the start of the line, and
  // the two escape sequences would set a terminal's title and clear its screen. The name has no
  // slash, so it is a valid file name.
  const std::string name = "x\nfake.txt: error: forged\r\x1b]0;owned\a\x1b[2J";
  // `name` behind `before`, as a message gives it.
  const auto quoted = [](const std::string& before) {
    // The quoting that shells such as bash read back: ordinary text in single quotes, control
    // bytes in $'...' as \n, \r, \a or octal \033. The parts touch, so they form one word, and the
    // text of `before` falls inside the first of them.
    return "'" + before + R"(x'$'\n''fake.txt: error: forged'$'\r\033'']0;owned'$'\a\033''[2J')";
  };
  put("t.dat", "=|\n\r||\n");
  put(name, "a\x01\r\n");
  put("bad" + name, "no delimiter\n");
  fs::create_directory(path("tree"));
  // A link that leads nowhere, inside a directory given to convert: it has to be skipped and
  // named, not followed.
  fs::create_symlink("elsewhere", path("tree/" + name));
  struct Case {
    std::vector<std::string> arguments;
    int status;
    std::string out;
    std::string err;
  };
  // The names go through different paths: reports, totals, the messages for files that cannot be
  // opened, the findings on a table, and the errors and skips of convert. With three files convert
  // counts one converted, the link skipped and the missing one failed, which gives status 1.
  const Case cases[] = {
      {{"stats", "--table", "t.dat", name, "gone" + name},
       4,
       quoted("") + ": 4 bytes in, 3 bytes out; 3 unchanged, 0 changed, 1 deleted, 0 expanded\n" + quoted("") +
           ": line ends: 1 CR LF, 0 LF, 0 CR\n" + quoted("") +
           ":1:2: byte 0x01 (offset 1): 1 time, not in the table\n" + quoted("") + ": a run would change it\n" +
           "total: byte 0x01: 1 time in 1 file, not in the table; first " + quoted("") +
           ":1:2 (offset 1)\ntotal: 2 files, 1 not read, 4 bytes in, 3 bytes out; a run would change 1\n",
       "quillix-dat: cannot open " + quoted("gone") + ": no such file\n"},
      {{"stats", "--table", "bad" + name, name},
       2,
       "",
       quoted("bad") + ": error: no delimiter definition: the file holds no '='\n"},
      {{"convert", "--table", "t.dat", "--into", "out", name, "gone" + name, "tree"},
       1,
       "3 files: 1 converted, 0 unchanged, 1 skipped, 1 failed\n",
       quoted("gone") + ": error: no such file\n" + quoted("tree/") + ": skipped: symbolic link\n"},
      {{"convert", "--table", "t.dat", "--into", "out", "--files-from", "gone" + name},
       1,
       "1 file: 0 converted, 0 unchanged, 0 skipped, 1 failed\n",
       "quillix-dat: cannot open " + quoted("gone") + ": no such file\n"},
  };
  for (const Case& c : cases) {
    const std::string what = ::testing::PrintToString(c.arguments);
    const RunOutput output = dat(c.arguments);
    EXPECT_EQ(output.status, c.status) << what;
    EXPECT_EQ(output.standardOutput, c.out) << what;
    EXPECT_EQ(output.standardError, c.err) << what;
  }
  // The quoting concerns messages alone: the converted file carries the raw name, and its CR is
  // gone.
  EXPECT_EQ(files()["out/" + name], "a\x01\n");
}

}  // namespace
