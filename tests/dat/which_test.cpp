// quillix-dat which, installed beside quillix: the settings file it names
// is the one quillix uses.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <string>
#include <utility>
#include <vector>

#include "tests/program_fixture.h"

namespace {

namespace fs = std::filesystem;
using testing_support::RunOptions;
using testing_support::RunOutput;

// quillix and quillix-dat copied into one directory, beside the working one,
// as they are installed.
class DatWhich : public ::testing::Test {
 protected:
  // The settings lookup covers the working directory and the programs' own directory, so bin() and
  // work() are kept apart as siblings under one root. IN.TXT holds a single x, the one byte that
  // the tables written by the first test translate.
  DatWhich() {
    fs::create_directory(bin());
    fs::create_directory(work());
    fs::copy_file(testing_support::programUnderTest(), bin() / "quillix");
    fs::copy_file(QUILLIX_DAT_PROGRAM, bin() / "quillix-dat");
    testing_support::writeFile(work() / "IN.TXT", "x");
  }
  fs::path bin() const { return root_ / "bin"; }
  fs::path work() const { return root_ / "work"; }
  // Runs the copy in bin(), not the built program, from inside work(). That makes bin() the place
  // "beside quillix" and work() "the working directory" in the expected answers.
  RunOutput run(const std::string& program, const std::vector<std::string>& arguments) {
    RunOptions options;
    options.workingDirectory = work();
    options.program = (bin() / program).string();
    return testing_support::runProgram(arguments, options);
  }
  // Built before the constructor's body runs, which the body needs, as bin() and work() are
  // derived from it.
  testing_support::TempDir root_;
};

// Each case lays out settings files, asks which for digit 3, then runs quillix with /3 on the same
// layout. The two are compared through the notice on standard error and through the text quillix
// wrote, which spells out the place of the table it used.
TEST_F(DatWhich, NamesTheFileThatQuillixUses) {
  // The Linux quillix-dat answers for the Linux quillix, whose lookup it shares.
  if (testing_support::windowsProgram()) GTEST_SKIP() << "quillix-dat here is the Linux program";
  struct Case {
    const char* what;
    // A name ending in '/' asks for a directory of that name instead of a file.
    std::vector<std::string> inWork;  // settings files in the working directory
    std::vector<std::string> inBin;   // and beside the programs
    std::string answer;               // for the digit 3, with "BIN/" for the programs' directory
  };
  const Case cases[] = {
      {"in the working directory", {"quillix3.dat"}, {}, "/3: quillix3.dat, in the working directory\n"},
      {"beside quillix",
       {},
       {"quillix3.dat"},
       "/3: BIN/quillix3.dat, beside quillix, after the notice that the working directory has none\n"},
      {"in both places", {"quillix3.dat"}, {"quillix3.dat"}, "/3: quillix3.dat, in the working directory\n"},
      {"in neither",
       {"quillix2.dat"},
       {"quillix4.dat"},
       "/3: none found in the working directory or in BINDIR (beside quillix): quillix would write the notice, "
       "then end with status 251\n"},
      {"the upper-case spelling",
       {"QUILLIX3.DAT"},
       {"quillix3.dat"},
       "/3: QUILLIX3.DAT, in the working directory\n"},
      {"the upper-case spelling beside quillix",
       {},
       {"QUILLIX3.DAT"},
       "/3: BIN/QUILLIX3.DAT, beside quillix, after the notice that the working directory has none\n"},
      {"a directory of that name is passed over",
       {"quillix3.dat/"},
       {"quillix3.dat"},
       "/3: BIN/quillix3.dat, beside quillix, after the notice that the working directory has none\n"},
  };
  // All cases share one fixture, so what the case before left behind must go first, or its files
  // would answer for this one.
  for (const Case& c : cases) {
    for (const fs::path& dir : {work(), bin()}) {
      for (const fs::directory_entry& entry : fs::directory_iterator(dir)) {
        const std::string name = entry.path().filename().string();
        // Matching on the dot spares the programs: "quillix-dat" contains no ".dat". remove_all is
        // needed because one case leaves a directory under a settings file's name.
        if (name.find(".dat") != std::string::npos || name.find(".DAT") != std::string::npos) {
          fs::remove_all(entry.path());
        }
      }
    }
    // Each file maps x to where it is, so quillix's output shows which it used.
    const auto place = [](const fs::path& dir, const std::string& name, const std::string& where) {
      if (name.back() == '/') {
        fs::create_directory(dir / name.substr(0, name.size() - 1));
      } else {
        // For quillix3.dat beside the programs this gives "=|\nx|BIN/quillix3.dat|\n", so x comes
        // out as "BIN/quillix3.dat"; in the working directory it comes out as the bare name.
        std::string text = "=|\nx|";
        text += where;
        text += name;
        text += "|\n";
        testing_support::writeFile(dir / name, text);
      }
    };
    for (const std::string& name : c.inWork) place(work(), name, "");
    for (const std::string& name : c.inBin) place(bin(), name, "BIN/");
    // The real path goes into a copy. c.answer keeps its "BIN/", which is compared below with the
    // "BIN/" that place() wrote into the table.
    std::string answer = c.answer;
    const std::size_t mark = answer.find("BIN/");
    if (mark != std::string::npos) answer.replace(mark, 4, bin().string() + "/");
    const std::size_t directory = answer.find("BINDIR");
    if (directory != std::string::npos) answer.replace(directory, 6, bin().string());

    const RunOutput which = run("quillix-dat", {"which", "3"});
    EXPECT_EQ(which.standardOutput, answer) << c.what;
    EXPECT_EQ(which.standardError, "") << c.what;
    const bool found = c.answer.find("none found") == std::string::npos;
    EXPECT_EQ(which.status, found ? 0 : 1) << c.what;

    // quillix agrees: the notice when which says so, and the file it names.
    fs::remove(work() / "IN.qlx");
    // With the earlier IN.qlx removed, the one read below can only come from this run.
    const RunOutput quillix = run("quillix", {"IN.TXT", "/3"});
    // The notice gives the lower-case name even where the file then used is QUILLIX3.DAT, so one
    // text serves all cases.
    const bool noticed = quillix.standardError.find("Cannot open .DAT file <quillix3.dat>") != std::string::npos;
    // The word "notice" stands in the answers for a file beside quillix and in those for none at
    // all, but in no answer for the working directory. These are the cases in which quillix must
    // have written it.
    EXPECT_EQ(noticed, c.answer.find("notice") != std::string::npos) << c.what;
    if (found) {
      const std::string used = testing_support::readFile(work() / "IN.qlx");
      EXPECT_NE(c.answer.find(used), std::string::npos) << c.what << ": quillix used " << used;
    } else {
      EXPECT_EQ(quillix.status, 251) << c.what;
    }
  }
}

// A settings file that is there but that quillix cannot read is passed
// over, as quillix passes over it, and named with the reason.
TEST_F(DatWhich, NamesAFileThatIsThereButCannotBeRead) {
  if (testing_support::windowsProgram()) GTEST_SKIP() << "quillix-dat here is the Linux program";
  // A link that leads to itself cannot be opened, even by root.
  fs::create_symlink("quillix3.dat", work() / "quillix3.dat");
  // The link's target is relative and so resolves to the link itself. The name is there, yet
  // opening it fails, and the system's reason is expected in parentheses after the usual answer.
  RunOutput which = run("quillix-dat", {"which", "3"});
  EXPECT_EQ(
      which.standardOutput,
      "/3: none found in the working directory or in " + bin().string() +
          " (beside quillix): quillix would write the notice, then end with status 251 (quillix3.dat cannot be "
          "read: Too many levels of symbolic links)\n");
  EXPECT_EQ(which.status, 1);
  // The link stays in the working directory, so the answer now has to name the readable file and
  // still give the reason the first was passed over.
  testing_support::writeFile(bin() / "quillix3.dat", "=|");
  which = run("quillix-dat", {"which", "3"});
  EXPECT_EQ(which.standardOutput, "/3: " + (bin() / "quillix3.dat").string() +
                                      ", beside quillix, after the notice that the working directory has none "
                                      "(quillix3.dat cannot be read: Too many levels of symbolic links)\n");
  EXPECT_EQ(which.status, 0);

  // A file its user may not read, for a user that is not root.
  if (::geteuid() != 0 || !fs::exists("/usr/bin/setpriv")) GTEST_SKIP() << "needs root and setpriv";
  // The other user has to get through every directory on the way, so that only the file's own mode
  // can refuse it.
  for (const fs::path& dir : {root_.path(), bin(), work()}) fs::permissions(dir, fs::perms::all);
  testing_support::writeFile(work() / "QUILLIX3.DAT", "=|");
  // The owner is root here, so read permission for the owner alone shuts out the unprivileged
  // user.
  fs::permissions(work() / "QUILLIX3.DAT", fs::perms::owner_read);
  RunOptions options;
  options.workingDirectory = work();
  options.program = (bin() / "quillix-dat").string();
  options.unprivileged = true;
  // Called directly because run() has no way to ask for the unprivileged user.
  which = testing_support::runProgram({"which", "3"}, options);
  // Both spellings are reported, lower case first, with "; " between the reasons.
  EXPECT_EQ(which.standardOutput, "/3: " + (bin() / "quillix3.dat").string() +
                                      ", beside quillix, after the notice that the working directory has none "
                                      "(quillix3.dat cannot be read: Too many levels of symbolic links; "
                                      "QUILLIX3.DAT cannot be read: permission denied)\n");
  EXPECT_EQ(which.standardError, "");
}

TEST_F(DatWhich, EveryDigitAndTheBadOnes) {
  // The first and last digits get a file, one in each place, so the full listing shows all three
  // kinds of answer.
  testing_support::writeFile(work() / "quillix0.dat", "=|");
  testing_support::writeFile(bin() / "quillix9.dat", "=|");
  RunOutput all = run("quillix-dat", {"which"});
  std::string expected = "/0: quillix0.dat, in the working directory\n";
  for (char digit = '1'; digit <= '8'; ++digit) {
    expected += std::string("/") + digit + ": none found in the working directory or in " + bin().string() +
                " (beside quillix): quillix would write the notice, then end with status 251\n";
  }
  expected += "/9: " + (bin() / "quillix9.dat").string() +
              ", beside quillix, after the notice that the working directory has none\n";
  EXPECT_EQ(all.standardOutput, expected);
  // The listing ends with 0 although eight digits have no file; asked for a single digit without
  // one, which ends with 1.
  EXPECT_EQ(all.status, 0);
  // The digit may carry the slash it has on quillix's command line; the answer is that for a bare
  // 0.
  EXPECT_EQ(run("quillix-dat", {"which", "/0"}).standardOutput, "/0: quillix0.dat, in the working directory\n");

  const std::string usage = "Usage: quillix-dat which [N] (--help tells more)\n";
  // Each row has at least two arguments, as arguments[1] labels its failures below.
  const std::pair<std::vector<std::string>, std::string> bad[] = {
      {{"which", "12"}, "quillix-dat: N must be a digit from 0 to 9, not '12'\n" + usage},
      {{"which", "x"}, "quillix-dat: N must be a digit from 0 to 9, not 'x'\n" + usage},
      {{"which", "1", "2"}, "quillix-dat: expected at most one N\n" + usage},
      {{"which", "--all"}, "quillix-dat: unknown option --all\n" + usage},
  };
  for (const auto& [arguments, err] : bad) {
    const RunOutput output = run("quillix-dat", arguments);
    EXPECT_EQ(output.status, 64) << arguments[1];
    EXPECT_EQ(output.standardOutput, "") << arguments[1];
    EXPECT_EQ(output.standardError, err) << arguments[1];
  }
}

}  // namespace
