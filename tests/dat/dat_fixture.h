// What the whole-program tests of quillix-dat share: the fixture that runs
// it in a fresh working directory, and the settings files and inputs that
// several of them make.
#pragma once

#include <gtest/gtest.h>

#include <cstddef>
#include <random>
#include <string>
#include <vector>

#include "settings/settings_writer.h"
#include "tests/program_fixture.h"

namespace testing_support {

// A run of quillix-dat and all that it must give.
struct DatRun {
  std::vector<std::string> arguments;
  int status;
  std::string out;  // all of standard output
  std::string err;  // all of standard error
};

class Dat : public Program {
 protected:
  // Runs `run`'s words and checks its status and both streams exactly.
  void expectRun(const DatRun& run) {
    const std::string what = ::testing::PrintToString(run.arguments);
    const RunOutput output = dat(run.arguments);
    EXPECT_EQ(output.status, run.status) << what;
    EXPECT_EQ(output.standardOutput, run.out) << what;
    EXPECT_EQ(output.standardError, run.err) << what;
  }
  // Checks `output` against `run`, whose `out` is only the beginning of
  // standard output (where it is empty, standard output is empty).
  static void expectBeginning(const RunOutput& output, const DatRun& run) {
    const std::string what = ::testing::PrintToString(run.arguments);
    EXPECT_EQ(output.status, run.status) << what;
    EXPECT_EQ(output.standardOutput.substr(0, run.out.size()), run.out) << what;
    if (run.out.empty()) {
      EXPECT_EQ(output.standardOutput, "") << what;
    }
    EXPECT_EQ(output.standardError, run.err) << what;
  }

  RunOutput dat(const std::vector<std::string>& arguments) {
    RunOptions options;
    options.program = QUILLIX_DAT_PROGRAM;
    // Every report as in the C locale unless a test chooses one: show and
    // diff print text that the locale's character set decides.
    options.launcher = {"env", "LC_ALL=C"};
    return run(arguments, options);
  }
  // quillix-dat with the file `input` of the working directory as its
  // standard input, and `locale` as LC_ALL.
  RunOutput datFed(const std::string& input, const std::vector<std::string>& arguments,
                   const std::string& locale = "C") {
    std::string command = "exec env LC_ALL='" + locale + "' '" + std::string(QUILLIX_DAT_PROGRAM) + "'";
    for (const std::string& argument : arguments) command += " '" + argument + "'";
    RunOptions options;
    options.program = "/bin/sh";
    return run({"-c", command + " <'" + input + "'"}, options);
  }
};

// A settings file that gives each byte of `entries` its replacement.
inline std::string settingsFile(const std::vector<settings::EntryToWrite>& entries) {
  const settings::WrittenSettings written = settings::writeSettingsFile({"a test table"}, entries);
  EXPECT_EQ(written.outcome, settings::WrittenSettings::Outcome::ok);
  return written.text;
}

inline std::string randomBytes(std::mt19937& random, std::size_t size) {
  std::string bytes(size, '\0');
  for (char& c : bytes) c = static_cast<char>(random());
  return bytes;
}

}  // namespace testing_support
