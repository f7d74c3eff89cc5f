/*
 * Checks the host converter's mapping against known characters of common sets, including each way
 * a byte can fail to convert, and the error for an unknown set. The results come from the host's
 * own iconv, so it must know the sets named here.
 */
#include "dat/iconv_mapping.h"

#include <gtest/gtest.h>

namespace {

using Kind = dat::ByteConversion::Kind;

TEST(IconvMapping, ConvertsEachByteOnItsOwn) {
  struct Case {
    const char* from;
    const char* to;
    unsigned char byte;
    Kind kind;
    std::string bytes;
  };
  // In UTF-8, 0xC3 begins a two-byte character and is incomplete alone, whereas 0xFF can never
  // occur and is undefined. CP1252 assigns nothing to 0x81. The UTF-16LE string needs its length
  // of 2, since its second byte is zero.
  const Case cases[] = {
      {"CP437", "UTF-8", 0x80, Kind::converted, "\xC3\x87"},
      {"CP437", "UTF-8", 'A', Kind::converted, "A"},
      {"CP437", "UTF-8", 0, Kind::converted, std::string(1, '\0')},
      {"CP866", "KOI8-R", 0x80, Kind::converted, "\xE1"},
      {"CP866", "KOI8-R", 0xFC, Kind::unrepresentable, ""},  // the numero sign
      {"CP1252", "UTF-8", 0x81, Kind::undefined, ""},
      {"CP1252", "UTF-8", 0x80, Kind::converted, "\xE2\x82\xAC"},
      {"UTF-8", "ISO-8859-1", 0xC3, Kind::incomplete, ""},
      {"UTF-8", "ISO-8859-1", 0xFF, Kind::undefined, ""},
      {"ISO-8859-1", "UTF-16LE", 'A', Kind::converted, std::string("A\0", 2)},
  };
  for (const Case& c : cases) {
    const platform::Result<dat::CharsetMapping> mapping = dat::mapCharsets(c.from, c.to);
    ASSERT_TRUE(mapping.status.ok()) << c.from << " " << mapping.status.detail();
    EXPECT_EQ(mapping.value[c.byte].kind, c.kind) << c.from << " to " << c.to << ", byte " << int(c.byte);
    EXPECT_EQ(mapping.value[c.byte].bytes, c.bytes) << c.from << " to " << c.to << ", byte " << int(c.byte);
  }
}

TEST(IconvMapping, AnUnknownSetIsAFailureThatNamesThePair) {
  const platform::Result<dat::CharsetMapping> mapping = dat::mapCharsets("CP437", "NO-SUCH-SET");
  // Both the kind and the pair named in the detail are checked, as callers show that detail to the
  // user.
  EXPECT_EQ(mapping.status.kind(), platform::ErrorKind::notFound);
  EXPECT_NE(mapping.status.detail().find("from CP437 to NO-SUCH-SET"), std::string::npos)
      << mapping.status.detail();
}

}  // namespace
