// quillix-dat as a user runs it: the subcommand word and what each
// subcommand writes, its status and the files it leaves.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/program_fixture.h"

namespace {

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
      {{"make", "--help"}, 0, "Usage: quillix-dat make [--strict] FROM TO FILE\n", ""},
      {{"mkae", "CP437", "UTF-8", "x.dat"}, 65, "", "quillix-dat: unknown subcommand 'mkae'\n" + usage},
      {{""}, 65, "", "quillix-dat: unknown subcommand ''\n" + usage},
      {{"--strict", "make"}, 64, "", "quillix-dat: unknown option --strict\n" + usage},
      {{"make", "CP437"},
       64,
       "",
       "quillix-dat: expected FROM TO FILE, got 1 name\nUsage: quillix-dat make [--strict] FROM TO FILE (--help "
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

}  // namespace
