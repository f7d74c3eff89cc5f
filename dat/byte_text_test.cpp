#include "dat/byte_text.h"

#include <gtest/gtest.h>

namespace {

TEST(ByteText, ShowsBytesReadably) {
  EXPECT_EQ(dat::shownByte('a'), "'a' (0x61)");
  EXPECT_EQ(dat::shownByte(' '), "' ' (0x20)");
  EXPECT_EQ(dat::shownByte('\''), "\"'\" (0x27)");
  EXPECT_EQ(dat::shownByte('\r'), "0x0D (CR)");
  EXPECT_EQ(dat::shownByte(0xE9), "0xE9");
}

TEST(ByteText, QuotesBytesAsCEscapes) {
  EXPECT_EQ(dat::quotedBytes("a\r\n\t\"\\\x9b\x7f"), "\"a\\r\\n\\t\\\"\\\\\\x9B\\x7F\"");
  EXPECT_EQ(dat::quotedBytes(std::string(1, '\0')), "\"\\x00\"");
  EXPECT_EQ(dat::hexBytes("&q\xe9"), "26 71 E9");
}

}  // namespace

namespace {

// The first of LC_ALL, LC_CTYPE and LANG that is set decides, by the
// character set it names.
TEST(ByteText, TellsALocaleThatTakesUtf8) {
  const struct {
    const char* all;
    const char* ctype;
    const char* lang;
    bool utf8;
  } cases[] = {
      {"", "", "", false},
      {"C", "", "", false},
      {"POSIX", "", "en_US.UTF-8", false},
      {"C.UTF-8", "", "", true},
      {"", "", "de_DE.utf8", true},
      {"", "", "de_DE.utf8@euro", true},
      {"", "en_US.Utf-8", "C", true},
      {"", "C", "en_US.UTF-8", false},
      {"", "", "ru_RU.KOI8-R", false},
      {"", "", "en_US", false},
      {"ru_RU.UTF-16", "", "", false},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(dat::localeTakesUtf8(c.all, c.ctype, c.lang), c.utf8)
        << "LC_ALL=" << c.all << " LC_CTYPE=" << c.ctype << " LANG=" << c.lang;
  }
}

// Only well-formed UTF-8 beyond ASCII that shows as it is.
TEST(ByteText, TakesOnlyPrintableUtf8AsText) {
  const std::pair<std::string, bool> cases[] = {
      {"\xC3\xA9", true},          // é
      {"\xE2\x82\xAC", true},      // €
      {"\xF0\x9F\x98\x80", true},  // an emoji, four bytes
      {"x\xC2\xA2y", true},        // ASCII around a cent sign
      {"&lt;", false},             // ASCII: already as text in quotes
      {"", false},                 // a deletion
      {"\xC3", false},             // cut short
      {"\xE9", false},             // Latin-1, not UTF-8
      {"\xC0\xAF", false},         // overlong
      {"\xED\xA0\x80", false},     // a surrogate
      {"\xC2\x85", false},         // a C1 control
      {"\xC3\xA9\r\n", false},     // a control beside the text
      {"\xE2\x80\xAE"
       "abc",
       false},                  // a right-to-left override
      {"\xEF\xBB\xBF", false},  // a byte-order mark
      {"\xE2\x80\x8B", false},  // a zero-width space
      {"\xEF\xBF\xBF", false},  // a noncharacter
  };
  for (const auto& [bytes, printable] : cases) {
    const std::optional<std::string> text = dat::printableText(bytes);
    EXPECT_EQ(text.has_value(), printable) << dat::hexBytes(bytes);
    if (text) {
      EXPECT_EQ(*text, bytes);
    }
  }
  substitution::Entry cent;
  cent.text[0] = 0xC2;
  cent.text[1] = 0xA2;
  cent.length = 2;
  EXPECT_EQ(dat::describeEntry(cent, 0x9B), "\"\\xC2\\xA2\" (C2 A2)");
  EXPECT_EQ(dat::describeEntry(cent, 0x9B, true), "\"\\xC2\\xA2\" (C2 A2) \xC2\xA2");
}

}  // namespace

namespace {

// A name that shows as it is stays so; one that would break a line or
// drive a terminal is quoted for the shell, as coreutils quote it.
TEST(ByteText, QuotesANameOnlyWhereItCannotShowAsItIs) {
  const std::pair<std::string, std::string> cases[] = {
      {"plain.txt", "plain.txt"},
      {"dir/with blank.txt", "dir/with blank.txt"},
      {"caf\xC3\xA9 \xE2\x82\xAC.txt", "caf\xC3\xA9 \xE2\x82\xAC.txt"},  // UTF-8 letters
      {"it's", "it's"},                                                  // a quote alone needs none
      {"a\\b", "a\\b"},
      {"", "''"},
      {"nl\nfake.txt", "'nl'$'\\n''fake.txt'"},
      {"over\rwritten", "'over'$'\\r''written'"},
      {"\x1b]0;title\x07\x1b[2J", R"(''$'\033'']0;title'$'\a\033''[2J')"},
      {"\a\b\t\n\v\f\r", R"(''$'\a\b\t\n\v\f\r')"},
      {std::string("nul\0", 4), "'nul'$'\\000'"},
      {"del\x7f", "'del'$'\\177'"},
      {"latin\xE9.txt", "'latin'$'\\351''.txt'"},          // not UTF-8
      {"cut\xC3", "'cut'$'\\303'"},                        // a sequence cut short
      {"next\xC2\x85line", R"('next'$'\302\205''line')"},  // NEL, a C1 control
      {"a\xE2\x80\xA8z", R"('a'$'\342\200\250''z')"},      // the line separator
      {"it's\n", "'it'\\''s'$'\\n'"},
      {"\n'", "''$'\\n'\\'''"},
      {"a\\b\n", "'a\\b'$'\\n'"},
  };
  for (const auto& [name, quoted] : cases) {
    EXPECT_EQ(dat::quotedName(name), quoted) << dat::quotedBytes(name);
  }
}

// Whatever a name holds, no control byte and nothing but UTF-8 reaches the
// message.
TEST(ByteText, AQuotedNameHoldsNoControlByte) {
  for (unsigned b = 0; b < 256; ++b) {
    const std::string name = std::string("a") + static_cast<char>(b) + "\xC3\xA9";
    const std::string quoted = dat::quotedName(name);
    const bool plain = b >= 0x20 && b < 0x7F;
    EXPECT_EQ(quoted == name, plain) << b;
    for (std::size_t at = 0; at < quoted.size();) {
      const std::size_t length = dat::utf8Sequence(std::string_view(quoted).substr(at));
      ASSERT_NE(length, 0u) << b << ": " << dat::quotedBytes(quoted);
      const auto lead = static_cast<unsigned char>(quoted[at]);
      const bool c1 = lead == 0xC2 && at + 1 < quoted.size() && static_cast<unsigned char>(quoted[at + 1]) < 0xA0;
      EXPECT_FALSE(lead < 0x20 || lead == 0x7F || c1) << b << ": " << dat::quotedBytes(quoted);
      at += length;
    }
  }
}

}  // namespace
