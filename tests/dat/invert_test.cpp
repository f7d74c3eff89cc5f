// quillix-dat invert: every file comes back through a table and its
// inverse, each reason for none is named, and the table is never written
// over.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstddef>
#include <filesystem>
#include <numeric>
#include <random>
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

// Random shuffles of random sets of bytes, and random files through a table
// and its inverse: the file comes back, and check finds the inverse clean.
TEST_F(Dat, InvertGivesEveryFileBack) {
  if (testing_support::windowsProgram()) GTEST_SKIP() << "runs the Linux program";
  std::mt19937 random(2212);
  for (int round = 0; round < 6; ++round) {
    // No entry can make a zero byte, so no shuffle takes in byte 0.
    std::vector<unsigned char> bytes(255);
    std::iota(bytes.begin(), bytes.end(), 1);
    std::shuffle(bytes.begin(), bytes.end(), random);
    bytes.resize(2 + random() % 200);
    std::vector<unsigned char> targets = bytes;
    std::shuffle(targets.begin(), targets.end(), random);
    std::vector<settings::EntryToWrite> entries;
    for (std::size_t i = 0; i < bytes.size(); ++i)
      entries.push_back({bytes[i], std::string(1, static_cast<char>(targets[i]))});
    put("quillix1.dat", settingsFile(entries));
    const std::string what = "round " + std::to_string(round);

    const RunOutput inverted = dat({"invert", "quillix1.dat", "quillix2.dat"});
    ASSERT_EQ(inverted.status, 0) << what << inverted.standardError;
    EXPECT_EQ(inverted.standardOutput + inverted.standardError, "") << what;
    const RunOutput checked = dat({"check", "quillix2.dat"});
    EXPECT_EQ(checked.status, 0) << what << checked.standardError;

    const std::string input = randomBytes(random, round == 0 ? 0 : 1 + random() % 400000);
    put("in.bin", input);
    ASSERT_EQ(run({"in.bin", "there.bin", "/1"}).status, 0);
    ASSERT_EQ(run({"there.bin", "back.bin", "/2"}).status, 0);
    EXPECT_EQ(files()["back.bin"], input) << what;
    // Inverted twice, a table does what it did.
    ASSERT_EQ(dat({"invert", "quillix2.dat", "-"}).status, 0);
    put("quillix3.dat", dat({"invert", "quillix2.dat"}).standardOutput);
    EXPECT_EQ(dat({"diff", "quillix1.dat", "quillix3.dat"}).status, 0) << what;
  }
}

TEST_F(Dat, InvertNamesEveryReasonAndWritesNothing) {
  put("t.dat", "=|\nA|B|\nB|A|\nC|D|\nE||\nH|B|\n");
  const RunOutput output = dat({"invert", "t.dat", "out.dat"});
  EXPECT_EQ(output.status, 1);
  EXPECT_EQ(output.standardOutput, "");
  EXPECT_EQ(output.standardError,
            "t.dat:4: error: 'C' (0x43) becomes 'D' (0x44), which the table leaves as it is\n"
            "t.dat:5: error: 'E' (0x45) is deleted: nothing can bring it back\n"
            "t.dat:6: error: 'H' (0x48) becomes 'B' (0x42), as 'A' (0x41) does on line 2\n"
            "quillix-dat invert: t.dat has no inverse\n");
  EXPECT_FALSE(fs::exists(path("out.dat")));
}

// A table written over itself would be lost whatever came of the run: OUT
// that is SETTINGS by any name is refused before anything is written.
TEST_F(Dat, InvertRefusesToWriteOverItsOwnTable) {
  if (testing_support::windowsProgram()) GTEST_SKIP() << "POSIX links";
  const std::string table = "=|\na|b|\nb|a|\n";
  put("X.dat", table);
  fs::create_symlink("X.dat", path("link.dat"));
  fs::create_hard_link(path("X.dat"), path("hard.dat"));
  for (const std::string out : {"X.dat", "./X.dat", "link.dat", "hard.dat"}) {
    const RunOutput output = dat({"invert", "X.dat", out});
    EXPECT_EQ(output.standardOutput, "") << out;
    EXPECT_EQ(output.standardError, "quillix-dat: OUT is SETTINGS itself (" + out +
                                        "): give another name\nUsage: quillix-dat invert SETTINGS [OUT] (--help "
                                        "tells more)\n")
        << out;
    EXPECT_EQ(output.status, 64) << out;
    EXPECT_EQ(testing_support::readFile(path("X.dat")), table) << out;
  }
  EXPECT_EQ(temporaryFiles(), std::vector<fs::path>());
}

// A table that makes several bytes of one byte has no inverse, whatever
// else it does: one line says so, with the first few of those bytes.
TEST_F(Dat, InvertSaysInOneLineWhySeveralBytesHaveNoInverse) {
  using Case = testing_support::DatRun;
  put("one.dat", "=|\nA|B|\nB|A|\nC|D|\nF|GG|\n");
  put("two.dat", "=|\nF|GG|\n\x80|\xc3\x87|\n");
  put("four.dat", "=|\n\r||\nc|cc|\nd|dd|\ne|ee|\nf|ff|\n");
  fs::copy_file(fs::path(QUILLIX_SOURCE_DIR) / "examples" / "cp437-to-utf8.dat", path("cp437-to-utf8.dat"));
  const std::string reason = " has no inverse: ";
  const std::string why = " several bytes, which no settings file can turn back into one: ";
  // Where the table's output can be read back (no two of its strings
  // collide), the message names the way; one.dat and two.dat have bytes
  // left as they are ('D', 'G') that another byte's string equals or begins.
  const auto wayBack = [](const std::string& name) {
    return "; quillix-dat filter --undo --table " + name + " reads its output back\n";
  };
  const Case cases[] = {
      {{"invert", "one.dat", "out.dat"},
       1,
       "",
       "quillix-dat invert: one.dat" + reason + "1 byte becomes" + why + "'F' (0x46) on line 5\n"},
      {{"invert", "two.dat", "out.dat"},
       1,
       "",
       "quillix-dat invert: two.dat" + reason + "2 bytes become" + why +
           "'F' (0x46) on line 2 and 0x80 on line 3\n"},
      {{"invert", "four.dat"},
       1,
       "",
       "quillix-dat invert: four.dat" + reason + "4 bytes become" + why +
           "'c' (0x63) on line 3, 'd' (0x64) on line 4, 'e' (0x65) on line 5 and 1 more" + wayBack("four.dat")},
      {{"invert", "cp437-to-utf8.dat", "out.dat"},
       1,
       "",
       "quillix-dat invert: cp437-to-utf8.dat" + reason + "128 bytes become" + why +
           "0x80 on line 8, 0x81 on line 9, 0x82 on line 10 and 125 more" + wayBack("cp437-to-utf8.dat")},
  };
  for (const Case& c : cases) expectRun(c);
  EXPECT_FALSE(fs::exists(path("out.dat")));
}

}  // namespace
