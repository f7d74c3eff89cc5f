/*
 * Runs real converters from openCharsetConverter against the host's iconv, so the expected bytes
 * rest on its tables and on an installed C.UTF-8 locale. Two tables of cases, one without and one
 * with transliteration, go through expectConversions, which opens a converter for each case, so no
 * conversion state passes between cases. The other tests cover the process locale and an unknown
 * set name.
 */
#include <gtest/gtest.h>
#include <locale.h>

#include "platform/toolkit/charset.h"

namespace {

using platform::ByteOutcome;

struct Case {
  const char* from;
  const char* to;
  unsigned char byte;
  ByteOutcome outcome;
  // A std::string rather than a pointer, because expected bytes may include zeros, as in UTF-16LE.
  // Empty for every outcome but converted.
  std::string bytes;
};

void expectConversions(const Case* begin, const Case* end, bool transliterate) {
  for (const Case* c = begin; c != end; ++c) {
    platform::Result<platform::CharsetConverter> converter =
        platform::openCharsetConverter(c->from, c->to, transliterate);
    // A failed assertion returns from this helper only: the rest of the table is skipped.
    ASSERT_TRUE(converter.status.ok()) << c->from << " " << converter.status.detail();
    // Filled beforehand, so that a convert that neither clears nor replaces it fails the
    // comparison below.
    std::string out = "left over";
    EXPECT_EQ(converter.value.convert(c->byte, out), c->outcome)
        << c->from << " to " << c->to << ", byte " << int(c->byte);
    EXPECT_EQ(out, c->bytes) << c->from << " to " << c->to << ", byte " << int(c->byte);
  }
}

TEST(PosixCharset, ConvertsEachByteOnItsOwn) {
  // The converter's second handle, to UTF-8, decides between two failures. Byte 0xFC of CP866
  // fails only towards KOI8-R, so it is unrepresentable; 0x81 of CP1252 fails in both, so it is
  // undefined.
  const Case cases[] = {
      {"CP437", "UTF-8", 0x80, ByteOutcome::converted, "\xC3\x87"},
      {"CP437", "UTF-8", 'A', ByteOutcome::converted, "A"},
      {"CP437", "UTF-8", 0, ByteOutcome::converted, std::string(1, '\0')},
      {"CP866", "KOI8-R", 0x80, ByteOutcome::converted, "\xE1"},
      {"CP866", "KOI8-R", 0xFC, ByteOutcome::unrepresentable, ""},  // the numero sign
      {"CP1252", "UTF-8", 0x81, ByteOutcome::undefined, ""},
      {"CP1252", "UTF-8", 0x80, ByteOutcome::converted, "\xE2\x82\xAC"},
      {"UTF-8", "ISO-8859-1", 0xC3, ByteOutcome::incomplete, ""},
      {"UTF-8", "ISO-8859-1", 0xFF, ByteOutcome::undefined, ""},
      {"UTF-16LE", "UTF-8", 'A', ByteOutcome::incomplete, ""},
      {"ISO-2022-JP", "UTF-8", 0x1B, ByteOutcome::incomplete, ""},
      {"IBM930", "UTF-8", 0x0E, ByteOutcome::incomplete, ""},  // a shift byte: no character of its own
      {"ISO-8859-1", "UTF-16LE", 'A', ByteOutcome::converted, std::string("A\0", 2)},
  };
  expectConversions(std::begin(cases), std::end(cases), false);
}

// The host's placeholder '?' is no transliteration: such a byte stays
// without an equivalent. '?' itself converts as any character does.
TEST(PosixCharset, TransliteratesWhatTheTargetLacks) {
  // For 0xF2 iconv reports no error and yields '?', but the byte's Unicode form differs from '?',
  // so convert rejects it. The byte '?' is '?' in both and stays converted.
  const Case cases[] = {
      {"CP866", "KOI8-R", 0xFC, ByteOutcome::converted, "No"},      // the numero sign
      {"CP866", "KOI8-R", 0xF6, ByteOutcome::converted, "\xF5"},    // short U becomes U
      {"CP866", "KOI8-R", 0xF2, ByteOutcome::unrepresentable, ""},  // Ukrainian IE: only '?'
      {"CP866", "KOI8-R", 0x80, ByteOutcome::converted, "\xE1"},
      {"CP866", "KOI8-R", '?', ByteOutcome::converted, "?"},
      {"ISO-8859-1", "KOI8-R", 0xE9, ByteOutcome::converted, "e"},  // e acute: only under C.UTF-8
      {"CP1252", "ISO-8859-1", 0x80, ByteOutcome::converted, "EUR"},
      {"CP1252", "ISO-8859-1", 0x81, ByteOutcome::undefined, ""},
  };
  expectConversions(std::begin(cases), std::end(cases), true);
}

TEST(PosixCharset, TransliterationDoesNotFollowTheProcessLocale) {
  for (const char* locale : {"C", "C.UTF-8"}) {
    ASSERT_NE(::setlocale(LC_ALL, locale), nullptr) << locale;
    platform::Result<platform::CharsetConverter> converter =
        platform::openCharsetConverter("ISO-8859-1", "KOI8-R", true);
    ASSERT_TRUE(converter.status.ok()) << converter.status.detail();
    std::string out;
    // convert switches the thread to C.UTF-8 around its iconv call, so the locale set above has no
    // effect.
    EXPECT_EQ(converter.value.convert(0xE9, out), ByteOutcome::converted) << locale;
    EXPECT_EQ(out, "e") << locale;
  }
  ::setlocale(LC_ALL, "C");
}

TEST(PosixCharset, AnUnknownSetIsAFailureThatNamesThePair) {
  for (const bool transliterate : {false, true}) {
    // With transliteration, the open is tried again without the suffix; that fails too, so both
    // rounds give the same kind of message.
    const platform::Result<platform::CharsetConverter> converter =
        platform::openCharsetConverter("CP437", "NO-SUCH-SET", transliterate);
    EXPECT_EQ(converter.status.kind(), platform::ErrorKind::notFound);
    EXPECT_NE(converter.status.detail().find("from CP437 to NO-SUCH-SET"), std::string::npos)
        << converter.status.detail();
  }
}

}  // namespace
