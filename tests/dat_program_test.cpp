// quillix-dat as a user runs it: the subcommand word and what each
// subcommand writes, its status and the files it leaves.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/program_fixture.h"

namespace {

namespace fs = std::filesystem;
using testing_support::RunOptions;
using testing_support::RunOutput;

class Dat : public testing_support::Program {
 protected:
  RunOutput dat(const std::vector<std::string>& arguments) {
    RunOptions options;
    options.program = QUILLIX_DAT_PROGRAM;
    return run(arguments, options);
  }
};

TEST_F(Dat, SubcommandWord) {
  struct Case {
    std::vector<std::string> arguments;
    int status;
    std::string out;  // the beginning of standard output
    std::string err;  // all of standard error
  };
  const std::string usage = "Usage: quillix-dat SUBCOMMAND [ARGUMENTS] (--help lists them)\n";
  const Case cases[] = {
      {{}, 0, "Usage: quillix-dat SUBCOMMAND [ARGUMENTS]\n", ""},
      {{"--help"}, 0, "Usage: quillix-dat SUBCOMMAND [ARGUMENTS]\n", ""},
      {{"-h", "make"}, 0, "Usage: quillix-dat SUBCOMMAND [ARGUMENTS]\n", ""},
      {{"make", "--help"}, 0, "Usage: quillix-dat make [OPTIONS] FROM TO FILE\n", ""},
      {{"mkae", "CP437", "UTF-8", "x.dat"}, 65, "", "quillix-dat: unknown subcommand 'mkae'\n" + usage},
      {{""}, 65, "", "quillix-dat: unknown subcommand ''\n" + usage},
      {{"--strict", "make"}, 64, "", "quillix-dat: unknown option --strict\n" + usage},
      {{"make", "CP437"},
       64,
       "",
       "quillix-dat: expected FROM TO FILE, got 1 name\nUsage: quillix-dat make [OPTIONS] FROM TO FILE (--help "
       "tells more)\n"},
  };
  for (const Case& c : cases) {
    const std::string what = ::testing::PrintToString(c.arguments);
    const RunOutput output = dat(c.arguments);
    EXPECT_EQ(output.status, c.status) << what;
    EXPECT_EQ(output.standardOutput.substr(0, c.out.size()), c.out) << what;
    if (c.out.empty()) {
      EXPECT_EQ(output.standardOutput, "") << what;
    }
    EXPECT_EQ(output.standardError, c.err) << what;
    EXPECT_TRUE(files().empty()) << what;
  }
}

TEST_F(Dat, CheckReportsAsEditorsReadIt) {
  put("clean.dat", "; CR to LF\r\n=|\r\n\r|\n|\r\n");
  put("warned.dat", "=|\r\na|xy\r\nb|z|\r\nc|ABCDEFGHIJKLMNOPQRSTUVWXY|\r\nc|d|\r\ne|x");
  put("refused.dat", "=|\r\na|xy\r\nb|z|\r\n\r\n");
  put("no definition.dat", "a|b|\r\n");
  struct Case {
    std::vector<std::string> arguments;
    int status;
    std::string out;
    std::string err;
  };
  const std::string warned =
      "warned.dat:2: warning: no closing delimiter: the replacement for 'a' (0x61) runs on through the line end "
      "and takes in line 3, which is then no entry\n"
      "warned.dat:4: warning: the replacement for 'c' (0x63) is cut at 20 bytes; the rest of the line is "
      "ignored\n"
      "warned.dat:5: warning: 'c' (0x63) is given again: this entry replaces the one on line 4\n"
      "warned.dat:6: warning: the file ends inside the replacement for 'e' (0x65), before its closing "
      "delimiter\n";
  const std::string refused =
      "refused.dat:2: warning: no closing delimiter: the replacement for 'a' (0x61) runs on through the line end "
      "and takes in line 3, which is then no entry\n"
      "refused.dat:4: error: blank line: every line after the definition is read as an entry (quillix reports it "
      "as line 3)\n";
  const Case cases[] = {
      {{"check", "clean.dat"}, 0, "", ""},
      {{"check", "warned.dat"}, 1, warned, ""},
      {{"check", "refused.dat"}, 2, refused, ""},
      {{"check", "no definition.dat"},
       2,
       "no definition.dat: error: no delimiter definition: the file holds no '='\n",
       ""},
      {{"check", "clean.dat", "missing.dat", "warned.dat"},
       3,
       warned,
       "quillix-dat: cannot open missing.dat: no such file\n"},
      {{"check", "."}, 3, "", "quillix-dat: cannot open .: is a directory\n"},
      {{"check", "warned.dat", "refused.dat"}, 2, warned + refused, ""},
      {{"check"}, 64, "", "quillix-dat: expected FILE\nUsage: quillix-dat check FILE... (--help tells more)\n"},
      {{"check", "-x", "clean.dat"},
       64,
       "",
       "quillix-dat: unknown option -x\nUsage: quillix-dat check FILE... (--help tells more)\n"},
  };
  for (const Case& c : cases) {
    const std::string what = ::testing::PrintToString(c.arguments);
    const RunOutput output = dat(c.arguments);
    EXPECT_EQ(output.status, c.status) << what;
    EXPECT_EQ(output.standardOutput, c.out) << what;
    EXPECT_EQ(output.standardError, c.err) << what;
  }
  EXPECT_EQ(files().size(), 4u);
  EXPECT_EQ(dat({"check", "--help"}).standardOutput.rfind("Usage: quillix-dat check FILE...\n", 0), 0u);
}

// The golden pictures are in tests/golden: show.txt as a pipe receives it,
// show_color.txt with --color=always.
TEST_F(Dat, ShowDrawsTheTable) {
  const fs::path golden = fs::path(QUILLIX_SOURCE_DIR) / "tests" / "golden";
  put("show.dat", testing_support::readFile(golden / "show.dat"));
  const std::string plain = testing_support::readFile(golden / "show.txt");
  const std::string coloured = testing_support::readFile(golden / "show_color.txt");
  struct Case {
    std::vector<std::string> arguments;
    const std::string& out;
  };
  const Case cases[] = {
      {{"show", "show.dat"}, plain},
      {{"show", "--color=auto", "show.dat"}, plain},
      {{"show", "--color=never", "show.dat"}, plain},
      {{"show", "--color=always", "show.dat"}, coloured},
  };
  for (const Case& c : cases) {
    const RunOutput output = dat(c.arguments);
    EXPECT_EQ(output.status, 0) << c.arguments[1];
    EXPECT_EQ(output.standardOutput, c.out) << c.arguments[1];
    EXPECT_EQ(output.standardError, "") << c.arguments[1];
  }
}

// On a terminal (one that script(1) makes) the cells are coloured, unless
// NO_COLOR is set.
TEST_F(Dat, ShowColoursOnlyATerminal) {
  if (!fs::exists("/usr/bin/script")) GTEST_SKIP() << "no script(1) to make a terminal";
  const fs::path golden = fs::path(QUILLIX_SOURCE_DIR) / "tests" / "golden";
  put("show.dat", testing_support::readFile(golden / "show.dat"));
  const auto onTerminal = [&](const std::string& command) {
    RunOptions options;
    options.program = "/usr/bin/script";
    std::string seen = run({"-qec", command, "/dev/null"}, options).standardOutput;
    // The terminal ends its lines with CR LF.
    std::erase(seen, '\r');
    return seen;
  };
  const std::string program = QUILLIX_DAT_PROGRAM;
  EXPECT_EQ(onTerminal(program + " show show.dat"), testing_support::readFile(golden / "show_color.txt"));
  EXPECT_EQ(onTerminal("env NO_COLOR=1 " + program + " show show.dat"),
            testing_support::readFile(golden / "show.txt"));
  EXPECT_EQ(onTerminal("env NO_COLOR= " + program + " show show.dat"),
            testing_support::readFile(golden / "show_color.txt"))
      << "an empty NO_COLOR counts as not set";
}

TEST_F(Dat, ShowRefusesWhatQuillixRefuses) {
  put("refused.dat", "=|\r\na|b|\r\nab|c|\r\nx\r\n");
  put("empty.dat", "");
  struct Case {
    std::vector<std::string> arguments;
    int status;
    std::string err;
  };
  const std::string usage = "Usage: quillix-dat show [--color=WHEN] FILE (--help tells more)\n";
  const Case cases[] = {
      {{"show", "refused.dat"},
       2,
       "refused.dat:3: error: malformed entry line: 'a' (0x61) is followed by 'b' (0x62), not by the delimiter "
       "'|' "
       "(0x7C)\n"},
      {{"show", "empty.dat"}, 2, "empty.dat: error: no delimiter definition: the file holds no '='\n"},
      {{"show", "missing.dat"}, 3, "quillix-dat: cannot open missing.dat: no such file\n"},
      {{"show"}, 64, "quillix-dat: expected one FILE, got 0\n" + usage},
      {{"show", "a.dat", "b.dat"}, 64, "quillix-dat: expected one FILE, got 2\n" + usage},
      {{"show", "--color=sometimes", "empty.dat"},
       64,
       "quillix-dat: --color takes auto, always or never, not 'sometimes'\n" + usage},
  };
  for (const Case& c : cases) {
    const std::string what = ::testing::PrintToString(c.arguments);
    const RunOutput output = dat(c.arguments);
    EXPECT_EQ(output.status, c.status) << what;
    EXPECT_EQ(output.standardOutput, "") << what;
    EXPECT_EQ(output.standardError, c.err) << what;
  }
}

// quillix and quillix-dat copied into one directory, beside the working one,
// as they are installed.
class DatWhich : public ::testing::Test {
 protected:
  DatWhich() {
    fs::create_directory(bin());
    fs::create_directory(work());
    fs::copy_file(testing_support::programUnderTest(), bin() / "quillix");
    fs::copy_file(QUILLIX_DAT_PROGRAM, bin() / "quillix-dat");
    testing_support::writeFile(work() / "IN.TXT", "x");
  }
  fs::path bin() const { return root_ / "bin"; }
  fs::path work() const { return root_ / "work"; }
  RunOutput run(const std::string& program, const std::vector<std::string>& arguments) {
    RunOptions options;
    options.workingDirectory = work();
    options.program = (bin() / program).string();
    return testing_support::runProgram(arguments, options);
  }
  testing_support::TempDir root_;
};

TEST_F(DatWhich, NamesTheFileThatQuillixUses) {
  struct Case {
    const char* what;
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
       "/3: none found: quillix would write the notice, then end with status 251\n"},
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
  for (const Case& c : cases) {
    for (const fs::path& dir : {work(), bin()}) {
      for (const fs::directory_entry& entry : fs::directory_iterator(dir)) {
        const std::string name = entry.path().filename().string();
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
        std::string text = "=|\nx|";
        text += where;
        text += name;
        text += "|\n";
        testing_support::writeFile(dir / name, text);
      }
    };
    for (const std::string& name : c.inWork) place(work(), name, "");
    for (const std::string& name : c.inBin) place(bin(), name, "BIN/");
    std::string answer = c.answer;
    const std::size_t mark = answer.find("BIN/");
    if (mark != std::string::npos) answer.replace(mark, 4, bin().string() + "/");

    const RunOutput which = run("quillix-dat", {"which", "3"});
    EXPECT_EQ(which.standardOutput, answer) << c.what;
    EXPECT_EQ(which.standardError, "") << c.what;
    const bool found = c.answer.find("none found") == std::string::npos;
    EXPECT_EQ(which.status, found ? 0 : 1) << c.what;

    // quillix agrees: the notice when which says so, and the file it names.
    fs::remove(work() / "IN.qlx");
    const RunOutput quillix = run("quillix", {"IN.TXT", "/3"});
    const bool noticed = quillix.standardError.find("Cannot open .DAT file <quillix3.dat>") != std::string::npos;
    EXPECT_EQ(noticed, c.answer.find("notice") != std::string::npos) << c.what;
    if (found) {
      const std::string used = testing_support::readFile(work() / "IN.qlx");
      EXPECT_NE(c.answer.find(used), std::string::npos) << c.what << ": quillix used " << used;
    } else {
      EXPECT_EQ(quillix.status, 251) << c.what;
    }
  }
}

TEST_F(DatWhich, EveryDigitAndTheBadOnes) {
  testing_support::writeFile(work() / "quillix0.dat", "=|");
  testing_support::writeFile(bin() / "quillix9.dat", "=|");
  RunOutput all = run("quillix-dat", {"which"});
  std::string expected = "/0: quillix0.dat, in the working directory\n";
  for (char digit = '1'; digit <= '8'; ++digit) {
    expected +=
        std::string("/") + digit + ": none found: quillix would write the notice, then end with status 251\n";
  }
  expected += "/9: " + (bin() / "quillix9.dat").string() +
              ", beside quillix, after the notice that the working directory has none\n";
  EXPECT_EQ(all.standardOutput, expected);
  EXPECT_EQ(all.status, 0);
  EXPECT_EQ(run("quillix-dat", {"which", "/0"}).standardOutput, "/0: quillix0.dat, in the working directory\n");

  const std::string usage = "Usage: quillix-dat which [N] (--help tells more)\n";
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

TEST_F(Dat, EveryExampleIsClean) {
  int checked = 0;
  for (const fs::directory_entry& entry : fs::directory_iterator(fs::path(QUILLIX_SOURCE_DIR) / "examples")) {
    if (entry.path().extension() != ".dat") continue;
    const RunOutput output = dat({"check", entry.path().string()});
    EXPECT_EQ(output.status, 0) << entry.path() << output.standardOutput;
    EXPECT_EQ(output.standardOutput + output.standardError, "") << entry.path();
    ++checked;
  }
  EXPECT_GE(checked, 8);
}

}  // namespace
