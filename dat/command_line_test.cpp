/*
 * Runs parseCommandLine over a table of command lines and compares the kind, the problem and the
 * option flags of each. The three names are compared for one line only, at the end.
 */
#include "dat/command_line.h"

#include <gtest/gtest.h>

namespace {

using dat::CommandLine;

// Problems are compared as whole strings, so rewording a message in the parser breaks the rows
// that expect it.
TEST(GeneratorCommandLine, Cases) {
  // The last two fields have defaults, so a row that turns on neither transliteration nor kept
  // controls can leave them out.
  struct Case {
    std::vector<std::string> words;
    CommandLine::Kind kind;
    bool strict;
    std::string problem;
    bool transliterate = false;
    bool keepControls = false;
  };
  // The rows keep to the borders of the rules: a lone - is a file name, -- lets -out.dat be one,
  // and one operand gives "1 name" but two give "2 names". Of two --controls the later wins: keep
  // followed by convert leaves keepControls false.
  const Case cases[] = {
      {{}, CommandLine::Kind::help, false, ""},
      {{"--help"}, CommandLine::Kind::help, false, ""},
      {{"CP437", "-h"}, CommandLine::Kind::help, false, ""},
      {{"CP437", "UTF-8", "out.dat"}, CommandLine::Kind::run, false, ""},
      {{"--strict", "CP437", "UTF-8", "out.dat"}, CommandLine::Kind::run, true, ""},
      {{"CP437", "UTF-8", "out.dat", "-s"}, CommandLine::Kind::run, true, ""},
      {{"CP437", "UTF-8", "--", "-out.dat"}, CommandLine::Kind::run, false, ""},
      {{"CP437", "UTF-8", "-"}, CommandLine::Kind::run, false, ""},
      {{"CP437", "UTF-8"}, CommandLine::Kind::bad, false, "expected FROM TO FILE, got 2 names"},
      {{"CP437"}, CommandLine::Kind::bad, false, "expected FROM TO FILE, got 1 name"},
      {{"a", "b", "c", "d"}, CommandLine::Kind::bad, false, "expected FROM TO FILE, got 4 names"},
      {{"-x", "a", "b", "c"}, CommandLine::Kind::bad, false, "unknown option -x"},
      {{"-t", "CP866", "KOI8-R", "out.dat"}, CommandLine::Kind::run, false, "", true},
      {{"CP866", "KOI8-R", "out.dat", "--translit", "-s"}, CommandLine::Kind::run, true, "", true},
      {{"--controls", "keep", "IBM037", "UTF-8", "out.dat"}, CommandLine::Kind::run, false, "", false, true},
      {{"IBM037", "--controls=keep", "UTF-8", "out.dat"}, CommandLine::Kind::run, false, "", false, true},
      {{"--controls=keep", "--controls", "convert", "a", "b", "c"},
       CommandLine::Kind::run,
       false,
       "",
       false,
       false},
      {{"a", "b", "c", "--controls"}, CommandLine::Kind::bad, false, "--controls needs a value: keep or convert"},
      {{"--controls", "a", "b", "c"}, CommandLine::Kind::bad, false, "--controls takes keep or convert, not 'a'"},
      {{"--controls=", "a", "b", "c"}, CommandLine::Kind::bad, false, "--controls takes keep or convert, not ''"},
      {{"--translit=yes", "a", "b", "c"}, CommandLine::Kind::bad, false, "unknown option --translit=yes"},
      {{"CP866", "KOI8-R//TRANSLIT", "out.dat"},
       CommandLine::Kind::bad,
       false,
       "'KOI8-R//TRANSLIT': a set name holds no '/' (--translit transliterates)"},
      {{"CP866//IGNORE", "KOI8-R", "o"},
       CommandLine::Kind::bad,
       false,
       "'CP866//IGNORE': a set name holds no '/' (--translit transliterates)"},
      {{"", "UTF-8", "out.dat"}, CommandLine::Kind::bad, false, "FROM is empty: name a character set"},
      {{"CP437", "", "out.dat"}, CommandLine::Kind::bad, false, "TO is empty: name a character set"},
  };
  for (const Case& c : cases) {
    const CommandLine line = dat::parseCommandLine(c.words);
    // Added to each expectation, since the loop runs them all from the same lines and a failure
    // would not tell which row it came from.
    const std::string shown = ::testing::PrintToString(c.words);
    EXPECT_EQ(line.kind, c.kind) << shown;
    EXPECT_EQ(line.strict, c.strict) << shown;
    EXPECT_EQ(line.problem, c.problem) << shown;
    EXPECT_EQ(line.transliterate, c.transliterate) << shown;
    EXPECT_EQ(line.keepControls, c.keepControls) << shown;
  }
  // The table shows only that this line is accepted; here the names must also land in their
  // places, with the leading '-' kept and the -- itself dropped.
  const CommandLine line = dat::parseCommandLine({"CP437", "UTF-8", "--", "-out.dat"});
  EXPECT_EQ(line.from, "CP437");
  EXPECT_EQ(line.to, "UTF-8");
  EXPECT_EQ(line.outputName, "-out.dat");
}

}  // namespace
