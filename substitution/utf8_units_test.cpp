#include "substitution/utf8_units.h"

#include <gtest/gtest.h>

#include <string>

namespace {

const unsigned char* bytesOf(const std::string& text) {
  return reinterpret_cast<const unsigned char*>(text.data());
}

// The maximal subparts of Unicode's practice: a lead byte and the
// continuation bytes its sequence allows, stopping at the first that does
// not fit; the bytes' end cuts a subpart that could go on.
TEST(Utf8Unit, IsTheMaximalSubpart) {
  struct UnitCase {
    std::string bytes;
    std::size_t length;
    bool whole;
    bool cut;
  };
  const UnitCase cases[] = {
      {"A", 1, true, false},
      {"\xC3\xA9", 2, true, false},
      {"\xC3\xA9\xA9", 2, true, false},
      {"\xC3", 1, false, true},
      {"\xC3(", 1, false, false},
      {"\xE2\x82\xAC", 3, true, false},
      {"\xE2\x82", 2, false, true},
      {"\xE2\x82(", 2, false, false},
      {"\xE0\x80\x80", 1, false, false},  // overlong: E0 takes A0 to BF
      {"\xE0\xA0\x80", 3, true, false},
      {"\xED\xA0\x80", 1, false, false},  // a surrogate: ED takes 80 to 9F
      {"\xED\x9F\xBF", 3, true, false},
      {"\xF0\x9F\x98\x80", 4, true, false},
      {"\xF0\x9F\x98", 3, false, true},
      {"\xF0\x8F\x80\x80", 1, false, false},
      {"\xF4\x8F\xBF\xBF", 4, true, false},
      {"\xF4\x90\x80\x80", 1, false, false},  // past U+10FFFF
      {"\xF5\x80", 1, false, false},
      {"\xC0\xAF", 1, false, false},
      {"\xC1\xBF", 1, false, false},
      {"\x80", 1, false, false},
      {"\xBF\x80", 1, false, false},
      {"\xFF", 1, false, false},
  };
  for (const UnitCase& c : cases) {
    const substitution::Utf8Unit unit = substitution::utf8Unit(bytesOf(c.bytes), c.bytes.size());
    EXPECT_EQ(unit.length, c.length) << testing::PrintToString(c.bytes);
    EXPECT_EQ(unit.whole, c.whole) << testing::PrintToString(c.bytes);
    EXPECT_EQ(unit.cut, c.cut) << testing::PrintToString(c.bytes);
  }
}

TEST(Utf8Unit, WholeStringsAreUtf8) {
  const std::pair<std::string, bool> cases[] = {
      {"", true},      {"a\xC3\xA9\xE2\x94\x80", true}, {"\xC3", false}, {"a\xC3", false}, {"\xED\xA0\x80", false},
      {"\x80", false}, {"\xC3\xA9\xFF", false},
  };
  for (const auto& [bytes, utf8] : cases) {
    EXPECT_EQ(substitution::isUtf8(bytesOf(bytes), bytes.size()), utf8) << testing::PrintToString(bytes);
  }
}

}  // namespace
