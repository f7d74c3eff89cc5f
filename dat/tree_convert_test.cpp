/*
 * Checks how output names are built, how a plan is made and how a run converts, on real files in a
 * temporary directory. The first test needs no files, since it feeds name pairs to outputUnder.
 * The next two build small trees and inspect the plan alone, so nothing there is converted. The
 * last one goes the whole way: it plans a tree, runs it through several tables in both modes, and
 * compares outputs, results and byte counts with values worked out from untouched originals.
 */
#include "dat/tree_convert.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <string>
#include <vector>

#include "tests/table_support.h"
#include "tests/test_support.h"

namespace {

using dat::ConvertEntry;
using dat::ConvertOperand;
using dat::ConvertSettings;
using dat::EntryResult;
using testing_support::TempDir;

TEST(TreeConvert, OutputNamesUnderTheDirectory) {
  struct Case {
    const char* into;
    const char* relative;
    const char* output;  // empty: refused
  };
  // Only a whole part ".." is refused, so "..x/y" passes, while "a/.." fails even though it would
  // not climb above the directory. "." is refused too, because dropping the "./" parts leaves no
  // name.
  const Case cases[] = {
      {"new", "a.txt", "new/a.txt"},
      {"new/", "a/b.txt", "new/a/b.txt"},
      {"new", "./a/./b.txt", "new/a/b.txt"},
      {"new", "a//b.txt", "new/a/b.txt"},
      {"/tmp/out", "-x", "/tmp/out/-x"},
      {"new", "/etc/passwd", ""},
      {"new", "../a.txt", ""},
      {"new", "a/../../b", ""},
      {"new", "a/..", ""},
      {"new", "..x/y", "new/..x/y"},
      {"new", ".", ""},
  };
  for (const Case& c : cases) {
    std::string problem;
    EXPECT_EQ(dat::outputUnder(c.into, c.relative, problem), c.output) << c.relative;
    // The problem must be empty exactly when a name is expected, so a silent refusal fails as much
    // as a complaint beside a good name.
    EXPECT_EQ(problem.empty(), *c.output != '\0') << c.relative << ": " << problem;
  }
}

// Turns each entry into one line of text, so that a whole plan compares as a list of strings. The
// result is shown only for an entry that is not pending, as a pending one still holds the default.
// An entry without an output leaves two spaces after the arrow, which the expected lines repeat.
std::vector<std::string> described(const dat::ConvertPlan& plan) {
  std::vector<std::string> lines;
  for (const ConvertEntry& entry : plan.entries) {
    std::string line = entry.file + " -> " + entry.output;
    if (!entry.pending)
      line += entry.result == EntryResult::failed ? " failed: " + entry.reason : " skipped: " + entry.reason;
    lines.push_back(line);
  }
  return lines;
}

TEST(TreeConvert, PlanWalksInNameOrderAndSettlesWhatIsKnown) {
  const TempDir dir;
  namespace fs = std::filesystem;
  fs::create_directories(dir / "old/b");
  testing_support::writeFile(dir / "old/b/z", "z");
  testing_support::writeFile(dir / "old/.hidden", "h");
  testing_support::writeFile(dir / "old/a", "a");
  testing_support::writeFile(dir / "old/c", "");
  // The target "a" exists beside the link, so the entry is skipped for being a link and not for
  // leading nowhere.
  fs::create_symlink("a", dir / "old/link");
  ASSERT_EQ(::mkfifo((dir / "old/fifo").c_str(), 0600), 0);
  testing_support::writeFile(dir / "x", "x");
  const std::string root = dir.path().string();

  ConvertSettings settings;
  settings.into = root + "/new";
  // The same directory is given twice: as an operand it is walked, as a listed path it must be a
  // file and fails.
  const std::vector<ConvertOperand> operands = {
      {root + "/old", false}, {root + "/x", false}, {root + "/old", true}, {root + "/none", false}};
  const dat::ConvertPlan plan = dat::planConversion(operands, settings, true);
  ASSERT_TRUE(plan.refusal.empty()) << plan.refusal;
  const std::string n = root + "/new";
  const std::vector<std::string> expected = {
      root + "/old/.hidden -> " + n + "/.hidden",
      root + "/old/a -> " + n + "/a",
      root + "/old/b/z -> " + n + "/b/z",
      root + "/old/c -> " + n + "/c",
      root + "/old/fifo ->  skipped: not a regular file",
      root + "/old/link ->  skipped: symbolic link",
      // A file named by an absolute name has no place in the new tree.
      root + "/x ->  failed: an absolute name has no place under " + n,
      root + "/old ->  failed: is a directory",
      root + "/none ->  failed: no such file",
  };
  EXPECT_EQ(described(plan), expected);
  // One byte each for .hidden, a and b/z, none for the empty c. The byte of x is not counted,
  // because its entry has already failed.
  EXPECT_EQ(plan.bytes, 3u);
}

TEST(TreeConvert, PlanRefusesOutputsAmongTheInputs) {
  const TempDir dir;
  std::filesystem::create_directories(dir / "old/sub");
  testing_support::writeFile(dir / "old/a", "a");
  const std::string root = dir.path().string();
  ConvertSettings settings;
  // The tree itself, a directory below it, and a path that leaves the tree by ".." and comes back
  // into it.
  for (const std::string& into : {root + "/old", root + "/old/sub/new", root + "/old/../old/new"}) {
    settings.into = into;
    const dat::ConvertPlan plan = dat::planConversion({{root + "/old", false}}, settings, false);
    EXPECT_NE(plan.refusal.find("is inside"), std::string::npos) << into << ": " << plan.refusal;
  }
  // This name begins with the name of the tree but lies beside it, so a bare comparison of string
  // prefixes would wrongly refuse it.
  settings.into = root + "/old-new";
  EXPECT_TRUE(dat::planConversion({{root + "/old", false}}, settings, false).refusal.empty());
  // Two operands whose outputs meet: the second fails, naming the first.
  settings.into = root + "/new";
  std::filesystem::create_directories(dir / "other");
  testing_support::writeFile(dir / "other/a", "b");
  const dat::ConvertPlan plan =
      dat::planConversion({{root + "/old", false}, {root + "/other", false}}, settings, false);
  ASSERT_EQ(plan.entries.size(), 2u);
  EXPECT_TRUE(plan.entries[0].pending);
  EXPECT_EQ(plan.entries[1].reason, "its output " + root + "/new/a is the output of " + root + "/old/a too");
}

// Every size around the one block that a small file is read in, through
// tables whose unchanged outputs are told by their length and by a look.
TEST(TreeConvert, FilesOfEverySizeConvertAsTheTableSays) {
  const TempDir dir;
  const std::string root = dir.path().string();
  std::filesystem::create_directories(dir / "old");
  std::vector<std::string> inputs;
  for (const std::size_t size : {0u, 1u, 4095u, 65536u, 1048575u, 1048576u, 1048577u, 3145728u + 7}) {
    std::string bytes(size, 'a');
    // Puts a CR at 0, 61, 122 and so on. The file of 4095 bytes gets 68 of them, so deleting CR
    // leaves 4027 bytes, and the file of one byte is a lone CR that becomes empty.
    for (std::size_t i = 0; i < size; i += 61) bytes[i] = '\r';
    inputs.push_back(bytes);
    testing_support::writeFile(dir / ("old/f" + std::to_string(size)), bytes);
  }
  // A big file with no byte the tables change, and a small one.
  inputs.emplace_back(2100000, 'b');
  testing_support::writeFile(dir / "old/g-big", inputs.back());
  inputs.emplace_back("bbb");
  testing_support::writeFile(dir / "old/g-small", inputs.back());

  struct TableCase {
    const char* name;
    std::vector<std::pair<unsigned char, std::string>> entries;
  };
  // Deleting CR shortens a file that has one, while CR to LF keeps the length, so there a change
  // shows only in the bytes. The third table both grows and shrinks, and the last one sets no
  // entry at all.
  const TableCase tables[] = {
      {"delete CR", {{'\r', ""}}},
      {"CR to LF", {{'\r', "\n"}}},
      {"CR grows, a goes", {{'\r', "\r\n"}, {'a', ""}}},
      {"identity", {}},
  };
  for (const TableCase& t : tables) {
    substitution::SubstitutionTable table;
    for (const auto& [byte, replacement] : t.entries) testing_support::setEntry(table, byte, replacement);
    for (const auto mode : {ConvertSettings::Mode::into, ConvertSettings::Mode::inPlace}) {
      const bool inPlace = mode == ConvertSettings::Mode::inPlace;
      // Each round starts from a fresh copy, since a run in place overwrites its inputs and the
      // next table would otherwise get converted bytes.
      std::filesystem::remove_all(dir / "new");
      std::filesystem::remove_all(dir / "work");
      std::filesystem::copy(dir / "old", dir / "work");
      ConvertSettings settings;
      settings.mode = mode;
      settings.into = root + "/new";
      settings.jobs = 3;
      dat::ConvertPlan plan = dat::planConversion({{root + "/work", false}}, settings, false);
      std::vector<ConvertEntry> reported;
      // The vector needs no lock although three jobs run, because entries are reported from the
      // calling thread. The progress function is left empty.
      dat::runConversion(plan, table, settings, {[&](const ConvertEntry& e) { reported.push_back(e); }, {}});
      // Stops the test on a wrong count, as the loop below uses one index for both the reports and
      // the names.
      ASSERT_EQ(reported.size(), inputs.size()) << t.name;
      std::vector<std::string> names;
      for (const auto& entry : std::filesystem::directory_iterator(dir / "old")) {
        names.push_back(entry.path().filename().string());
      }
      // A directory iterator gives no fixed order, so the names are sorted to match the walk. The
      // order is by characters, not by size: f1048575 comes before f4095.
      std::sort(names.begin(), names.end());
      for (std::size_t i = 0; i < reported.size(); ++i) {
        const ConvertEntry& entry = reported[i];
        const std::string input = testing_support::readFile(dir / "old" / names[i]);
        const std::string expected = testing_support::perByteOutput(input, table);
        const std::string where = std::string(t.name) + (inPlace ? " in place: " : ": ") + entry.file;
        EXPECT_EQ(entry.file, root + "/work/" + names[i]) << where;
        const std::string output = testing_support::readFile(inPlace ? entry.file : entry.output);
        // Compared inside EXPECT_TRUE, so a mismatch prints the label and not megabytes of
        // content.
        EXPECT_TRUE(output == expected) << where << " differs";
        // An output equal to its input must be reported as unchanged in both modes, and with
        // Mode::into the output file must still be there to be read.
        EXPECT_EQ(entry.result, expected == input ? EntryResult::unchanged : EntryResult::converted)
            << where << " " << entry.reason;
        EXPECT_EQ(entry.bytesIn, input.size()) << where;
        EXPECT_EQ(entry.bytesOut, expected.size()) << where;
      }
      // Nothing left aside.
      for (const auto& entry : std::filesystem::recursive_directory_iterator(dir.path())) {
        // Searching backwards from position 0 can match only at the start of the name, so npos
        // means that the name does not begin with this prefix.
        EXPECT_EQ(entry.path().filename().string().rfind(".quillix-", 0), std::string::npos) << entry.path();
      }
    }
  }
}

}  // namespace
