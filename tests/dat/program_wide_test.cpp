// quillix-dat as a whole: the subcommand word, the rule by which every
// subcommand reads its words, what becomes of its reports on a full device
// or a closed pipe, standard input read once, settings files written aside,
// and names shown quoted.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <utility>
#include <vector>

#include "tests/dat/dat_fixture.h"

namespace {

namespace fs = std::filesystem;
using testing_support::Dat;
using testing_support::RunOptions;
using testing_support::RunOutput;

TEST_F(Dat, SubcommandWord) {
  // `out`: the beginning of standard output.
  using Case = testing_support::DatRun;
  const std::string usage = "Usage: quillix-dat SUBCOMMAND [ARGUMENTS] (--help lists them)\n";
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
    expectBeginning(dat(c.arguments), c);
    EXPECT_TRUE(files().empty()) << ::testing::PrintToString(c.arguments);
  }
}

// A report that cannot reach standard output is lost: the status says so.
TEST_F(Dat, AReportThatCannotBeWrittenFailsTheRun) {
  if (!fs::exists("/dev/full")) GTEST_SKIP() << "no /dev/full";
  put("t.dat", "=|\na|b|\n");
  put("in.txt", "abc\n");
  const std::string lost = "quillix-dat: cannot write standard output: No space left on device\n";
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
  for (int i = 0; i < 5000; ++i) names += " in.txt";
  RunOptions options;
  options.program = "/bin/sh";
  const RunOutput output = run({"-c", "{ '" + std::string(QUILLIX_DAT_PROGRAM) + "' stats --table t.dat" + names +
                                          "; echo $? >status; } | head -c 1 >/dev/null"},
                               options);
  EXPECT_EQ(output.standardError, "");
  EXPECT_EQ(files()["status"], "141\n");
}

// Every subcommand reads its words by one rule, and its usage error repeats
// the first line of its help.
TEST_F(Dat, OneRuleForTheWordsOfEverySubcommand) {
  for (const std::string subcommand :
       {"make", "check", "show", "which", "stats", "invert", "diff", "filter", "git-filter"}) {
    const std::string help = dat({subcommand, "--help"}).standardOutput;
    const std::string usage = help.substr(0, help.find('\n'));
    EXPECT_EQ(usage.rfind("Usage: quillix-dat " + subcommand + " ", 0), 0u) << subcommand;
    const RunOutput refused = dat({subcommand, "x", "--bogus"});
    EXPECT_EQ(refused.status, 64) << subcommand;
    EXPECT_EQ(refused.standardError, "quillix-dat: unknown option --bogus\n" + usage + " (--help tells more)\n")
        << subcommand;
    EXPECT_EQ(dat({subcommand, "x", "-h"}).standardOutput, help) << subcommand;
  }

  put("t.dat", "=|\na|b|\n");
  put("swap.dat", "=|\na|b|\nb|a|\n");
  put("in.txt", "abc\n");
  // `out`: the beginning of standard output.
  using Case = testing_support::DatRun;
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
    expectBeginning(dat(c.arguments), c);
  }
}

// "-" is standard input for check, show and stats (a FILE or the table),
// named <stdin> in what they write; it can be read only once a run, by
// convert's table and list too.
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
      // convert's table and its list: the table would take the names.
      {"good.dat",
       {"convert", "--table", "-", "--files-from", "-", "--into", "new"},
       64,
       "",
       "quillix-dat: standard input (-) can be read only once\nUsage: quillix-dat convert [/N | --table SETTINGS] "
       "(--into DIR | --in-place) [OPTION...] [--] PATH... (--help tells more)\n"},
  };
  for (const Case& c : cases) {
    expectBeginning(datFed(c.input, c.arguments), {c.arguments, c.status, c.out, c.err});
  }
}

