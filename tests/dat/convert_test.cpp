// quillix-dat convert's words: the switch counts only as the first word,
// and a PATH spelled as the switch that is no file was meant as one.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "tests/dat/dat_fixture.h"

namespace {

namespace fs = std::filesystem;
using testing_support::Dat;
using testing_support::RunOutput;

// A PATH spelled as the switch that is no file was meant as the switch: the
// run is refused before anything is read or written, rather than going on
// with /0's table, and the hint is stats' own.
TEST_F(Dat, ConvertRefusesTheSwitchOutOfPlace) {
  struct Case {
    std::vector<std::string> arguments;
    int status;
    std::string out;
    std::string err;
  };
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
    const std::string what = ::testing::PrintToString(c.arguments);
    const RunOutput output = dat(c.arguments);
    EXPECT_EQ(output.status, c.status) << what;
    EXPECT_EQ(output.standardOutput, c.out) << what;
    EXPECT_EQ(output.standardError, c.err) << what;
    EXPECT_EQ(files(), before) << what;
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
