// quillix-dat stats: what it foresees of a run, its report of each file and
// the totals, and the hint that the switch goes first.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <random>
#include <regex>
#include <string>
#include <vector>

#include "settings/settings_writer.h"
#include "tests/dat/dat_fixture.h"

namespace {

namespace fs = std::filesystem;
using testing_support::Dat;
using testing_support::randomBytes;
using testing_support::RunOutput;
using testing_support::settingsFile;

std::uint64_t jsonNumber(const std::string& json, const std::string& field) {
  std::smatch match;
  EXPECT_TRUE(std::regex_search(json, match, std::regex("\"" + field + "\":([0-9]+)"))) << field << " in " << json;
  return match.empty() ? 0 : std::stoull(match[1]);
}

// What stats says a run writes is what a run writes, for random tables over
// random files: empty ones, and ones longer than a block of the transcoder.
TEST_F(Dat, StatsForeseesTheOutputOfARun) {
  if (testing_support::windowsProgram()) GTEST_SKIP() << "compares with a run of the Linux program";
  std::mt19937 random(1222);
  const std::size_t sizes[] = {0, 1, 4096, 300000, 700001};
  for (int round = 0; round < 10; ++round) {
    std::vector<settings::EntryToWrite> entries;
    for (int e = static_cast<int>(random() % 60); e > 0; --e) {
      std::string replacement(random() % 6, '\0');
      for (char& c : replacement) c = static_cast<char>(1 + random() % 255);
      entries.push_back({static_cast<unsigned char>(random()), replacement});
    }
    put("quillix0.dat", settingsFile(entries));
    put("in.bin", randomBytes(random, sizes[static_cast<std::size_t>(round) % std::size(sizes)]));
    const RunOutput stats = dat({"stats", "--json", "in.bin"});
    ASSERT_EQ(stats.status, 0) << stats.standardError;
    ASSERT_EQ(run({"in.bin", "out.bin"}).status, 0);
    const std::string what = "round " + std::to_string(round);
    const std::string& json = stats.standardOutput;
    EXPECT_EQ(jsonNumber(json, "bytes_out"), fs::file_size(path("out.bin"))) << what;
    EXPECT_EQ(jsonNumber(json, "bytes_in"), fs::file_size(path("in.bin"))) << what;
    EXPECT_EQ(jsonNumber(json, "unchanged") + jsonNumber(json, "changed") + jsonNumber(json, "deleted") +
                  jsonNumber(json, "expanded"),
              jsonNumber(json, "bytes_in"))
        << what;
    const bool changed = files()["out.bin"] != files()["in.bin"];
    EXPECT_NE(json.find(changed ? "\"would_change\":true" : "\"would_change\":false"), std::string::npos) << what;
  }
}

TEST_F(Dat, StatsReportsEachFileAndGoesOnPastOneItCannotRead) {
  put("quillix2.dat", "=|\n\r||\n\x1a|^Z|\n");
  put("in.txt", std::string("one\r\ntwo\x01\n\x1a\x9b\x01", 13));
  put("plain.txt", "plain\n");
  fs::create_directory(path("2024"));
  const std::string report =
      "in.txt: 13 bytes in, 13 bytes out; 11 unchanged, 0 changed, 1 deleted, 1 expanded\n"
      "in.txt: line ends: 1 CR LF, 1 LF, 0 CR\n"
      "in.txt:2:4: byte 0x01 (offset 8): 2 times, not in the table\n"
      "in.txt:3:2: byte 0x9B (offset 11): 1 time, not in the table\n"
      "in.txt: a run would change it\n";
  const std::string plain =
      "plain.txt: 6 bytes in, 6 bytes out; 6 unchanged, 0 changed, 0 deleted, 0 expanded\n"
      "plain.txt: line ends: 0 CR LF, 1 LF, 0 CR\n"
      "plain.txt: a run would not change it\n";
  // The switch counts only as the first word: "/2024" is a file.
  RunOutput output = dat({"stats", "/2", "in.txt", "2024", "plain.txt", "missing"});
  EXPECT_EQ(output.status, 4);
  EXPECT_EQ(output.standardOutput,
            report + plain +
                "total: byte 0x01: 2 times in 1 file, not in the table; first in.txt:2:4 (offset 8)\n"
                "total: byte 0x9B: 1 time in 1 file, not in the table; first in.txt:3:2 (offset 11)\n"
                "total: 4 files, 2 not read, 19 bytes in, 19 bytes out; a run would change 1\n");
  EXPECT_EQ(output.standardError,
            "quillix-dat: cannot open 2024: is a directory\nquillix-dat: cannot open missing: no such file\n");

  output = dat({"stats", "--table", "quillix2.dat", "--changed", "-0", "in.txt", "plain.txt"});
  EXPECT_EQ(output.status, 0);
  EXPECT_EQ(output.standardOutput, std::string("in.txt\0", 7));

  // A table that quillix would refuse is refused with check's first error.
  put("quillix3.dat", "=|\na|b|\n\n");
  output = dat({"stats", "/3", "in.txt"});
  EXPECT_EQ(output.status, 2);
  EXPECT_EQ(output.standardOutput, "");
  EXPECT_EQ(output.standardError.substr(0, 15), "quillix3.dat:3:");

  output = dat({"stats", "/2", "--table", "quillix2.dat", "in.txt"});
  EXPECT_EQ(output.status, 64);
}

// With several files the report closes with the totals: each byte that the
// table does not mention, over all files, then the sums; --json gives them
// as one more object.
TEST_F(Dat, StatsTotalsTheUnmentionedBytesOverAllFiles) {
  put("quillix0.dat", "=|\n\r||\n");
  put("a.txt", "a\x01\x9b\r\n");
  put("b.txt", "\x9b\x9b\x02");
  RunOutput output = dat({"stats", "a.txt", "b.txt"});
  EXPECT_EQ(output.status, 0);
  EXPECT_EQ(output.standardError, "");
  const std::string totals =
      "total: byte 0x01: 1 time in 1 file, not in the table; first a.txt:1:2 (offset 1)\n"
      "total: byte 0x02: 1 time in 1 file, not in the table; first b.txt:1:3 (offset 2)\n"
      "total: byte 0x9B: 3 times in 2 files, not in the table; first a.txt:1:3 (offset 2)\n"
      "total: 2 files, 8 bytes in, 7 bytes out; a run would change 1\n";
  ASSERT_GE(output.standardOutput.size(), totals.size());
  EXPECT_EQ(output.standardOutput.substr(output.standardOutput.size() - totals.size()), totals);

  output = dat({"stats", "--json", "a.txt", "b.txt"});
  EXPECT_EQ(output.status, 0);
  const std::string json =
      R"({"total":{"files":2,"bytes_in":8,"bytes_out":7,"would_change":1,"unmentioned":[)"
      R"({"byte":1,"count":1,"files":1,"first":{"file":"a.txt","offset":1,"line":1,"column":2}},)"
      R"({"byte":2,"count":1,"files":1,"first":{"file":"b.txt","offset":2,"line":1,"column":3}},)"
      R"({"byte":155,"count":3,"files":2,"first":{"file":"a.txt","offset":2,"line":1,"column":3}}]}})"
      "\n";
  ASSERT_GE(output.standardOutput.size(), json.size());
  EXPECT_EQ(output.standardOutput.substr(output.standardOutput.size() - json.size()), json);
  EXPECT_EQ(std::count(output.standardOutput.begin(), output.standardOutput.end(), '\n'), 3);
  // One file: no totals.
  EXPECT_EQ(dat({"stats", "--json", "a.txt"}).standardOutput.find("total"), std::string::npos);
}

// A missing FILE spelled as the switch was meant as one: the switch counts
// only as the first word. The status stays that of an unreadable FILE.
TEST_F(Dat, StatsHintsThatTheSwitchGoesFirst) {
  put("quillix0.dat", "=|\n");
  put("in.txt", "x");
  const struct {
    std::vector<std::string> arguments;
    std::string err;
  } cases[] = {
      {{"stats", "--json", "/5", "in.txt"},
       "quillix-dat: cannot open /5: no such file (the switch counts only as the first word: quillix-dat stats /5 "
       "... FILE)\n"},
      {{"stats", "in.txt", "/x"}, "quillix-dat: cannot open /x: no such file\n"},
      {{"stats", "in.txt", "/55"}, "quillix-dat: cannot open /55: no such file\n"},
  };
  for (const auto& c : cases) {
    const RunOutput output = dat(c.arguments);
    EXPECT_EQ(output.status, 4) << c.arguments[2];
    EXPECT_EQ(output.standardError, c.err) << c.arguments[2];
  }
}

// A file that is UTF-8 text as a whole, with characters of several bytes,
// says so, and warns where the table changes their bytes; no other file's
// report changes. With --skip-utf8 it is reported as the run would skip it.
TEST_F(Dat, StatsTellsAFileThatIsUtf8Already) {
  // CP437 to UTF-8 for ü, whose UTF-8 bytes C3 BC are ├ and ╝ in CP437.
  put("quillix1.dat",
      settingsFile({{0x81, "\xC3\xBC"}, {0xC3, "\xE2\x94\x9C"}, {0xBC, "\xE2\x95\x9D"}, {'\r', ""}}));
  put("quillix2.dat", settingsFile({{'\r', ""}}));
  put("utf8.txt",
      "\xC3\xBC"
      "ber \xE2\x82\xAC\r\n");
  put("cp437.txt",
      "\x81"
      "ber\r\n");
  put("ascii.txt", "plain\r\n");
  put("cut.txt", "ok \xC3");  // a sequence cut short: not UTF-8
  struct Case {
    std::vector<std::string> words;
    std::string tail;  // of utf8.txt's report, after its line ends
  };
  const Case cases[] = {
      {{"stats", "/1", "utf8.txt"},
       "utf8.txt: valid UTF-8, 2 multi-byte characters\n"
       "utf8.txt: warning: a run would encode it twice\n"
       "utf8.txt: a run would change it\n"},
      // A table that leaves the bytes of the characters alone: no warning.
      {{"stats", "/2", "utf8.txt"},
       "utf8.txt: valid UTF-8, 2 multi-byte characters\n"
       "utf8.txt: a run would change it\n"},
      {{"stats", "/1", "--skip-utf8", "utf8.txt"},
       "utf8.txt: valid UTF-8, 2 multi-byte characters\n"
       "utf8.txt: a run would skip it: already UTF-8\n"},
  };
  for (const Case& c : cases) {
    const RunOutput output = dat(c.words);
    EXPECT_EQ(output.status, 0) << output.standardError;
    const std::string& text = output.standardOutput;
    EXPECT_TRUE(text.size() >= c.tail.size() &&
                text.compare(text.size() - c.tail.size(), c.tail.size(), c.tail) == 0)
        << c.words[1] << " " << c.words[2] << ":\n"
        << text;
  }
  // The other files' reports are the same with and without the option, and
  // hold no word of UTF-8.
  for (const std::string name : {"cp437.txt", "ascii.txt", "cut.txt"}) {
    const RunOutput plain = dat({"stats", "/1", name});
    EXPECT_EQ(plain.standardOutput, dat({"stats", "/1", "--skip-utf8", name}).standardOutput) << name;
    EXPECT_EQ(plain.standardOutput.find("UTF-8"), std::string::npos) << plain.standardOutput;
    EXPECT_EQ(dat({"stats", "/1", "--json", name}).standardOutput.find("utf8"), std::string::npos) << name;
  }
  // The JSON fields; --changed leaves out a file the run would skip, and
  // the total does not count it.
  EXPECT_NE(dat({"stats", "/1", "--json", "utf8.txt"})
                .standardOutput.find(R"("would_change":true,"utf8":{"multi_byte":2,"would_encode_twice":true}})"),
            std::string::npos);
  EXPECT_NE(dat({"stats", "/1", "--json", "--skip-utf8", "utf8.txt"})
                .standardOutput.find(R"("would_change":false,"utf8":{"multi_byte":2,"would_encode_twice":false},)"
                                     R"("skipped":"already UTF-8"})"),
            std::string::npos);
  EXPECT_EQ(dat({"stats", "/1", "--changed", "--skip-utf8", "utf8.txt", "cp437.txt"}).standardOutput,
            "cp437.txt\n");
  const std::string total = dat({"stats", "/1", "--skip-utf8", "utf8.txt", "cp437.txt"}).standardOutput;
  EXPECT_NE(total.find("; a run would change 1\n"), std::string::npos) << total;
}

// The totals count every FILE named, and say how many could not be read.
TEST_F(Dat, StatsTotalsCountTheNamesGiven) {
  using Case = testing_support::DatRun;
  put("quillix0.dat", "=|\na|b|\n");
  put("a.txt", "abc");
  const Case cases[] = {
      {{"stats", "a.txt", "missing"},
       4,
       "a.txt: 3 bytes in, 3 bytes out; 2 unchanged, 1 changed, 0 deleted, 0 expanded\n"
       "a.txt: line ends: 0 CR LF, 0 LF, 0 CR\n"
       "a.txt: a run would change it\n"
       "total: 2 files, 1 not read, 3 bytes in, 3 bytes out; a run would change 1\n",
       "quillix-dat: cannot open missing: no such file\n"},
      {{"stats", "--json", "missing", "a.txt"},
       4,
       R"({"file":"a.txt","bytes_in":3,"bytes_out":3,"unchanged":2,"changed":1,"deleted":0,"expanded":0,)"
       R"("unmentioned":[],"line_ends":{"crlf":0,"lf":0,"cr":0},"would_change":true})"
       "\n"
       R"({"total":{"files":2,"bytes_in":3,"bytes_out":3,"would_change":1,"not_read":1,"unmentioned":[]}})"
       "\n",
       "quillix-dat: cannot open missing: no such file\n"},
      {{"stats", "missing", "gone"},
       4,
       "total: 2 files, 2 not read, 0 bytes in, 0 bytes out; a run would change 0\n",
       "quillix-dat: cannot open missing: no such file\nquillix-dat: cannot open gone: no such file\n"},
  };
  for (const Case& c : cases) expectRun(c);
}

}  // namespace
