#include "dat/stats_report.h"

#include <gtest/gtest.h>

namespace {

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
  dat::StatsTotal total;
  total.add(fixture());
  total.add(dat::FileStats{});
  EXPECT_EQ(dat::totalText(total), "total: 2 files, 20 bytes in, 18 bytes out; a run would change 1\n");
}

TEST(StatsReport, JsonHasEveryField) {
  EXPECT_EQ(dat::statsJson("in.txt", fixture()),
            "{\"file\":\"in.txt\",\"bytes_in\":20,\"bytes_out\":18,\"unchanged\":15,\"changed\":2,\"deleted\":3,"
            "\"expanded\":0,\"unmentioned\":[{\"byte\":1,\"count\":1,\"offset\":6,\"line\":2,\"column\":3},"
            "{\"byte\":155,\"count\":4,\"offset\":13,\"line\":3,\"column\":6}],"
            "\"line_ends\":{\"crlf\":2,\"lf\":0,\"cr\":1},\"would_change\":true}\n");
}

TEST(StatsReport, JsonStringsStayValidWhateverTheName) {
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
  for (const auto& [name, json] : cases) EXPECT_EQ(dat::jsonString(name), json) << name;
}

}  // namespace
