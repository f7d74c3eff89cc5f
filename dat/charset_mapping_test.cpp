// The mapping over the host's tables. The sets here are known to both the
// POSIX and the Windows hosts, with the same tables for the bytes checked.
#include "dat/charset_mapping.h"

#include <gtest/gtest.h>

namespace {

using Kind = dat::ByteConversion::Kind;

TEST(CharsetMapping, ControlsKeptWhateverTheTablesSay) {
  // EBCDIC moves the controls: 05 is TAB, 25 is LF, 07 is DEL.
  const platform::Result<dat::CharsetMapping> converted = dat::mapCharsets("IBM037", "ISO-8859-1", {});
  const platform::Result<dat::CharsetMapping> kept =
      dat::mapCharsets("IBM037", "ISO-8859-1", {.transliterate = false, .keepControls = true});
  ASSERT_TRUE(converted.status.ok()) << converted.status.detail();
  ASSERT_TRUE(kept.status.ok()) << kept.status.detail();
  EXPECT_EQ(converted.value[0x05].bytes, "\t");
  EXPECT_EQ(converted.value[0x07].bytes, "\x7F");
  for (std::size_t b = 0; b < dat::kByteValues; ++b) {
    const bool control = b < 0x20 || b == 0x7F;
    const dat::ByteConversion& conversion = kept.value[b];
    EXPECT_EQ(conversion.kind, Kind::converted) << "byte " << b;
    if (control) {
      EXPECT_EQ(conversion.bytes, std::string(1, static_cast<char>(b))) << "byte " << b;
    } else {
      EXPECT_EQ(conversion.bytes, converted.value[b].bytes) << "byte " << b;
    }
  }
  // 25 (LF in EBCDIC) is no control byte of the source: it still becomes LF.
  EXPECT_EQ(kept.value[0x25].bytes, "\n");
}

TEST(CharsetMapping, FirstByteThatIsNoCharacterOfItsOwn) {
  const platform::Result<dat::CharsetMapping> utf8 = dat::mapCharsets("UTF-8", "ISO-8859-1", {});
  ASSERT_TRUE(utf8.status.ok()) << utf8.status.detail();
  EXPECT_EQ(dat::firstIncompleteByte(utf8.value), std::optional<unsigned char>(0xC2));
  const platform::Result<dat::CharsetMapping> cp437 = dat::mapCharsets("CP437", "UTF-8", {});
  ASSERT_TRUE(cp437.status.ok()) << cp437.status.detail();
  EXPECT_EQ(dat::firstIncompleteByte(cp437.value), std::nullopt);
}

TEST(CharsetMapping, AnUnknownSetIsAFailure) {
  const platform::Result<dat::CharsetMapping> mapping = dat::mapCharsets("CP437", "NO-SUCH-SET", {});
  EXPECT_EQ(mapping.status.kind(), platform::ErrorKind::notFound);
  EXPECT_NE(mapping.status.detail().find("from CP437 to NO-SUCH-SET"), std::string::npos)
      << mapping.status.detail();
}

}  // namespace
