/*
 * Checks the conflict rules that checkUndo() applies and the trie that InverseTable::build() makes
 * of a table that passes them. Tables are written as lists of byte and string pairs, which
 * tableOf() turns into a SubstitutionTable; several start from one conflict-free code page and
 * append pairs that change it at a chosen byte. Conflicts are compared as text, so one expected
 * string fixes their kind, bytes and order. The tests share no state.
 */
#include "substitution/inverse_table.h"

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "tests/table_support.h"

namespace {

using substitution::Conflict;
using substitution::ConflictKind;
using substitution::SubstitutionTable;
using testing_support::setEntry;

using Entries = std::vector<std::pair<unsigned char, std::string>>;

// Pairs are applied in list order, so a later pair for a byte replaces an earlier one: the cases
// below rely on it when they append to upperToUtf8(). A byte not listed stands for itself.
SubstitutionTable tableOf(const Entries& entries) {
  SubstitutionTable table;
  for (const auto& [byte, text] : entries) setEntry(table, byte, text);
  return table;
}

// Like CP437 to UTF-8: bytes 128 to 255 to two- and three-byte sequences.
Entries upperToUtf8() {
  Entries entries;
  for (int b = 128; b < 256; ++b) {
    const auto byte = static_cast<unsigned char>(b);
    // 0x80 becomes C3 80 and 0xC0 becomes E2 94 80. The strings are distinct, and those with the
    // same first byte have the same length, so none begins another. C3 and E2 are mentioned
    // themselves, which keeps them from being one-byte strings that begin the rest.
    entries.emplace_back(byte, b < 192 ? std::string("\xC3") + static_cast<char>(b)
                                       : std::string("\xE2\x94") + static_cast<char>(b - 64));
  }
  return entries;
}

// Gives at most UndoCheck::kListed conflicts, such as "same 80 81;", so conflictCount has to be
// checked apart from it.
std::string conflicts(const substitution::UndoCheck& check) {
  std::string text;
  for (std::size_t i = 0; i < check.listedCount; ++i) {
    const Conflict& conflict = check.listed[i];
    char line[32];
    std::snprintf(line, sizeof line, "%s %02X %02X;",
                  conflict.kind == ConflictKind::sameString ? "same" : "prefix", conflict.first, conflict.second);
    text += line;
  }
  return text;
}

TEST(CheckUndo, NamesTheBytesThatMakeTheReadingAmbiguous) {
  Entries twoToOne = upperToUtf8();
  twoToOne.emplace_back(0x81, "\xC3\x80");  // 0x80's string too
  Entries threeToOne = upperToUtf8();
  // The code page has no string that starts with E2 95, so these entries conflict only with one
  // another.
  threeToOne.insert(threeToOne.end(), {{0x80, "\xE2\x95\x90"}, {0x81, "\xE2\x95\x90"}, {0x82, "\xE2\x95\x90"}});
  Entries prefix = upperToUtf8();
  prefix.insert(prefix.end(), {{0x80, "\xE2\x95"}, {0x81, "\xE2\x95\x90"}});
  Entries sharedPrefix = upperToUtf8();
  sharedPrefix.insert(sharedPrefix.end(), {{0x80, "\xE2\x95"}, {0x81, "\xE2\x95"}, {0x82, "\xE2\x95\x90"}});
  // Without the code page's other entries, E2 itself is unmentioned.
  const Entries prefixAlone = {{0x80, "\xE2\x95"}, {0x81, "\xE2\x95\x90"}};
  // 30 control bytes and 0x7F make 31 strings that begin with "^", which is unmentioned and so a
  // string of its own (5E).
  Entries controlToCaret;
  for (int b = 0; b < 32; ++b) {
    if (b != '\t' && b != '\n') controlToCaret.emplace_back(b, std::string("^") + static_cast<char>(b + 64));
  }
  controlToCaret.emplace_back(0x7F, "^?");
  struct CheckCase {
    const char* what;
    Entries entries;
    std::string listed;
    std::size_t count;
  };
  // Prefix conflicts are ordered by the longer string's byte, then by the shorter one's: with E2
  // unmentioned, 0x80 gives "E2 80", then 0x81 gives "80 81" and "E2 81".
  const CheckCase cases[] = {
      {"identity", {}, "", 0},
      {"a code page to UTF-8", upperToUtf8(), "", 0},
      {"two bytes, one replacement", twoToOne, "same 80 81;", 1},
      {"three bytes, one replacement: each later one against the lowest", threeToOne, "same 80 81;same 80 82;", 2},
      {"a mentioned byte becomes an unmentioned one", {{'a', "b"}}, "same 61 62;", 1},
      {"a swap is undone", {{'a', "b"}, {'b', "a"}}, "", 0},
      {"a replacement begins another", prefix, "prefix 80 81;", 1},
      {"and an unmentioned byte begins both", prefixAlone, "prefix E2 80;prefix 80 81;prefix E2 81;", 3},
      {"an unmentioned byte begins a replacement", {{'\t', "    "}}, "prefix 20 09;", 1},
      {"CR unmentioned begins CR LF", {{'\n', "\r\n"}}, "prefix 0D 0A;", 1},
      {"CR deleted takes no part", {{'\n', "\r\n"}, {'\r', ""}}, "", 0},
      {"deleted bytes share no replacement", {{'\r', ""}, {0x1A, ""}}, "", 0},
      {"a shared string begins another: by its lowest byte", sharedPrefix, "same 80 81;prefix 80 82;", 2},
      {"every control byte in caret notation: the first few listed", controlToCaret,
       "prefix 5E 00;prefix 5E 01;prefix 5E 02;prefix 5E 03;prefix 5E 04;prefix 5E 05;prefix 5E 06;prefix 5E 07;"
       "prefix 5E 08;prefix 5E 0B;prefix 5E 0C;prefix 5E 0D;prefix 5E 0E;prefix 5E 0F;prefix 5E 10;prefix 5E 11;",
       31},
  };
  for (const CheckCase& c : cases) {
    const SubstitutionTable table = tableOf(c.entries);
    const substitution::UndoCheck check = substitution::checkUndo(table);
    EXPECT_EQ(conflicts(check), c.listed) << c.what;
    EXPECT_EQ(check.conflictCount, c.count) << c.what;
    EXPECT_EQ(check.undoable(), c.count == 0) << c.what;
    // build() must refuse exactly the tables in which conflicts are counted.
    EXPECT_EQ(substitution::InverseTable::build(table).has_value(), c.count == 0) << c.what;
  }
}

TEST(CheckUndo, TellsTheDeletedBytesAndWhetherEveryStringIsUtf8) {
  Entries dosToUtf8 = upperToUtf8();
  dosToUtf8.emplace_back('\r', "");
  dosToUtf8.emplace_back(0x1A, "");
  const substitution::UndoCheck dos = substitution::checkUndo(tableOf(dosToUtf8));
  EXPECT_TRUE(dos.undoable());
  EXPECT_TRUE(dos.utf8);
  EXPECT_EQ(dos.deleted.count(), 2u);
  EXPECT_TRUE(dos.deleted.test('\r') && dos.deleted.test(0x1A));

  // Bytes 128 to 255 unmentioned are strings of one byte that is no UTF-8.
  const substitution::UndoCheck identity = substitution::checkUndo(SubstitutionTable());
  EXPECT_TRUE(identity.undoable());
  EXPECT_FALSE(identity.utf8);
  EXPECT_TRUE(identity.deleted.none());
  Entries notUtf8 = upperToUtf8();
  // FF occurs nowhere in UTF-8, so this one string clears the flag for the whole table.
  notUtf8.emplace_back(0xFF, "\xFF\xFE");
  EXPECT_FALSE(substitution::checkUndo(tableOf(notUtf8)).utf8);
}

TEST(InverseTable, ReadsEachStringAsItsByte) {
  Entries entries = upperToUtf8();
  entries.emplace_back('\r', "");
  const std::optional<substitution::InverseTable> inverse = substitution::InverseTable::build(tableOf(entries));
  ASSERT_TRUE(inverse.has_value());
  using substitution::InverseTable;
  EXPECT_EQ(inverse->next(0, 'a'), InverseTable::kMatch | 'a');
  EXPECT_EQ(inverse->next(0, '\r'), InverseTable::kNoMatch);
  EXPECT_EQ(inverse->next(0, 0x80), InverseTable::kNoMatch);
  const std::uint16_t e2 = inverse->next(0, 0xE2);
  // A value below kMatch and other than kNoMatch is an inner node, which next() can take as its
  // starting point.
  ASSERT_LT(e2, InverseTable::kMatch);
  ASSERT_NE(e2, InverseTable::kNoMatch);
  EXPECT_EQ(inverse->next(inverse->next(e2, 0x94), 0x80), InverseTable::kMatch | 0xC0);
  EXPECT_TRUE(inverse->asciiUnchanged()) << "a deleted CR is read as itself";
  EXPECT_TRUE(inverse->utf8());

  const std::optional<InverseTable> swapped = InverseTable::build(tableOf({{'a', "b"}, {'b', "a"}}));
  ASSERT_TRUE(swapped.has_value());
  // "a" is now read as 'b', so the trie's root no longer maps it to itself.
  EXPECT_FALSE(swapped->asciiUnchanged());
}

}  // namespace
