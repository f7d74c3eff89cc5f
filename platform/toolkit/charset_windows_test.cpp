// The Windows host's code pages, run under wine in the build's tests.
#include <gtest/gtest.h>

#include "platform/toolkit/charset.h"

namespace {

using platform::ByteOutcome;

// Each case passes through UTF-16: the byte is widened first, then narrowed to the target or, for
// a UTF-16 target, written out unit by unit.
TEST(WindowsCharset, ConvertsEachByteOnItsOwn) {
  struct Case {
    const char* from = "";
    const char* to = "";
    bool transliterate = false;
    unsigned char byte = 0;
    ByteOutcome outcome = ByteOutcome::converted;
    std::string bytes;
  };
  // For UTF-8, 0xC2 lies in the lead range 0xC2 to 0xF4 and is incomplete before any conversion is
  // tried; 0x80 lies outside it, fails to widen and is undefined. Towards UTF-16BE, 0xE9 becomes
  // the unit 0x00E9, written high byte first.
  const Case cases[] = {
      {"CP437", "UTF-8", false, 0x80, ByteOutcome::converted, "\xC3\x87"},
      {"CP866", "KOI8-R", false, 0x80, ByteOutcome::converted, "\xE1"},
      {"CP866", "KOI8-R", false, 0xFC, ByteOutcome::unrepresentable, ""},  // the numero sign
      // Windows gives CP1252's undefined bytes the C1 control of their value.
      {"CP1252", "UTF-8", false, 0x81, ByteOutcome::converted, "\xC2\x81"},
      {"UTF-8", "CP437", false, 0xC2, ByteOutcome::incomplete, ""},
      {"UTF-8", "CP437", false, 0x80, ByteOutcome::undefined, ""},
      {"CP932", "UTF-8", false, 0x81, ByteOutcome::incomplete, ""},
      {"UTF-16LE", "UTF-8", false, 'A', ByteOutcome::incomplete, ""},
      {"ISO-8859-1", "UTF-16LE", false, 'A', ByteOutcome::converted, std::string("A\0", 2)},
      {"ISO-8859-1", "UTF-16BE", false, 0xE9, ByteOutcome::converted, std::string("\0\xE9", 2)},
      // Best fit only where asked for.
      {"ISO-8859-1", "ASCII", false, 0xE9, ByteOutcome::unrepresentable, ""},
      {"ISO-8859-1", "ASCII", true, 0xE9, ByteOutcome::converted, "e"},
      {"ISO-8859-1", "ASCII", true, 0xA9, ByteOutcome::converted, "C"},
  };
  for (const Case& c : cases) {
    platform::Result<platform::CharsetConverter> converter =
        platform::openCharsetConverter(c.from, c.to, c.transliterate);
    ASSERT_TRUE(converter.status.ok()) << c.from << " " << converter.status.detail();
    // Stale content, to show that convert empties it on each outcome without bytes.
    std::string out = "left over";
    const std::string what = std::string(c.from) + " to " + c.to + (c.transliterate ? ", best fit" : "") +
                             ", byte " + std::to_string(c.byte);
    EXPECT_EQ(converter.value.convert(c.byte, out), c.outcome) << what;
    EXPECT_EQ(out, c.bytes) << what;
  }
}

TEST(WindowsCharset, AnUnknownNameIsAFailureThatNamesThePair) {
  // NO-SUCH-SET matches neither the table nor a prefix, so it has no number at all. CP99 and
  // CP65535 do yield numbers, which IsValidCodePage then refuses.
  for (const char* name : {"NO-SUCH-SET", "CP99", "CP65535"}) {
    const platform::Result<platform::CharsetConverter> converter =
        platform::openCharsetConverter("CP437", name, false);
    EXPECT_EQ(converter.status.kind(), platform::ErrorKind::notFound) << name;
    // CP437 is checked first and passes, so the message blames the target. The text holds no
    // system error string and can be compared whole.
    EXPECT_EQ(converter.status.detail(),
              std::string("cannot convert from CP437 to ") + name + ": " + name + " is no code page of this host");
  }
}

}  // namespace
