// What the whole-program tests share: the program's fixed texts, a fresh
// working directory per test, and a listing of the files left in it.
#pragma once

#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <map>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "tests/program_runner.h"
#include "tests/test_support.h"

namespace testing_support {

namespace fs = std::filesystem;
using Files = std::map<std::string, std::string>;

inline const std::string kBanner =
    "\nQuillix (file coding utility). Version 3.8. Rebuilt by the quillix developers.\n";
inline const std::string kSuccess = "\n\tSuccess!\n";
inline const std::string kBadSwitch = "\n\tIncorrect switch. Must be /0, /1, ..., /9. Default is /0.\n";
inline const std::string kSameNames = "\n\tFatal error! Input and output filenames must differ!\n";
inline const std::string kNotFound = "\n\tSorry. Cannot find specified .DAT file";
inline const std::string kNoDelimiter = "\n\tIncorrect .DAT file\n\tCannot find delimiter definition\n";

inline std::string notice(char digit) {
  return std::string("\n\tCannot open .DAT file <quillix") + digit +
         ".dat> in working directory.\n\tTrying to find another one in a directory where QUILLIX.EXE\n\tis "
         "located...\n";
}

// Every regular file under `root`, by its path relative to it, with its bytes;
// a directory shows as "<dir>", a link as "-> target".
inline Files filesIn(const fs::path& root) {
  Files files;
  for (const fs::directory_entry& entry : fs::recursive_directory_iterator(root)) {
    // Lexically: fs::relative would follow a link and list it under its target's name.
    const std::string name = entry.path().lexically_relative(root).generic_string();
    if (entry.is_symlink()) {
      files[name] = "-> " + fs::read_symlink(entry.path()).string();
    } else if (entry.is_directory()) {
      files[name] = "<dir>";
    } else {
      files[name] = readFile(entry.path());
    }
  }
  return files;
}

// The writing end of the named pipe `pipe`, opened once the program has
// opened its reading end (it is then blocking, as a writer's end is); -1
// when the program has not done so within a while.
inline int openWriterOnceRead(const std::string& pipe) {
  for (int attempt = 0; attempt < 20000; ++attempt) {
    const int end = ::open(pipe.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
    if (end >= 0) {
      ::fcntl(end, F_SETFL, ::fcntl(end, F_GETFL) & ~O_NONBLOCK);
      return end;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  return -1;
}

class Program : public ::testing::Test {
 protected:
  RunOutput run(const std::vector<std::string>& arguments, RunOptions options = {}) {
    if (options.workingDirectory.empty()) options.workingDirectory = dir_.path();
    return runProgram(arguments, options);
  }
  // Starts the program in the background, to be acted on while it runs.
  std::unique_ptr<RunningProgram> start(const std::vector<std::string>& arguments, RunOptions options = {}) {
    if (options.workingDirectory.empty()) options.workingDirectory = dir_.path();
    return std::make_unique<RunningProgram>(arguments, options);
  }
  void put(const std::string& name, const std::string& bytes) { writeFile(dir_ / name, bytes); }
  Files files() const { return filesIn(dir_.path()); }
  fs::path path(const std::string& name) const { return dir_ / name; }
  // The files a run writes its output to until it is complete, which it
  // renames into place then: none is left once every run has ended (but for
  // one killed outright).
  std::vector<fs::path> temporaryFiles() const {
    std::vector<fs::path> found;
    for (const fs::directory_entry& entry : fs::directory_iterator(dir_.path())) {
      if (entry.path().filename().string().rfind(".quillix-", 0) == 0) found.push_back(entry.path());
    }
    return found;
  }
  // The one such file; empty while there is none.
  fs::path temporaryFile() const {
    const std::vector<fs::path> found = temporaryFiles();
    return found.empty() ? fs::path() : found.front();
  }

  // Each command line names one file as both input and output: each run is
  // refused with 253 and leaves every file as it was.
  void expectRefusedAsOneFile(const std::vector<std::vector<std::string>>& cases) {
    const Files before = files();
    for (const auto& arguments : cases) {
      const RunOutput result = run(arguments);
      EXPECT_EQ(result.standardOutput, kBanner) << arguments.back();
      EXPECT_EQ(result.standardError, kSameNames) << arguments.back();
      EXPECT_EQ(result.status, 253) << arguments.back();
      EXPECT_EQ(files(), before) << arguments.back();
    }
  }

  TempDir dir_;
};

// A working directory and, beside it, a directory holding a copy of the
// program under test, under the name it was built with (quillix, or
// quillix.exe), which the runs start.
class CopiedProgram : public ::testing::Test {
 protected:
  CopiedProgram() {
    fs::create_directory(bin());
    fs::create_directory(work());
    fs::copy_file(programUnderTest(), program());
  }

  fs::path bin() const { return root_ / "bin"; }
  fs::path work() const { return root_ / "work"; }
  fs::path program() const { return bin() / fs::path(programUnderTest()).filename(); }

  RunOutput run(const std::vector<std::string>& arguments, RunOptions options = {}) {
    options.workingDirectory = work();
    options.program = program().string();
    return runProgram(arguments, options);
  }

  TempDir root_;
};

}  // namespace testing_support
