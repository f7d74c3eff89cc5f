/*
 * Tests the reading of a subcommand's words, its usage and help texts, and the messages for files
 * that cannot be used. said flattens a SubcommandLine into one string, so that each case is a list
 * of words beside the text expected. The subcommands are built with an explicit synopsis, so no
 * test here depends on the program's table.
 */
#include "dat/subcommand.h"

#include <gtest/gtest.h>

namespace {

using dat::Subcommand;

std::string noHelp() { return "Tells nothing.\n"; }
using dat::SubcommandLine;

// One line of what was read: "help", or the switch, the options and the
// operands, or the problem.
std::string said(const SubcommandLine& line) {
  // Help and problem come first and hide the rest, so cases that stop early do not check the
  // options or operands read before.
  if (line.help) return "help";
  if (!line.problem.empty()) return "problem: " + line.problem;
  std::string text;
  if (line.digit) text += std::string("/") + *line.digit + " ";
  // Options print before operands whatever their order in the words, and a flag shows an empty
  // value, as in "--quiet= ".
  for (const SubcommandLine::Given& option : line.options) text += option.name + "=" + option.value + " ";
  for (const std::string& operand : line.operands) text += "[" + operand + "] ";
  return text;
}

// One subcommand with a flag, an option that takes a value and the switch covers each branch of
// parse.
TEST(SubcommandLine, OneRuleForEveryWord) {
  const Subcommand subcommand("test", "[/N] [-q] [--table SETTINGS] FILE...",
                              {{"--quiet", "-q", ""}, {"--table", "", "a settings file"}}, noHelp, true);
  struct Case {
    std::vector<std::string> words;
    std::string said;
  };
  // The order of words matters in several cases: --help before -x gives help, while -x before
  // --help gives the problem. "/55" is an operand because the switch has a single digit.
  const Case cases[] = {
      {{}, ""},
      {{"a", "b"}, "[a] [b] "},
      {{"a", "-q", "b", "--quiet"}, "--quiet= --quiet= [a] [b] "},
      {{"--table", "t.dat", "f", "--table=u.dat"}, "--table=t.dat --table=u.dat [f] "},
      {{"--table", "-q"}, "--table=-q "},
      {{"/5", "f", "/6"}, "/5 [f] [/6] "},
      {{"f", "/5"}, "[f] [/5] "},
      {{"/55", "f"}, "[/55] [f] "},
      {{"-", "--", "-q", "--help"}, "[-] [-q] [--help] "},
      {{"--help"}, "help"},
      {{"f", "--help", "-x"}, "help"},
      {{"f", "-h"}, "help"},
      {{"f", "-x", "--help"}, "problem: unknown option -x"},
      {{"--quiet=yes"}, "problem: unknown option --quiet=yes"},
      {{"--tab", "t.dat"}, "problem: unknown option --tab"},
      {{"f", "--table"}, "problem: --table needs a settings file"},
  };
  for (const Case& c : cases) {
    // Prints the words of a failing case, since the line number is the same for the whole table.
    EXPECT_EQ(said(subcommand.parse(c.words)), c.said) << ::testing::PrintToString(c.words);
  }
  // Without a switch, "/5" is a word like any other.
  const Subcommand plain("plain", "FILE", {}, noHelp);
  // takesSwitch is left at its default, false.
  EXPECT_EQ(said(plain.parse({"/5"})), "[/5] ");
}

TEST(SubcommandLine, TheUsageLineHeadsTheHelp) {
  const Subcommand subcommand("test", "[-q] FILE...", {{"--quiet", "-q", ""}}, noHelp);
  EXPECT_EQ(subcommand.usageLine(), "Usage: quillix-dat test [-q] FILE...\n");
  // Help is the usage line followed directly by what noHelp returns.
  EXPECT_EQ(subcommand.helpText(), "Usage: quillix-dat test [-q] FILE...\nTells nothing.\n");
}

TEST(SubcommandLine, TheTextsOfAFileThatCannotBeUsed) {
  // The detail "ENOENT" must not show, as notFound has words of its own.
  EXPECT_EQ(dat::cannotOpenText("a.dat", platform::Status::failure(platform::ErrorKind::notFound, "ENOENT")),
            "quillix-dat: cannot open a.dat: no such file\n");
  EXPECT_EQ(dat::cannotOpenText("d", platform::Status::failure(platform::ErrorKind::isDirectory, "")),
            "quillix-dat: cannot open d: is a directory\n");
  // The host's own words only where the kind has none: a reason of the
  // output's surroundings reads as the host gives it.
  using platform::ErrorKind;
  EXPECT_EQ(dat::reasonText(platform::Status::failure(ErrorKind::accessDenied, "EACCES")), "permission denied");
  EXPECT_EQ(dat::reasonText(platform::Status::failure(ErrorKind::notRegular, "")), "not a regular file");
  // openFailed has no case in reasonText and so reaches its default.
  EXPECT_EQ(
      dat::reasonText(platform::Status::failure(ErrorKind::openFailed, "its directory takes no new file: x")),
      "its directory takes no new file: x");
  // Without a reason, the colon goes too.
  EXPECT_EQ(dat::cannotReadText("a.dat"), "quillix-dat: cannot read a.dat\n");
  EXPECT_EQ(dat::cannotReadText("a.dat", "Input/output error"),
            "quillix-dat: cannot read a.dat: Input/output error\n");
}

}  // namespace