// make and invert write their file aside: one that fails part-way leaves
// the earlier file of its name whole.
TEST_F(Dat, AFailedWriteLeavesTheEarlierSettingsFileAsItWas) {
  if (testing_support::windowsProgram()) GTEST_SKIP() << "a file-size limit on a Linux process";
  put("t.dat", "=|\na|b|\nb|a|\n");
  put("old.dat", "the earlier settings file");
  RunOptions options;
  options.program = QUILLIX_DAT_PROGRAM;
  options.fileSizeLimit = 100;
  for (const std::vector<std::string>& words :
       {std::vector<std::string>{"make", "CP866", "UTF-8", "old.dat"}, {"invert", "t.dat", "old.dat"}}) {
    const RunOutput output = run(words, options);
    EXPECT_NE(output.status, 0) << words[0];
    EXPECT_NE(output.standardError.find("old.dat"), std::string::npos) << words[0] << ": " << output.standardError;
    EXPECT_EQ(testing_support::readFile(path("old.dat")), "the earlier settings file") << words[0];
    EXPECT_EQ(temporaryFiles(), std::vector<fs::path>()) << words[0];
  }
}

// A name that holds a line end, a CR and a terminal's escape sequences is
// written quoted for the shell, in errors, skips and reports alike: it forges
// no line, and no control byte of it reaches the terminal.
TEST_F(Dat, NamesCanNeitherForgeALineNorDriveTheTerminal) {
  if (testing_support::windowsProgram()) GTEST_SKIP() << "no such names on Windows";
  const std::string name = "x\nfake.txt: error: forged\r\x1b]0;owned\a\x1b[2J";
  // `name` behind `before`, as a message gives it.
  const auto quoted = [](const std::string& before) {
    return "'" + before + R"(x'$'\n''fake.txt: error: forged'$'\r\033'']0;owned'$'\a\033''[2J')";
  };
  put("t.dat", "=|\n\r||\n");
  put(name, "a\x01\r\n");
  put("bad" + name, "no delimiter\n");
  fs::create_directory(path("tree"));
  fs::create_symlink("elsewhere", path("tree/" + name));
  using Case = testing_support::DatRun;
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
  for (const Case& c : cases) expectRun(c);
  EXPECT_EQ(files()["out/" + name], "a\x01\n");
}

TEST_F(Dat, TellsItsVersionAndLicence) {
  using Case = testing_support::DatRun;
  const std::string version =
      "quillix-dat 3.8\nCopyright 2026 the quillix developers. No licence has been granted yet: all rights are "
      "reserved.\n";
  const std::string usage = "Usage: quillix-dat SUBCOMMAND [ARGUMENTS] (--help lists them)\n";
  const Case cases[] = {
      {{"--version"}, 0, version, ""},
      {{"-V"}, 0, version, ""},
      {{"--version", "make"}, 0, version, ""},
      // Only as the first word, as --help: a subcommand's own options follow it.
      {{"stats", "--version"},
       64,
       "",
       "quillix-dat: unknown option --version\nUsage: quillix-dat stats [/N | --table SETTINGS] [--json | "
       "--changed [-0]] FILE... (--help tells more)\n"},
      {{"--versions"}, 64, "", "quillix-dat: unknown option --versions\n" + usage},
  };
  for (const Case& c : cases) expectRun(c);
  // The program's help names them.
  EXPECT_NE(dat({"--help"}).standardOutput.find("  -V, --version      show the version and the licence\n"),
            std::string::npos);
}

// Every subcommand that needs words refuses none, make as the others.
TEST_F(Dat, ASubcommandWithoutItsWordsIsRefused) {
  using Case = testing_support::DatRun;
  const Case cases[] = {
      {{"make"},
       64,
       "",
       "quillix-dat: expected FROM TO FILE, got 0 names\nUsage: quillix-dat make [OPTIONS] FROM TO FILE (--help "
       "tells more)\n"},
      {{"check"}, 64, "", "quillix-dat: expected FILE\nUsage: quillix-dat check FILE... (--help tells more)\n"},
      {{"invert"},
       64,
       "",
       "quillix-dat: give SETTINGS and at most one OUT\nUsage: quillix-dat invert SETTINGS [OUT] (--help tells "
       "more)\n"},
  };
  for (const Case& c : cases) expectRun(c);
  for (const std::string subcommand : {"show", "stats", "diff", "convert"}) {
    const RunOutput output = dat({subcommand});
    EXPECT_EQ(output.status, 64) << subcommand;
    EXPECT_EQ(output.standardOutput, "") << subcommand;
  }
  EXPECT_TRUE(files().empty());
}

}  // namespace
