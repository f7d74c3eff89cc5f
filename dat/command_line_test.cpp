#include "dat/command_line.h"

#include <gtest/gtest.h>

namespace {

using dat::CommandLine;

TEST(GeneratorCommandLine, Cases) {
  struct Case {
    std::vector<std::string> words;
    CommandLine::Kind kind;
    bool strict;
    std::string problem;
  };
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
  };
  for (const Case& c : cases) {
    const CommandLine line = dat::parseCommandLine(c.words);
    const std::string shown = c.words.empty() ? "(none)" : c.words.front();
    EXPECT_EQ(line.kind, c.kind) << shown;
    EXPECT_EQ(line.strict, c.strict) << shown;
    EXPECT_EQ(line.problem, c.problem) << shown;
  }
  const CommandLine line = dat::parseCommandLine({"CP437", "UTF-8", "--", "-out.dat"});
  EXPECT_EQ(line.from, "CP437");
  EXPECT_EQ(line.to, "UTF-8");
  EXPECT_EQ(line.outputName, "-out.dat");
}

}  // namespace
