/*
 * Covers the two halves of what subcommands with --undo share: the rule that turns a parsed
 * command line into an UndoRequest, and the words put into reports. The first test sends each list
 * of words through a real Subcommand::parse and hands the resulting line to undoRequest, so the
 * option table and the rule are tried together. The second calls the text functions directly with
 * values built by hand and compares whole strings, so a change of wording, order or line end fails
 * here. Neither needs a settings file or a table.
 */
#include "dat/undo_table.h"

#include <gtest/gtest.h>

#include <bitset>
#include <string>
#include <vector>

namespace {

std::string noHelp() { return "Tells nothing.\n"; }

// What every subcommand with --undo reads of its command line: convert and
// stats have --skip-utf8 too, which the way back refuses.
TEST(UndoRequest, TheRuleOfTheUndoOptionsForEverySubcommand) {
  const dat::Subcommand subcommand(
      "test", "[--undo [--substitute HEX]] [--skip-utf8]",
      {{"--undo", "", ""}, {"--substitute", "", dat::kSubstituteNeeds}, {"--skip-utf8", "", ""}}, noHelp);
  // `byte` is compared just in the rows where `substitute` is true; elsewhere '?' is a filler. The
  // characters are the ASCII forms of the digits given: 3F is '?', 0a is '\n', 2A is '*'. In the
  // row with --substitute twice, 20 and then 2A must give '*', so the last one counts.
  const struct {
    std::vector<std::string> words;
    bool undo;
    bool substitute;
    unsigned char byte;
    std::string problem;
  } cases[] = {
      {{}, false, false, '?', ""},
      {{"--undo"}, true, false, '?', ""},
      {{"--undo", "--substitute", "3F"}, true, true, '?', ""},
      {{"--substitute=0a", "--undo"}, true, true, '\n', ""},
      {{"--undo", "--substitute", "20", "--substitute", "2A"}, true, true, '*', ""},
      {{"--skip-utf8"}, false, false, '?', ""},
      {{"--undo", "--skip-utf8"}, true, false, '?', dat::kUndoSkipsNothing},
      {{"--substitute", "3F"}, false, false, '?', dat::kSubstituteWithoutUndo},
      {{"--undo", "--substitute", "F"},
       true,
       false,
       '?',
       "--substitute takes a byte in two hex digits, as 3F, not F"},
      {{"--undo", "--substitute", "0x3F"},
       true,
       false,
       '?',
       "--substitute takes a byte in two hex digits, as 3F, not 0x3F"},
      {{"--undo", "--substitute", "g0"},
       true,
       false,
       '?',
       "--substitute takes a byte in two hex digits, as 3F, not g0"},
  };
  for (const auto& c : cases) {
    const dat::SubcommandLine line = subcommand.parse(c.words);
    // The parser must accept every row, even those that are refused later: the refusals under test
    // come from undoRequest, not from parse.
    ASSERT_EQ(line.problem, "") << ::testing::PrintToString(c.words);
    const dat::UndoRequest request = dat::undoRequest(line);
    const std::string what = ::testing::PrintToString(c.words);
    EXPECT_EQ(request.problem, c.problem) << what;
    // A refused request is judged by its problem alone, so `undo` and `substitute` in those rows
    // are not compared.
    if (!c.problem.empty()) continue;
    EXPECT_EQ(request.undo, c.undo) << what;
    EXPECT_EQ(request.options.substitute, c.substitute) << what;
    if (c.substitute) {
      EXPECT_EQ(request.options.substituteByte, c.byte) << what;
    }
  }
}

// The words of the deleted bytes and of the substituted units, one and many.
TEST(UndoTexts, CountAndNameTheirBytes) {
  std::bitset<substitution::kByteValues> deleted;
  EXPECT_EQ(dat::deletedBytesText(deleted), "");
  EXPECT_EQ(dat::deletedBytesLine("convert", deleted), "");
  deleted.set(0x0D);
  EXPECT_EQ(dat::deletedBytesText(deleted), "0D is deleted by this table and not restored");
  deleted.set(0x1A);
  // Set last but expected first: the line lists the bytes in ascending order.
  deleted.set(0x00);
  EXPECT_EQ(dat::deletedBytesLine("convert", deleted),
            "quillix-dat convert: 00, 0D, 1A are deleted by this table and not restored\n");

  EXPECT_EQ(dat::substitutedText(1, true, 0x3F), "1 character substituted by 0x3F");
  EXPECT_EQ(dat::substitutedText(12, true, 0x20), "12 characters substituted by 0x20");
  EXPECT_EQ(dat::substitutedText(1, false, 0x3F), "1 byte substituted by 0x3F");
  EXPECT_EQ(dat::substitutedText(2, false, 0x3F), "2 bytes substituted by 0x3F");

  substitution::Unreadable unreadable;
  unreadable.byte = 1234;
  unreadable.line = 7;
  // Four places, of which `length` says three count: the trailing 0 must not show up as "00" in
  // the text.
  unreadable.bytes = {0xE2, 0x82, 0xAC, 0};
  unreadable.length = 3;
  EXPECT_EQ(dat::unreadableText("notes/a b.txt", unreadable),
            "notes/a b.txt: error: byte 1234 (line 7): E2 82 AC has no byte in this table\n");
  // A line end in the name is escaped, which keeps the report on one line; the blank in the name
  // above needs no quotes.
  EXPECT_EQ(dat::unreadableText("x\ny.txt", unreadable),
            "'x'$'\\n''y.txt': error: byte 1234 (line 7): E2 82 AC has no byte in this table\n");
}

}  // namespace
