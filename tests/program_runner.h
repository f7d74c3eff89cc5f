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
  // A limit on the size of any file the program writes, in bytes; negative:
  // none. SIGXFSZ is left at its default for a Linux program.
  long long fileSizeLimit = -1;
  // A limit on the program's address space (RLIMIT_AS), in bytes; negative:
  // none.
  long long addressSpaceLimit = -1;
  // The program to run; empty: the program under test.
  std::string program;
  // Run as the user nobody (group nogroup, no other groups) through
  // setpriv, so that permissions apply: root is never refused. Needs root;
  // the program and the working directory must be reachable by nobody.
  bool unprivileged = false;
  // Keep the console texts as the program wrote them. Otherwise a Windows
  // program's texts are given back with "\n" line ends, but only when each
  // of its line ends was CR LF: see fromConsoleText.
  bool rawConsole = false;
};

struct RunOutput {
  std::string standardOutput;  // everything, when the streams were merged
  std::string standardError;
  int status = -1;  // the exit status, or 128 + the signal that ended it
};

// The program under test: the QUILLIX_PROGRAM environment variable when it is
// set, otherwise the one this build made.
std::string programUnderTest();

// The program that runs a Windows program, such as wine: the
// QUILLIX_LAUNCHER environment variable, looked for on PATH; empty: none.
std::string programLauncher();

// True when the program under test is a Windows one (its name ends with
// ".exe"), to be run through a launcher. Its console ends lines with CR LF,
// and the faults that only Linux can stage do not apply to it.
bool windowsProgram();

// A Windows console text as the tests expect it: every CR LF becomes "\n".
// A text in which some "\n" does not follow a CR is given back as it was,
// after a mark, so that it equals no expected text.
std::string fromConsoleText(const std::string& text);

RunOutput runProgram(const std::vector<std::string>& arguments, const RunOptions& options);

}  // namespace testing_support
