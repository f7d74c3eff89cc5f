// quillix-dat on the slips a user makes and the small questions a user
// asks: a switch in the wrong place, a subcommand with no words, the
// version; and the one-line answers of invert and stats' totals.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/program_fixture.h"

namespace {

namespace fs = std::filesystem;
using testing_support::RunOptions;
using testing_support::RunOutput;

class DatSlips : public testing_support::Program {
 protected:
  RunOutput dat(const std::vector<std::string>& arguments) {
    RunOptions options;
    options.program = QUILLIX_DAT_PROGRAM;
    return run(arguments, options);
  }
};

struct Case {
  std::vector<std::string> arguments;
  int status;
  std::string out;
  std::string err;
};

void expectRuns(const RunOutput& output, const Case& c) {
  const std::string what = ::testing::PrintToString(c.arguments);
  EXPECT_EQ(output.status, c.status) << what;
  EXPECT_EQ(output.standardOutput, c.out) << what;
  EXPECT_EQ(output.standardError, c.err) << what;
}

TEST_F(DatSlips, TellsItsVersionAndLicence) {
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
  for (const Case& c : cases) expectRuns(dat(c.arguments), c);
  // The program's help names them.
  EXPECT_NE(dat({"--help"}).standardOutput.find("  -V, --version      show the version and the licence\n"),
            std::string::npos);
}

// Every subcommand that needs words refuses none, make as the others.
TEST_F(DatSlips, ASubcommandWithoutItsWordsIsRefused) {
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
  for (const Case& c : cases) expectRuns(dat(c.arguments), c);
  for (const std::string subcommand : {"show", "stats", "diff", "convert"}) {
    const RunOutput output = dat({subcommand});
    EXPECT_EQ(output.status, 64) << subcommand;
    EXPECT_EQ(output.standardOutput, "") << subcommand;
  }
  EXPECT_TRUE(files().empty());
}

// A PATH spelled as the switch that is no file was meant as the switch: the
// run is refused before anything is read or written, rather than going on
// with /0's table, and the hint is stats' own.
TEST_F(DatSlips, ConvertRefusesTheSwitchOutOfPlace) {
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
    expectRuns(dat(c.arguments), c);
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

// A table that makes several bytes of one byte has no inverse, whatever
// else it does: one line says so, with the first few of those bytes.
TEST_F(DatSlips, InvertSaysInOneLineWhySeveralBytesHaveNoInverse) {
  put("one.dat", "=|\nA|B|\nB|A|\nC|D|\nF|GG|\n");
  put("two.dat", "=|\nF|GG|\n\x80|\xc3\x87|\n");
  put("four.dat", "=|\n\r||\nc|cc|\nd|dd|\ne|ee|\nf|ff|\n");
  fs::copy_file(fs::path(QUILLIX_SOURCE_DIR) / "examples" / "cp437-to-utf8.dat", path("cp437-to-utf8.dat"));
  const std::string reason = " has no inverse: ";
  const std::string why = " several bytes, which no settings file can turn back into one: ";
  const Case cases[] = {
      {{"invert", "one.dat", "out.dat"},
       1,
       "",
       "quillix-dat invert: one.dat" + reason + "1 byte becomes" + why + "'F' (0x46) on line 5\n"},
      {{"invert", "two.dat", "out.dat"},
       1,
       "",
       "quillix-dat invert: two.dat" + reason + "2 bytes become" + why +
           "'F' (0x46) on line 2 and 0x80 on line 3\n"},
      {{"invert", "four.dat"},
       1,
       "",
       "quillix-dat invert: four.dat" + reason + "4 bytes become" + why +
           "'c' (0x63) on line 3, 'd' (0x64) on line 4, 'e' (0x65) on line 5 and 1 more\n"},
      {{"invert", "cp437-to-utf8.dat", "out.dat"},
       1,
       "",
       "quillix-dat invert: cp437-to-utf8.dat" + reason + "128 bytes become" + why +
           "0x80 on line 8, 0x81 on line 9, 0x82 on line 10 and 125 more\n"},
  };
  for (const Case& c : cases) expectRuns(dat(c.arguments), c);
  EXPECT_FALSE(fs::exists(path("out.dat")));
}

// The totals count every FILE named, and say how many could not be read.
TEST_F(DatSlips, StatsTotalsCountTheNamesGiven) {
  put("quillix0.dat", "=|\na|b|\n");
  put("a.txt", "abc");
  const Case cases[] = {
      {{"stats", "a.txt", "missing"},
       4,
       "a.txt: 3 bytes in, 3 bytes out; 2 unchanged, 1 changed, 0 deleted, 0 expanded\n"
       "a.txt: line ends: 0 CR LF, 0 LF, 0 CR\n"
       "a.txt: a run would change it\n"
       "total: 2 files, 1 not read, 3 bytes in, 3 bytes out; a run would change 1\n",
       "quillix-dat: cannot open missing: no such file\n"},
      {{"stats", "--json", "missing", "a.txt"},
       4,
       R"({"file":"a.txt","bytes_in":3,"bytes_out":3,"unchanged":2,"changed":1,"deleted":0,"expanded":0,)"
       R"("unmentioned":[],"line_ends":{"crlf":0,"lf":0,"cr":0},"would_change":true})"
       "\n"
       R"({"total":{"files":2,"bytes_in":3,"bytes_out":3,"would_change":1,"not_read":1,"unmentioned":[]}})"
       "\n",
       "quillix-dat: cannot open missing: no such file\n"},
      {{"stats", "missing", "gone"},
       4,
       "total: 2 files, 2 not read, 0 bytes in, 0 bytes out; a run would change 0\n",
       "quillix-dat: cannot open missing: no such file\nquillix-dat: cannot open gone: no such file\n"},
  };
  for (const Case& c : cases) expectRuns(dat(c.arguments), c);
}

}  // namespace
