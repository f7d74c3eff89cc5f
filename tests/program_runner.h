// Runs the built program as a user would, and captures what it did.
#pragma once

#include <filesystem>
#include <string>
#include <vector>

namespace testing_support {

struct RunOptions {
  std::filesystem::path workingDirectory;
  // Send standard error into the same capture as standard output, to see the
  // order in which the texts were issued.
  bool mergeStreams = false;
  // A limit on the size of any file the program writes, in bytes, with
  // SIGXFSZ ignored so that the write fails instead; negative: none.
  long long fileSizeLimit = -1;
  // The program to run; empty: the program under test.
  std::string program;
  // Run as the user nobody (group nogroup, no other groups) through
  // setpriv, so that permissions apply: root is never refused. Needs root;
  // the program and the working directory must be reachable by nobody.
  bool unprivileged = false;
};

struct RunOutput {
  std::string standardOutput;  // everything, when the streams were merged
  std::string standardError;
  int status = -1;  // the exit status, or 128 + the signal that ended it
};

// The program under test: the QUILLIX_PROGRAM environment variable when it is
// set, otherwise the one this build made.
std::string programUnderTest();

RunOutput runProgram(const std::vector<std::string>& arguments, const RunOptions& options);

}  // namespace testing_support
