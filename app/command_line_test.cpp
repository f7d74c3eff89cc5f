/*
 * Checks the parser and the name derivation against tables of inputs and expected results. The
 * first table goes through parseCommandLine, the second calls deriveOutputName directly. A failed
 * expectation prints the row's input, which is how the row is found.
 */
#include "app/command_line.h"

#include <gtest/gtest.h>

namespace {

using app::CommandLine;
using Kind = app::CommandLine::Kind;

TEST(CommandLine, EveryForm) {
  struct Case {
    std::vector<std::string> arguments;
    Kind kind;
    std::string inputName;
    std::string outputName;
    char digit;
  };
  const Case cases[] = {
      {{}, Kind::usage, "", "", '0'},
      {{"IN.TXT"}, Kind::run, "IN.TXT", "IN.qlx", '0'},
      {{"/5"}, Kind::run, "/5", "/5.qlx", '0'},
      {{"IN.TXT", "/5"}, Kind::run, "IN.TXT", "IN.qlx", '5'},
      {{"IN.TXT", "/12"}, Kind::run, "IN.TXT", "IN.qlx", '1'},
      {{"IN.TXT", "/9"}, Kind::run, "IN.TXT", "IN.qlx", '9'},
      {{"IN.TXT", "OUT.TXT"}, Kind::run, "IN.TXT", "OUT.TXT", '0'},
      {{"IN.TXT", "/x"}, Kind::badSwitch, "IN.TXT", "", '0'},
      {{"IN.TXT", "/"}, Kind::badSwitch, "IN.TXT", "", '0'},
      {{"IN.TXT", "OUT.TXT", "3"}, Kind::badSwitch, "IN.TXT", "", '0'},
      {{"IN.TXT", "/3", "OUT.TXT"}, Kind::badSwitch, "IN.TXT", "", '0'},
      {{"IN.TXT", "OUT.TXT", "/"}, Kind::badSwitch, "IN.TXT", "", '0'},
      {{"IN.TXT", "/1", "/2"}, Kind::run, "IN.TXT", "/1", '2'},
      {{"IN.TXT", "OUT.TXT", "/3", "MORE"}, Kind::run, "IN.TXT", "OUT.TXT", '3'},
      {{"IN.TXT", "OUT.TXT", "/3x"}, Kind::run, "IN.TXT", "OUT.TXT", '3'},
      {{"X.qlx"}, Kind::run, "X.qlx", "X.qlx", '0'},
      {{"IN.TXT", ""}, Kind::run, "IN.TXT", "", '0'},
  };
  for (const Case& c : cases) {
    std::string shown;
    // Brackets keep the words apart: "IN.TXT" and an empty word show as [IN.TXT][].
    for (const std::string& word : c.arguments) shown += "[" + word + "]";
    const CommandLine line = app::parseCommandLine(c.arguments);
    EXPECT_EQ(line.kind, c.kind) << shown;
    // For usage and badSwitch only the kind is compared, so the names and the digit in those rows
    // have no effect.
    if (line.kind != Kind::run) continue;
    EXPECT_EQ(line.inputName, c.inputName) << shown;
    EXPECT_EQ(line.outputName, c.outputName) << shown;
    EXPECT_EQ(line.digit, c.digit) << shown;
  }
}

TEST(CommandLine, DerivesTheOutputName) {
  // The '.' that cuts may stand in a directory: "..\\IN.TXT" has one at index 0, so nothing is
  // left before ".qlx". The last row expects a name of 300 characters to come through without
  // being shortened.
  const std::pair<std::string, std::string> cases[] = {
      {"DATA.TXT", "DATA.qlx"},
      {"A.B.C", "A.qlx"},
      {"README", "README.qlx"},
      {"..\\IN.TXT", ".qlx"},
      {"dir.d/file.txt", "dir.qlx"},
      {"/tmp/in.txt", "/tmp/in.qlx"},
      {".profile", ".qlx"},
      {"X.qlx", "X.qlx"},
      {"", ".qlx"},
      {std::string(300, 'n') + ".txt", std::string(300, 'n') + ".qlx"},
  };
  for (const auto& [input, output] : cases) EXPECT_EQ(app::deriveOutputName(input), output) << input;
}

}  // namespace
