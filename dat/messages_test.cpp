/*
 * Holds the generator's messages to their exact wording, from the program prefix to the closing
 * line end, by comparing returned strings, so a changed space or plural form fails here.
 */
#include "dat/messages.h"

#include <gtest/gtest.h>

namespace {

using Kind = dat::ByteConversion::Kind;

TEST(GeneratorMessages, ReportLines) {
  EXPECT_EQ(dat::unconvertedText(0x81, Kind::undefined, "CP1252", "UTF-8", false),
            "quillix-dat: byte 0x81 is not a character of CP1252: left unchanged\n");
  EXPECT_EQ(dat::unconvertedText(0xFC, Kind::unrepresentable, "CP866", "KOI8-R", true),
            "quillix-dat: byte 0xFC of CP866 has no equivalent in KOI8-R\n");
  EXPECT_EQ(dat::unconvertedText(0xC3, Kind::incomplete, "UTF-8", "CP437", false),
            "quillix-dat: byte 0xC3 only begins a multi-byte sequence of UTF-8 (quillix recodes single "
            "bytes): left unchanged\n");
  EXPECT_EQ(dat::strictFailureText(1),
            "quillix-dat: 1 byte has no equivalent; with --strict nothing is written\n");
  // The explicit length 2 keeps the zero byte in the replacement; built from the literal alone,
  // the string would end after 'A'.
  EXPECT_EQ(dat::refusalText({0x41, dat::Refusal::Reason::zeroByte, std::string("A\0", 2)}, "UTF-16LE"),
            "quillix-dat: byte 0x41 becomes 2 bytes in UTF-16LE, with a zero byte among them, which would cut "
            "the entry short\n");
  EXPECT_EQ(dat::refusalText({0x41, dat::Refusal::Reason::tooLong, std::string(21, 'x')}, "T"),
            "quillix-dat: byte 0x41 becomes 21 bytes in T, more than the 20 an entry can hold\n");
  // One settings object serves both calls, so both fields are set anew before the second. The pair
  // covers singular against plural, and a delimiter quoted as itself against one shown in hex.
  dat::GeneratedSettings settings;
  settings.entries = 1;
  settings.delimiter = '|';
  EXPECT_EQ(dat::writtenText("q.dat", settings), "quillix-dat: wrote q.dat: 1 entry, delimiter '|'\n");
  settings.entries = 129;
  settings.delimiter = 0x07;
  EXPECT_EQ(dat::writtenText("q.dat", settings), "quillix-dat: wrote q.dat: 129 entries, delimiter 0x07\n");
}

}  // namespace
