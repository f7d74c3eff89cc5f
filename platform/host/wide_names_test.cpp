/*
 * Checks the conversions between UTF-16 and 8-bit names with literal units and bytes on both
 * sides. Names that narrowName() can produce are tested in both directions; malformed bytes go
 * through wideName() alone, as their spelling is lost. The last test covers the line ends that
 * wideConsoleText() adds.
 */
#include "platform/host/wide_names.h"

#include <gtest/gtest.h>

namespace {

using platform::narrowName;
using platform::wideConsoleText;
using platform::wideName;

TEST(WideNames, EveryKindOfCodeUnitRoundTrips) {
  struct Case {
    const char* what;
    std::u16string wide;
    std::string narrow;
  };
  const Case cases[] = {
      {"empty", u"", ""},
      {"ASCII with separators", u"C:\\dir/IN.TXT", "C:\\dir/IN.TXT"},
      {"two bytes", u"caf\u00e9", "caf\xc3\xa9"},
      {"three bytes", u"\u20ac\uffff", "\xe2\x82\xac\xef\xbf\xbf"},
      {"a surrogate pair", u"\U0001F600.txt", "\xf0\x9f\x98\x80.txt"},
      {"the last code point", u"\U0010FFFF", "\xf4\x8f\xbf\xbf"},
      {"an unpaired high surrogate", std::u16string(1, char16_t(0xD83D)) + u"x", "\xed\xa0\xbdx"},
      {"an unpaired low surrogate", std::u16string(1, char16_t(0xDE00)), "\xed\xb8\x80"},
      {"a low surrogate before a high one", std::u16string{char16_t(0xDE00), char16_t(0xD83D)},
       "\xed\xb8\x80\xed\xa0\xbd"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(narrowName(c.wide), c.narrow) << c.what;
    EXPECT_EQ(wideName(c.narrow), c.wide) << c.what;
  }
}

TEST(WideNames, MalformedBytesBecomeReplacementCharacters) {
  struct Case {
    const char* what;
    std::string narrow;
    std::u16string wide;
  };
  // Each refused byte gives its own U+FFFD, so the counts matter: F4 90 80 80 would be 0x110000,
  // and its four bytes give four.
  const Case cases[] = {
      {"a lone continuation byte", "a\x80z", u"a\ufffdz"},
      {"a cut sequence at the end", "a\xe2\x82", u"a\ufffd\ufffd"},
      {"an overlong encoding", "\xc0\xaf", u"\ufffd\ufffd"},
      {"an overlong three-byte form", "\xe0\x80\xaf", u"\ufffd\ufffd\ufffd"},
      {"past the last code point", "\xf4\x90\x80\x80", u"\ufffd\ufffd\ufffd\ufffd"},
      {"a byte that never starts a sequence", "\xff", u"\ufffd"},
  };
  for (const Case& c : cases) EXPECT_EQ(wideName(c.narrow), c.wide) << c.what;
}

// Names in messages reach a Windows console in its wide interface.
TEST(WideNames, ConsoleTextsEndTheirLinesWithCrLf) {
  EXPECT_EQ(wideConsoleText("\n\tCannot open input file: caf\xc3\xa9 \xd0\x9f\xd1\x80\xd0\xb8.txt\n"),
            u"\r\n\tCannot open input file: caf\u00e9 \u041f\u0440\u0438.txt\r\n");
  EXPECT_EQ(wideConsoleText(""), u"");
  EXPECT_EQ(wideConsoleText("\n\n"), u"\r\n\r\n");
  // The bad byte is replaced alone, so the line end after it is still found and widened.
  EXPECT_EQ(wideConsoleText("\xff\n"), u"\uFFFD\r\n");
}

}  // namespace
