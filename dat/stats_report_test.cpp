/*
 * Pins the exact text of the reports, from line ends and plurals to the order of the JSON fields,
 * by comparing whole strings. The tests share one fixture with hand-set counts, so no table or
 * file is needed, and any change to the wording or the field order of a report has to be made here
 * too.
 */
#include "dat/stats_report.h"

#include <gtest/gtest.h>

namespace {

// expanded and lf keep their default of zero, which lets the tests show that zero counts are
// printed and not left out.
dat::FileStats fixture() {
  dat::FileStats stats;
  stats.bytesIn = 20;
  stats.bytesOut = 18;
  stats.unchanged = 15;
  stats.changed = 2;
  stats.deleted = 3;
  stats.crlf = 2;
  stats.cr = 1;
  stats.unmentioned = {{0x01, 1, 6, 2, 3}, {0x9B, 4, 13, 3, 6}};
  return stats;
}

TEST(StatsReport, TextNamesEachPlaceAsCompilersDo) {
  EXPECT_EQ(dat::statsText("in.txt", fixture()),
            "in.txt: 20 bytes in, 18 bytes out; 15 unchanged, 2 changed, 3 deleted, 0 expanded\n"
            "in.txt: line ends: 2 CR LF, 0 LF, 1 CR\n"
            "in.txt:2:3: byte 0x01 (offset 6): 1 time, not in the table\n"
            "in.txt:3:6: byte 0x9B (offset 13): 4 times, not in the table\n"
            "in.txt: a run would change it\n");
}

// The unmentioned bytes summed over the files, each with the place where it
// was met first: in the first file that holds it.
TEST(StatsReport, TotalsSumTheUnmentionedBytesOverAllFiles) {
  dat::FileStats second;
  // As many bytes out as in and all of them unchanged, so this file adds nothing to the number
  // that a run would change.
  second.bytesIn = second.bytesOut = second.unchanged = 9;
  second.unmentioned = {{0x00, 2, 0, 1, 1}, {0x9B, 3, 7, 1, 8}};
  dat::StatsTotal total;
  total.add("a.txt", fixture());
  // An empty file between the two raises the file count to 3 and leaves all the other sums alone.
  total.add("empty.txt", dat::FileStats{});
  // 0x9B is in both files: its count becomes 4 + 3 = 7 and its first place stays in a.txt. 0x00 is
  // met last yet listed first, because the order is by value. The bytes in add up to 20 + 0 + 9 =
  // 29.
  total.add("b.txt", second);
  EXPECT_EQ(dat::totalText(total),
            "total: byte 0x00: 2 times in 1 file, not in the table; first b.txt:1:1 (offset 0)\n"
            "total: byte 0x01: 1 time in 1 file, not in the table; first a.txt:2:3 (offset 6)\n"
            "total: byte 0x9B: 7 times in 2 files, not in the table; first a.txt:3:6 (offset 13)\n"
            "total: 3 files, 29 bytes in, 27 bytes out; a run would change 1\n");
  // JSON gives the byte in decimal, so 0x9B appears as 155.
  EXPECT_EQ(dat::totalJson(total),
            R"({"total":{"files":3,"bytes_in":29,"bytes_out":27,"would_change":1,"unmentioned":[)"
            R"({"byte":0,"count":2,"files":1,"first":{"file":"b.txt","offset":0,"line":1,"column":1}},)"
            R"({"byte":1,"count":1,"files":1,"first":{"file":"a.txt","offset":6,"line":2,"column":3}},)"
            R"({"byte":155,"count":7,"files":2,"first":{"file":"a.txt","offset":13,"line":3,"column":6}}]}})"
            "\n");
  // With no unmentioned byte the array is still written, as [].
  dat::StatsTotal clean;
  clean.add("empty.txt", dat::FileStats{});
  EXPECT_EQ(dat::totalJson(clean),
            R"({"total":{"files":1,"bytes_in":0,"bytes_out":0,"would_change":0,"unmentioned":[]}})"
            "\n");
}

TEST(StatsReport, JsonHasEveryField) {
  EXPECT_EQ(dat::statsJson("in.txt", fixture()),
            "{\"file\":\"in.txt\",\"bytes_in\":20,\"bytes_out\":18,\"unchanged\":15,\"changed\":2,\"deleted\":3,"
            "\"expanded\":0,\"unmentioned\":[{\"byte\":1,\"count\":1,\"offset\":6,\"line\":2,\"column\":3},"
            "{\"byte\":155,\"count\":4,\"offset\":13,\"line\":3,\"column\":6}],"
            "\"line_ends\":{\"crlf\":2,\"lf\":0,\"cr\":1},\"would_change\":true}\n");
}

TEST(StatsReport, JsonStringsStayValidWhateverTheName) {
  // Valid sequences of two and four bytes pass through as they are. In the invalid ones each
  // rejected byte gives its own U+FFFD: three for the surrogate ED A0 80 and two for the overlong
  // C0 AF.
  const std::pair<std::string, std::string> cases[] = {
      {"plain.txt", "\"plain.txt\""},
      {R"(quote" back\slash)", R"("quote\" back\\slash")"},
      {"tab\tnew\nline", R"("tab\u0009new\u000Aline")"},
      {"caf\xC3\xA9 \xD0\x96 \xF0\x9F\x98\x80", "\"caf\xC3\xA9 \xD0\x96 \xF0\x9F\x98\x80\""},
      {"latin1 \xE9.txt", "\"latin1 \xEF\xBF\xBD.txt\""},
      {"cut \xE2\x82", "\"cut \xEF\xBF\xBD\xEF\xBF\xBD\""},
      {"surrogate \xED\xA0\x80", "\"surrogate \xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD\""},
      {"overlong \xC0\xAF", "\"overlong \xEF\xBF\xBD\xEF\xBF\xBD\""},
  };
  // Printing the name on failure tells which case of the table broke.
  for (const auto& [name, json] : cases) EXPECT_EQ(dat::jsonString(name), json) << name;
}

}  // namespace
