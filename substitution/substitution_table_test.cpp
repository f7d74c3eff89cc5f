/*
 * Checks that entries written with setEntry read back cut at their first zero byte, and that
 * reset, isIdentity and longestEntry agree with what the table then holds.
 */
#include "substitution/substitution_table.h"

#include <gtest/gtest.h>

#include <string>

#include "tests/table_support.h"

namespace {

using substitution::SubstitutionTable;

// Copies only the entry's `length` bytes, so anything left in `text` beyond them goes unseen here.
std::string entryText(const SubstitutionTable& table, unsigned char byte) {
  const substitution::Entry& entry = table.lookup(byte);
  return std::string(entry.bytes());
}

using testing_support::setEntry;

TEST(SubstitutionTable, StartsAndResetsAsIdentityForEveryByte) {
  SubstitutionTable table;
  setEntry(table, 0, "zero");
  setEntry(table, 255, "");
  table.reset();
  // The counter is an int because an unsigned char would wrap from 255 to 0 and never end the
  // loop.
  for (int b = 0; b < 256; ++b) {
    EXPECT_EQ(entryText(table, static_cast<unsigned char>(b)), std::string(1, static_cast<char>(b))) << b;
  }
  EXPECT_TRUE(table.isIdentity());
  EXPECT_EQ(table.longestEntry(), 1u);
}

TEST(SubstitutionTable, SetRules) {
  struct Case {
    const char* what;
    std::string bytes;
    std::string expected;
  };
  // The explicit count of 3 keeps the zero byte inside the string; built from the bare literal,
  // "x\0y" would be just "x".
  const Case cases[] = {
      {"plain replacement", "xyz", "xyz"},
      {"empty deletes the byte", "", ""},
      {"twenty bytes kept whole", std::string(20, 'q'), std::string(20, 'q')},
      {"zero byte cuts the length", std::string("x\0y", 3), "x"},
      {"leading zero byte gives length 0", std::string("\0ab", 3), ""},
  };
  for (const Case& c : cases) {
    SubstitutionTable table;
    setEntry(table, 'a', c.bytes);
    EXPECT_EQ(entryText(table, 'a'), c.expected) << c.what;
    EXPECT_EQ(entryText(table, 'b'), "b") << c.what << ": other entries untouched";
  }
}

TEST(SubstitutionTable, LaterSetReplacesTheEntryWhole) {
  SubstitutionTable table;
  setEntry(table, 'a', "long replacement");
  setEntry(table, 'a', "c");
  EXPECT_EQ(entryText(table, 'a'), "c");
  // Reads `text` directly, since entryText stops at length 1 and would miss a leftover 'o' from
  // "long".
  EXPECT_EQ(table.lookup('a').text[1], 0) << "no bytes of the earlier entry remain";
  EXPECT_FALSE(table.isIdentity());
}

TEST(SubstitutionTable, SettingABytesOwnValueKeepsTheIdentity) {
  SubstitutionTable table;
  setEntry(table, 'a', "a");
  EXPECT_TRUE(table.isIdentity());
  setEntry(table, 'a', "");
  EXPECT_FALSE(table.isIdentity());
  // With 'a' deleted, the other 255 entries still have length 1.
  EXPECT_EQ(table.longestEntry(), 1u);
  setEntry(table, 'b', std::string(20, 'b'));
  EXPECT_EQ(table.longestEntry(), 20u);
}

}  // namespace
