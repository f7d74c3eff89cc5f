/*
 * Checks the parts of make that need neither character set tables nor files: how parseMakeLine
 * reads a command line, and the exact wording of its messages. The first two tests run tables of
 * word lists through the parser and compare the resulting fields. The last one calls the text
 * functions directly with hand-made bytes and settings. runMake itself is not called, so the order
 * of its steps is not covered here.
 */
#include "dat/make.h"

#include <gtest/gtest.h>

namespace {

using dat::MakeLine;
using Kind = dat::ByteConversion::Kind;

TEST(MakeCommandLine, Cases) {
  // The last two members have defaults, so rows that involve neither option can leave them out.
  struct Case {
    std::vector<std::string> words;
    MakeLine::Kind kind;
    bool strict;
    std::string problem;
    bool transliterate = false;
    bool keepControls = false;
  };
  // Options are tried before, between and after the operands, since their place must not matter.
  // In the row with "--controls" before "a", the option takes "a" as its value, so the complaint
  // is about that value and not about the two names that remain.
  const Case cases[] = {
      {{}, MakeLine::Kind::bad, false, "expected FROM TO FILE, got 0 names"},
      {{"CP437", "UTF-8", "out.dat"}, MakeLine::Kind::run, false, ""},
      {{"--strict", "CP437", "UTF-8", "out.dat"}, MakeLine::Kind::run, true, ""},
      {{"CP437", "UTF-8", "out.dat", "-s"}, MakeLine::Kind::run, true, ""},
      {{"CP437", "UTF-8"}, MakeLine::Kind::bad, false, "expected FROM TO FILE, got 2 names"},
      {{"CP437"}, MakeLine::Kind::bad, false, "expected FROM TO FILE, got 1 name"},
      {{"a", "b", "c", "d"}, MakeLine::Kind::bad, false, "expected FROM TO FILE, got 4 names"},
      {{"-t", "CP866", "KOI8-R", "out.dat"}, MakeLine::Kind::run, false, "", true},
      {{"CP866", "KOI8-R", "out.dat", "--translit", "-s"}, MakeLine::Kind::run, true, "", true},
      {{"--controls", "keep", "IBM037", "UTF-8", "out.dat"}, MakeLine::Kind::run, false, "", false, true},
      {{"IBM037", "--controls=keep", "UTF-8", "out.dat"}, MakeLine::Kind::run, false, "", false, true},
      {{"--controls=keep", "--controls", "convert", "a", "b", "c"}, MakeLine::Kind::run, false, "", false, false},
      {{"a", "b", "c", "--controls"}, MakeLine::Kind::bad, false, "--controls needs a value: keep or convert"},
      {{"--controls", "a", "b", "c"}, MakeLine::Kind::bad, false, "--controls takes keep or convert, not 'a'"},
      {{"--controls=", "a", "b", "c"}, MakeLine::Kind::bad, false, "--controls takes keep or convert, not ''"},
      {{"CP866", "KOI8-R//TRANSLIT", "out.dat"},
       MakeLine::Kind::bad,
       false,
       "'KOI8-R//TRANSLIT': a set name holds no '/' (--translit transliterates)"},
      {{"CP866//IGNORE", "KOI8-R", "o"},
       MakeLine::Kind::bad,
       false,
       "'CP866//IGNORE': a set name holds no '/' (--translit transliterates)"},
      {{"", "UTF-8", "out.dat"}, MakeLine::Kind::bad, false, "FROM is empty: name a character set"},
      {{"CP437", "", "out.dat"}, MakeLine::Kind::bad, false, "TO is empty: name a character set"},
  };
  for (const Case& c : cases) {
    const MakeLine line = dat::parseMakeLine(c.words);
    // No row gives --delete, so a line that parses must come out without deletions.
    if (c.kind == MakeLine::Kind::run) {
      EXPECT_TRUE(line.deletions.empty()) << ::testing::PrintToString(c.words);
    }
    // A failed EXPECT does not stop the loop; the printed words tell which row it belongs to.
    const std::string shown = ::testing::PrintToString(c.words);
    EXPECT_EQ(line.kind, c.kind) << shown;
    EXPECT_EQ(line.strict, c.strict) << shown;
    EXPECT_EQ(line.problem, c.problem) << shown;
    EXPECT_EQ(line.transliterate, c.transliterate) << shown;
    EXPECT_EQ(line.keepControls, c.keepControls) << shown;
  }
  // After "--" a word that starts with a dash is an operand. Without it "-out.dat" would be read
  // as options.
  const MakeLine line = dat::parseMakeLine({"CP437", "UTF-8", "--", "-out.dat"});
  EXPECT_EQ(line.from, "CP437");
  EXPECT_EQ(line.to, "UTF-8");
  EXPECT_EQ(line.outputName, "-out.dat");
}

// --delete gathers the bytes of every value in the order given, --add the
// files; a byte is one or two hex digits of either case.
TEST(MakeCommandLine, DeletionsAndAdditions) {
  // The rows need no kind of their own: it follows from whether a problem is expected.
  const struct {
    std::vector<std::string> words;
    std::vector<unsigned char> deletions;
    std::vector<std::string> additions;
    std::string problem;
  } cases[] = {
      {{"--delete", "0D,1A", "a", "b", "c"}, {0x0D, 0x1A}, {}, ""},
      {{"--delete=d", "a", "b", "c", "--delete", "ff,00,7f"}, {0x0D, 0xFF, 0x00, 0x7F}, {}, ""},
      {{"--add", "x.dat", "a", "b", "c", "--add=-"}, {}, {"x.dat", "-"}, ""},
      {{"--delete", "", "a", "b", "c"}, {}, {}, "--delete takes bytes in hex, as 0D,1A, not ''"},
      {{"--delete", "0D,", "a", "b", "c"}, {}, {}, "--delete takes bytes in hex, as 0D,1A, not '0D,'"},
      {{"--delete", "0x0D", "a", "b", "c"}, {}, {}, "--delete takes bytes in hex, as 0D,1A, not '0x0D'"},
      {{"--delete", "G", "a", "b", "c"}, {}, {}, "--delete takes bytes in hex, as 0D,1A, not 'G'"},
      {{"a", "b", "c", "--add"}, {}, {}, "--add needs a settings file"},
  };
  for (const auto& c : cases) {
    const MakeLine line = dat::parseMakeLine(c.words);
    const std::string shown = ::testing::PrintToString(c.words);
    EXPECT_EQ(line.problem, c.problem) << shown;
    EXPECT_EQ(line.kind, c.problem.empty() ? MakeLine::Kind::run : MakeLine::Kind::bad) << shown;
    // The lists of a refused line are not compared, and the empty ones in those rows are
    // placeholders.
    if (!c.problem.empty()) continue;
    // In the second row the single digit d gives 0D, and the bytes of the later --delete are
    // appended after it, unsorted: FF stays ahead of 00.
    EXPECT_EQ(line.deletions, c.deletions) << shown;
    // A "-" passes the parser as an ordinary name; runMake is where standard input gets its
    // special treatment.
    EXPECT_EQ(line.additions, c.additions) << shown;
  }
}

TEST(MakeMessages, ReportLines) {
  // 8F and 90 are neighbours, but a run of two is still listed byte by byte.
  EXPECT_EQ(dat::unconvertedText({0x81, 0x8D, 0x8F, 0x90, 0x9D}, Kind::undefined, "CP1252", "UTF-8", false),
            "quillix-dat: 5 bytes are not characters of CP1252 (hex): 81 8D 8F 90 9D; left unchanged\n");
  EXPECT_EQ(dat::unconvertedText({0x98}, Kind::undefined, "CP1251", "UTF-8", false),
            "quillix-dat: 1 byte is not a character of CP1251 (hex): 98; left unchanged\n");
  // F2 to F7 are six in a row and become a range, while FC and FD stay apart. The strict flag
  // takes away the "left unchanged" ending.
  EXPECT_EQ(dat::unconvertedText({0xF2, 0xF3, 0xF4, 0xF5, 0xF6, 0xF7, 0xFC, 0xFD}, Kind::unrepresentable, "CP866",
                                 "KOI8-R", true),
            "quillix-dat: 8 bytes of CP866 have no equivalent in KOI8-R (hex): F2-F7 FC FD\n");
  // This mixes single bytes, the pair 7F 80 and the shortest run that makes a range, A0-A2, with
  // both ends of the byte range, 00 and FF.
  EXPECT_EQ(
      dat::unconvertedText({0x00, 0x7F, 0x80, 0xA0, 0xA1, 0xA2, 0xFF}, Kind::unrepresentable, "A", "B", false),
      "quillix-dat: 7 bytes of A have no equivalent in B (hex): 00 7F 80 A0-A2 FF; left unchanged\n");
  EXPECT_EQ(dat::unconvertedText({0xFC}, Kind::unrepresentable, "CP866", "KOI8-R", true),
            "quillix-dat: 1 byte of CP866 has no equivalent in KOI8-R (hex): FC\n");
  EXPECT_EQ(dat::strictFailureText(1),
            "quillix-dat: 1 byte has no equivalent; with --strict nothing is written\n");
  // The length 2 is needed to get the zero byte into the string; built from the literal alone, it
  // would stop at "A". The 21 characters are one more than an entry holds.
  const std::vector<dat::Refusal> refusals = {{0x41, settings::EntryFault::zeroByte, std::string("A\0", 2)},
                                              {0x42, settings::EntryFault::tooLong, std::string(21, 'x')},
                                              {0x43, settings::EntryFault::zeroByte, std::string("C\0", 2)}};
  // Byte 42 comes first although 41 is lower, because the text is grouped by reason, with the
  // length first. Both 41 and 43 share the second line.
  EXPECT_EQ(dat::refusalText(refusals, "T"),
            "quillix-dat: 1 byte has an equivalent in T longer than the 20 bytes an entry can hold (hex): 42\n"
            "quillix-dat: 2 bytes have equivalents in T with a zero byte, which would cut the entry short (hex): "
            "41 43\n");
  dat::GeneratedSettings settings;
  // writtenText reads just the entry count and the delimiter, so the other members keep their
  // defaults.
  settings.entries = 1;
  settings.delimiter = '|';
  EXPECT_EQ(dat::writtenText("q.dat", settings), "quillix-dat: wrote q.dat: 1 entry, delimiter '|'\n");
  // The second round covers the plural and a delimiter that cannot be printed, which appears as a
  // hex value instead of a quoted character.
  settings.entries = 129;
  settings.delimiter = 0x07;
  EXPECT_EQ(dat::writtenText("q.dat", settings), "quillix-dat: wrote q.dat: 129 entries, delimiter 0x07\n");
}

}  // namespace
