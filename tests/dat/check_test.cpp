// quillix-dat check: its findings as editors read them, the hints at what a
// bad line is, and the examples found clean.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "tests/dat/dat_fixture.h"

namespace {

namespace fs = std::filesystem;
using testing_support::Dat;
using testing_support::RunOutput;

// Each run gives its arguments, exit status, standard output and standard error. The status is 0
// with no findings, 1 with warnings only, 2 with an error, 3 when a file cannot be opened and 64
// for wrong usage. Findings go to standard output, and the tool's own failures to standard error.
TEST_F(Dat, CheckReportsAsEditorsReadIt) {
  // The replacement for CR is a bare LF, so this entry spans a line end. Its closing delimiter
  // follows the LF, so nothing is reported.
  put("clean.dat", "; CR to LF\r\n=|\r\n\r|\n|\r\n");
  put("warned.dat", "=|\r\na|xy\r\nb|z|\r\nc|ABCDEFGHIJKLMNOPQRSTUVWXY|\r\nc|d|\r\ne|x");
  put("refused.dat", "=|\r\na|xy\r\nb|z|\r\n\r\n");
  put("no definition.dat", "a|b|\r\n");
  using Case = testing_support::DatRun;
  // Kept apart from the table because several runs expect the same text, alone or followed by that
  // of another file.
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
  // With several files the highest status wins: 0, 3 and 1 give 3, and 1 and 2 give 2. A file that
  // cannot be opened does not end the run, as the findings for the file after it are still
  // expected.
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
  for (const Case& c : cases) expectRun(c);
  // Still the four files put above: checking must not add any.
  EXPECT_EQ(files().size(), 4u);
  // rfind from position 0 can match only at the start, so this tests the first line and leaves the
  // rest of the help free to change.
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
    // The name stays the same for each case because the expected findings begin with it.
    put("t.dat", c.file);
    const RunOutput output = dat({"check", "t.dat"});
    EXPECT_EQ(output.status, 2) << c.what;
    EXPECT_EQ(output.standardOutput, c.finding) << c.what;
    EXPECT_EQ(output.standardError, "") << c.what;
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
  // Without a least count the test would pass if the loop met no .dat file at all. A lower bound
  // lets examples be added without a change here.
  EXPECT_GE(checked, 8);
}

}  // namespace
