// An interrupted run (SIGINT, SIGTERM, SIGHUP, and SIGXCPU: the soft limit of
// `ulimit -St` reached) leaves no incomplete output, an earlier output as it
// was, and ends by the same signal, so that whoever started it sees an
// interrupted run. The output is written aside, under a temporary name in
// its directory, until it is complete. A named pipe as
// the input makes the moment exact: the run has written part of its output
// and waits for more input.
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <fstream>
#include <thread>

#include "tests/program_fixture.h"

namespace {

using namespace testing_support;
namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

// The size of the file at `path`; -1 when there is none.
long long sizeOf(const fs::path& path) {
  struct stat info {};
  return ::stat(path.c_str(), &info) == 0 ? static_cast<long long>(info.st_size) : -1;
}

struct Table {
  const char* what;
  std::string settings;
  int factor;  // output bytes for each input 'a'
  char first;  // the output's first byte
};
const Table kTables[] = {{"a copy", "=|", 1, 'a'}, {"a change", "=|\na|bb|\n", 2, 'b'}};
const int kInterrupts[] = {SIGINT, SIGTERM, SIGHUP, SIGXCPU};

class Interrupts : public Program {
 protected:
  void SetUp() override {
    if (windowsProgram()) GTEST_SKIP() << "signals are a POSIX host's";
    // A write to the input pipe of a run that has ended must fail, not end the tests.
    ::signal(SIGPIPE, SIG_IGN);
    // SIGXCPU's default action dumps core: none in the working directory.
    const rlimit noCore{0, 0};
    ::setrlimit(RLIMIT_CORE, &noCore);
  }

  // A named pipe IN, fresh.
  std::string freshPipe() {
    std::string pipe = path("IN").string();
    fs::remove(pipe);
    EXPECT_EQ(::mkfifo(pipe.c_str(), 0600), 0);
    return pipe;
  }

  // True once the output being written holds the run's first byte, `first`.
  bool outputStarted(char first) {
    const fs::path file = temporaryFile();
    if (file.empty()) return false;
    std::ifstream output(file, std::ios::binary);
    return output.get() == first;
  }

  // Writes 'a's to `writer` until the output OUT starts with `first`; gives
  // the number written, or -1 when the output never grew.
  long long feedUntilTheOutputGrows(int writer, char first) {
    const std::string chunk(std::size_t{64} * 1024, 'a');
    long long fed = 0;
    const Clock::time_point deadline = Clock::now() + std::chrono::seconds(30);
    while (Clock::now() < deadline) {
      if (::write(writer, chunk.data(), chunk.size()) != static_cast<ssize_t>(chunk.size())) return -1;
      fed += static_cast<long long>(chunk.size());
      for (int wait = 0; wait < 20; ++wait) {
        if (outputStarted(first)) return fed;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
      }
    }
    return -1;
  }

