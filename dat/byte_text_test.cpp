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
