// Runs the built program as a user would, and captures what it did.
#pragma once

#include <chrono>
#include <filesystem>
#include <string>
#include <vector>

#include "tests/test_support.h"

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
  // Words put before the program's: a program that starts it under some
  // limit (taskset -c 0), found on PATH.
  std::vector<std::string> launcher;
  // Run as the user nobody (group nogroup, no other groups) through
  // setpriv, so that permissions apply: root is never refused. Needs root;
  // the program and the working directory must be reachable by nobody.
  bool unprivileged = false;
  // Keep the console texts as the program wrote them. Otherwise a Windows
  // program's texts are given back with "\n" line ends, but only when each
  // of its line ends was CR LF: see fromConsoleText.
  bool rawConsole = false;
  // Signals the program starts with ignored, as nohup or a script's
  // background job would leave them.
  std::vector<int> ignoredSignals;
};

struct RunOutput {
  std::string standardOutput;  // everything, when the streams were merged
  std::string standardError;
  int status = -1;  // the exit status, or 128 + the signal that ended it
  int signal = 0;   // the signal that ended it; 0 when it exited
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

// A run in the background, for a test that acts on it while it runs (feeds
// a pipe, makes a link, sends signals). The program starts with no open
// files but its three standard streams, so that the files it opens get the
// lowest descriptors, 3 and up. Not started again when wine fails to start
// it. A run not finished when the object goes is killed.
class RunningProgram {
 public:
  RunningProgram(const std::vector<std::string>& arguments, const RunOptions& options);
  ~RunningProgram();
  RunningProgram(const RunningProgram&) = delete;
  RunningProgram& operator=(const RunningProgram&) = delete;
  RunningProgram(RunningProgram&&) = delete;
  RunningProgram& operator=(RunningProgram&&) = delete;

  int pid() const { return pid_; }
  // Stops the run (SIGSTOP) and waits until it is stopped. False when it
  // had already ended; finish() then gives what it did.
  bool stop();
  // True once the run has ended, waiting `limit` at most; a run still going
  // then is left as it is (killed with the object, unless finished later).
  bool endsWithin(std::chrono::milliseconds limit);
  // Waits for the end of the run and gives what it did. Called once.
  RunOutput finish();

 private:
  TempDir captures_;
  std::string program_;
  RunOptions options_;
  int pid_ = -1;
  bool ended_ = false;
  int waitStatus_ = 0;
};

}  // namespace testing_support