  // `earlier`: what OUT held before the run, empty where there was none.
  void expectInterrupted(const RunOutput& result, int signal, const std::string& what,
                         const std::string& earlier = {}) {
    EXPECT_EQ(result.signal, signal) << what << ", status " << result.status;
    // Nothing is written for the interruption. The banner may be lost with
    // the process, in the C library's buffer, when the output is not a terminal.
    EXPECT_TRUE(result.standardOutput.empty() || result.standardOutput == kBanner) << what;
    EXPECT_EQ(result.standardError, "") << what;
    if (earlier.empty()) {
      EXPECT_FALSE(fs::exists(fs::symlink_status(path("OUT")))) << what;
    } else {
      EXPECT_EQ(readFile(path("OUT")), earlier) << what;
    }
    EXPECT_EQ(temporaryFile(), fs::path()) << what;
  }
};

TEST_F(Interrupts, AnInterruptedRunLeavesNoOutputAndEndsByTheSignal) {
  bool existing = false;
  for (const Table& table : kTables) {
    for (const int signal : kInterrupts) {
      const std::string what = std::string(table.what) + ", signal " + std::to_string(signal) +
                               (existing ? ", over an earlier output" : ", a new output");
      put("quillix0.dat", table.settings);
      const std::string earlier = existing ? "earlier output" : "";
      fs::remove(path("OUT"));
      if (existing) put("OUT", earlier);
      existing = !existing;
      const std::string pipe = freshPipe();
      const std::unique_ptr<RunningProgram> running = start({"IN", "OUT"});
      const int writer = openWriterOnceRead(pipe);
      ASSERT_GE(writer, 0) << what;
      ASSERT_GT(feedUntilTheOutputGrows(writer, table.first), 0) << what;
      ::kill(running->pid(), signal);
      const RunOutput result = running->finish();
      ::close(writer);
      expectInterrupted(result, signal, what, earlier);
    }
    // The next table starts the other way, so that each signal meets both.
    existing = !existing;
  }
}

// A large regular input, the run stopped while it writes: the signal comes
// while its writes are under way.
TEST_F(Interrupts, ARunStoppedMidwayAndInterruptedLeavesNoOutput) {
  for (const Table& table : kTables) {
    put("quillix0.dat", table.settings);
    long long inputSize = 64LL << 20;
    put("BIG", std::string(static_cast<std::size_t>(inputSize), 'a'));
    for (const int signal : kInterrupts) {
      const std::string what = std::string(table.what) + ", signal " + std::to_string(signal);
      bool interrupted = false;
      // On a machine that writes the whole output before the run can be
      // stopped, the input is made larger.
      while (!interrupted && inputSize <= (1LL << 30)) {
        const long long outputSize = inputSize * table.factor;
        const std::unique_ptr<RunningProgram> running = start({"BIG", "OUT"});
        long long seen = -1;
        const Clock::time_point deadline = Clock::now() + std::chrono::seconds(30);
        while (Clock::now() < deadline && (seen = temporaryFile().empty() ? -1 : sizeOf(temporaryFile())) <= 0) {
          std::this_thread::sleep_for(std::chrono::microseconds(100));
        }
        if (seen > 0 && seen < outputSize && running->stop()) {
          ::kill(running->pid(), signal);
          ::kill(running->pid(), SIGCONT);
          expectInterrupted(running->finish(), signal, what);
          interrupted = true;
        } else {
          ASSERT_EQ(running->finish().status, 0) << what;
          EXPECT_EQ(sizeOf(path("OUT")), outputSize) << what;
          fs::remove(path("OUT"));
          inputSize *= 2;
          put("BIG", std::string(static_cast<std::size_t>(inputSize), 'a'));
        }
      }
      EXPECT_TRUE(interrupted) << what << ": every run ended before it could be stopped";
    }
    fs::remove(path("BIG"));
  }
}

// SIGKILL cannot be caught: all it may leave is the temporary file, never a
// part of the output under its name, and an earlier output stays as it was.
TEST_F(Interrupts, AKilledRunLeavesNoPartOfItsOutputUnderTheName) {
  put("quillix0.dat", "=|\na|bb|\n");
  for (const bool existing : {false, true}) {
    fs::remove(path("OUT"));
    if (existing) put("OUT", "earlier output");
    const std::string pipe = freshPipe();
    const std::unique_ptr<RunningProgram> running = start({"IN", "OUT"});
    const int writer = openWriterOnceRead(pipe);
    ASSERT_GE(writer, 0);
    ASSERT_GT(feedUntilTheOutputGrows(writer, 'b'), 0);
    ::kill(running->pid(), SIGKILL);
    EXPECT_EQ(running->finish().signal, SIGKILL);
    ::close(writer);
    if (existing) {
      EXPECT_EQ(readFile(path("OUT")), "earlier output");
    } else {
      EXPECT_FALSE(fs::exists(fs::symlink_status(path("OUT"))));
    }
    const fs::path left = temporaryFile();
    EXPECT_FALSE(left.empty()) << "the partial output, under its temporary name";
    EXPECT_EQ(left.filename().string().size(), 19u) << left;
    fs::remove(left);
  }
}

// nohup and the background jobs of a script start a program with SIGINT
// ignored: it stays ignored, and the run goes on to its end.
TEST_F(Interrupts, ASignalIgnoredAtTheStartStaysIgnored) {
  put("quillix0.dat", "=|\na|bb|\n");
  const std::string pipe = freshPipe();
  RunOptions options;
  options.ignoredSignals = {SIGINT};
  const std::unique_ptr<RunningProgram> running = start({"IN", "OUT"}, options);
  const int writer = openWriterOnceRead(pipe);
  ASSERT_GE(writer, 0);
  const long long fed = feedUntilTheOutputGrows(writer, 'b');
  ASSERT_GT(fed, 0);
  ::kill(running->pid(), SIGINT);
  ::close(writer);
  const RunOutput result = running->finish();
  EXPECT_EQ(result.standardOutput, kBanner + kSuccess);
  EXPECT_EQ(result.standardError, "");
  EXPECT_EQ(result.status, 0);
  EXPECT_EQ(readFile(path("OUT")), std::string(static_cast<std::size_t>(fed) * 2, 'b'));
}

}  // namespace
