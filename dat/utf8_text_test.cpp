/*
 * Tests the UTF-8 check in three ways: against a table of chosen forms, against a second reader,
 * dat::utf8Sequence, and for its memory of a failure. The table's texts are fed whole and also in
 * two parts cut at every place, since the state carried between calls must not alter the answer.
 * The helpers whole and bySequences return the same pair, validity and count, so that the two
 * readers can be compared directly.
 */
#include "dat/utf8_text.h"

#include <gtest/gtest.h>

#include <string>
#include <string_view>

#include "dat/byte_text.h"

namespace {

// The span points into the caller's text, which must outlive it. The length comes from the view,
// so a zero byte inside the text is fed like any other.
std::span<const unsigned char> bytesOf(std::string_view text) {
  return {reinterpret_cast<const unsigned char*>(text.data()), text.size()};
}

struct Checked {
  bool valid = false;
  std::uint64_t multiByte = 0;
};

Checked whole(std::string_view text) {
  dat::Utf8Check check;
  // The result of feed is not enough here: for "ab\xE2\x82" it is true, as more bytes could
  // follow, while valid() is false because one is still due.
  check.feed(bytesOf(text));
  return {check.valid(), check.multiByte()};
}

// The same text by dat::utf8Sequence, one sequence at a time.
Checked bySequences(std::string_view text) {
  Checked checked{true, 0};
  while (!text.empty()) {
    const std::size_t length = dat::utf8Sequence(text);
    // Must return here: a length of 0 would remove nothing from the text and the loop would never
    // end.
    if (length == 0) return {false, 0};
    if (length > 1) ++checked.multiByte;
    text.remove_prefix(length);
  }
  return checked;
}

TEST(Utf8Check, TellsTheFormsOfUtf8) {
  struct Case {
    const char* name;
    std::string text;
    bool valid;
    std::uint64_t multiByte;
  };
  // Some literals are split, as "\xC3\xBC" "ber", because a hex escape takes in every hex digit
  // after it and would swallow the "be". The text with a NUL gives its length, 4, since the string
  // would otherwise end at the zero.
  const Case cases[] = {
      {"empty", "", true, 0},
      {"ASCII", "plain text\r\n", true, 0},
      {"NUL and DEL", std::string("a\0b\x7F", 4), true, 0},
      {"two bytes",
       "\xC3\xBC"
       "ber",
       true, 1},
      {"three bytes", "\xE2\x82\xAC 5", true, 1},
      {"four bytes", "\xF0\x9F\x98\x80", true, 1},
      {"the last code point", "\xF4\x8F\xBF\xBF", true, 1},
      {"past U+10FFFF", "\xF4\x90\x80\x80", false, 0},
      {"overlong two", "\xC0\xAF", false, 0},
      {"overlong three", "\xE0\x9F\xBF", false, 0},
      {"overlong four", "\xF0\x8F\xBF\xBF", false, 0},
      {"a surrogate", "\xED\xA0\x80", false, 0},
      {"the last before the surrogates", "\xED\x9F\xBF", true, 1},
      {"a stray continuation", "a\x80", false, 0},
      {"cut short at the end", "ab\xE2\x82", false, 0},
      {"a lead where a continuation was due", "\xE2\x82\xC3\xBC", false, 0},
      {"F5 and above", "\xF5\x80\x80\x80", false, 0},
      {"FF", "\xFF", false, 0},
      {"CP437 text",
       "\x81"
       "ber",
       false, 0},
      {"Latin-1 text",
       "\xFC"
       "ber",
       false, 0},
      // The fast path must not pass over a high byte after eight ASCII ones.
      {"a high byte after a word", "12345678\xFC", false, 0},
      {"a sequence across a word",
       "1234567\xC3\xBC"
       "12345678",
       true, 1},
  };
  for (const Case& c : cases) {
    const Checked got = whole(c.text);
    EXPECT_EQ(got.valid, c.valid) << c.name;
    if (c.valid) {
      EXPECT_EQ(got.multiByte, c.multiByte) << c.name;
    }
    // Fed in two parts at every place, or byte by byte: the same.
    for (std::size_t cut = 0; cut <= c.text.size(); ++cut) {
      // The first and last cuts feed an empty part, which must change nothing. For E2 82 AC, a cut
      // at 1 leaves two bytes due between the calls and a cut at 2 leaves one.
      dat::Utf8Check split;
      split.feed(bytesOf(std::string_view(c.text).substr(0, cut)));
      split.feed(bytesOf(std::string_view(c.text).substr(cut)));
      EXPECT_EQ(split.valid(), c.valid) << c.name << " cut at " << cut;
      if (c.valid) {
        EXPECT_EQ(split.multiByte(), c.multiByte) << c.name << " cut at " << cut;
      }
    }
  }
}

// Every text of up to three bytes, against the sequence reader that names
// are escaped by.
TEST(Utf8Check, AgreesWithTheSequenceReaderOnEveryShortText) {
  std::string text;
  for (unsigned a = 0; a < 256; ++a) {
    for (unsigned b = 0; b < 256; ++b) {
      for (unsigned c = 0; c < 257; ++c) {
        text.assign({static_cast<char>(a), static_cast<char>(b)});
        // The value 256 of `c` stands for no third byte, so texts of two bytes are tried as well.
        if (c < 256) text += static_cast<char>(c);
        const Checked got = whole(text);
        const Checked expected = bySequences(text);
        ASSERT_EQ(got.valid, expected.valid) << dat::hexBytes(text);
        // Counts are compared for valid text alone: in "\xC3\xBC\xFF" the check has counted one
        // character before it fails, while bySequences returns 0.
        if (expected.valid) {
          ASSERT_EQ(got.multiByte, expected.multiByte) << dat::hexBytes(text);
        }
      }
    }
  }
}

TEST(Utf8Check, StaysInvalidOnceInvalid) {
  dat::Utf8Check check;
  EXPECT_FALSE(check.feed(bytesOf("\xFF")));
  // The second text is plain ASCII, so the false can come only from the failure remembered from
  // the first.
  EXPECT_FALSE(check.feed(bytesOf("ok")));
  EXPECT_FALSE(check.valid());
}

}  // namespace
