// An output appears whole or not at all: it is written aside, under a
// temporary name in its directory, and renamed over the output's name only
// once complete. Runs that write one output at once, runs that fail or are
// interrupted beside another, and the modes and owners a result gets; and
// the few outputs that are written in place, because a new file would not
// do: other hard links, devices.
#include <signal.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <thread>

#include "tests/program_fixture.h"

namespace {

using namespace testing_support;
namespace fs = std::filesystem;

// The program under test was built from the plain POSIX files rather than
// Linux's own calls.
constexpr bool kPlainPosix = QUILLIX_PLAIN_POSIX != 0;

class Outputs : public Program {
 protected:
  void SetUp() override {
    if (windowsProgram()) GTEST_SKIP() << "POSIX runs, pipes, modes and owners";
    ::signal(SIGPIPE, SIG_IGN);
  }

  // Starts `quillix IN OUT` reading from the named pipe IN (made afresh) and
  // gives the pipe's writing end once the run has opened it, with `part`
  // written: the run then waits, its temporary file begun.
  std::unique_ptr<RunningProgram> startHeld(const std::string& in, const std::string& out, int& writer,
                                            const std::string& part) {
    fs::remove(path(in));
    EXPECT_EQ(::mkfifo(path(in).c_str(), 0600), 0);
    std::unique_ptr<RunningProgram> running = start({in, out});
    writer = openWriterOnceRead(path(in).string());
    EXPECT_GE(writer, 0);
    EXPECT_EQ(::write(writer, part.data(), part.size()), static_cast<ssize_t>(part.size()));
    return running;
  }
};

// Another run on the same output fails (a file-size limit) or is
// interrupted while the first one writes: the first one's output is whole,
// and so is its success.
TEST_F(Outputs, ARunThatFailsBesideAnotherLeavesTheOthersOutputWhole) {
  put("quillix0.dat", "=|\na|b|\n");
  put("BIG", std::string(20000, 'a'));
  for (const bool interrupted : {false, true}) {
    fs::remove(path("OUT"));
    int writer = -1;
    const std::unique_ptr<RunningProgram> first = startHeld("IN", "OUT", writer, std::string(4096, 'a'));
    if (interrupted) {
      int secondWriter = -1;
      const std::unique_ptr<RunningProgram> second =
          startHeld("IN2", "OUT", secondWriter, std::string(std::size_t{1} << 20, 'a'));
      // Its temporary file holds bytes once the pipe took the whole part.
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
      ::kill(second->pid(), SIGINT);
      EXPECT_EQ(second->finish().signal, SIGINT);
      ::close(secondWriter);
    } else {
      RunOptions limited;
      limited.fileSizeLimit = 1024;
      const RunOutput second = run({"BIG", "OUT"}, limited);
      EXPECT_EQ(second.standardError, "\n\tCannot write output file: OUT\n");
      EXPECT_EQ(second.status, 249);
    }
    EXPECT_FALSE(fs::exists(path("OUT"))) << "nothing under the name before the first run ends";
    ::close(writer);
    const RunOutput result = first->finish();
    EXPECT_EQ(result.standardOutput, kBanner + kSuccess) << interrupted;
    EXPECT_EQ(result.status, 0) << interrupted;
    EXPECT_EQ(readFile(path("OUT")), std::string(4096, 'b')) << interrupted;
    EXPECT_EQ(temporaryFiles(), std::vector<fs::path>()) << interrupted;
  }
}

// Each run writes a file of its own and renames it: the output is always
// one run's whole result, never a mix.
TEST_F(Outputs, RunsWritingOneOutputAtOnceLeaveOneOfTheirResults) {
  put("quillix0.dat", "=|\na|xy|\n");
  std::vector<std::string> results;
  for (int i = 0; i < 5; ++i) {
    const char letter = static_cast<char>('b' + i);
    std::string input(std::size_t{4} << 20, 'a');
    for (std::size_t at = 0; at < input.size(); at += 3) input[at] = letter;
    put("IN" + std::to_string(i), input);
    std::string result;
    for (const char c : input) result += c == 'a' ? std::string("xy") : std::string(1, c);
    results.push_back(result);
  }
  for (int trial = 0; trial < 3; ++trial) {
    std::vector<std::unique_ptr<RunningProgram>> runs;
    runs.reserve(5);
    for (int i = 0; i < 5; ++i) runs.push_back(start({"IN" + std::to_string(i), "OUT"}));
    for (const std::unique_ptr<RunningProgram>& running : runs) {
      const RunOutput result = running->finish();
      EXPECT_EQ(result.standardOutput, kBanner + kSuccess) << trial;
      EXPECT_EQ(result.status, 0) << trial;
    }
    const std::string output = readFile(path("OUT"));
    EXPECT_NE(std::find(results.begin(), results.end(), output), results.end())
        << "trial " << trial << ": a mix of " << output.size() << " bytes";
    EXPECT_EQ(temporaryFiles(), std::vector<fs::path>()) << trial;
  }
}

// A failed run, whatever the failure, leaves an earlier output byte for
// byte; on Windows too.
TEST_F(Program, AFailedWriteLeavesAnEarlierOutputAsItWas) {
  put("quillix0.dat", "=|\na|aa|\n");
  put("IN.TXT", std::string(20000, 'a'));
  put("OUT.TXT", "earlier output");
  RunOptions options;
  options.fileSizeLimit = 1024;
  const RunOutput result = run({"IN.TXT", "OUT.TXT"}, options);
  EXPECT_EQ(result.standardError, "\n\tCannot write output file: OUT.TXT\n");
  EXPECT_EQ(result.status, 249);
  EXPECT_EQ(files(), (Files{{"IN.TXT", std::string(20000, 'a')},
                            {"OUT.TXT", "earlier output"},
                            {"quillix0.dat", "=|\na|aa|\n"}}));
}

// A new output takes the input's permission bits, read and write for its
// owner added, less the umask; a replaced output keeps its own mode.
TEST_F(Outputs, AnOutputsModeFollowsTheInputOrTheFileItReplaces) {
  put("quillix0.dat", "=|\na|b|\n");
  const mode_t umask = ::umask(022);
  struct Case {
    fs::perms input;
    fs::perms earlier;  // none: a new output
    fs::perms expected;
  };
  const Case cases[] = {
      {fs::perms(0600), fs::perms::none, fs::perms(0600)}, {fs::perms(0444), fs::perms::none, fs::perms(0644)},
      {fs::perms(0750), fs::perms::none, fs::perms(0750)}, {fs::perms(06755), fs::perms::none, fs::perms(0755)},
      {fs::perms(0644), fs::perms(0640), fs::perms(0640)}, {fs::perms(0600), fs::perms(0664), fs::perms(0664)},
  };
  for (const Case& c : cases) {
    put("IN", "aaa");
    fs::permissions(path("IN"), c.input);
    fs::remove(path("OUT"));
    if (c.earlier != fs::perms::none) {
      put("OUT", "earlier");
      fs::permissions(path("OUT"), c.earlier);
    }
    EXPECT_EQ(run({"IN", "OUT"}).status, 0);
    EXPECT_EQ(readFile(path("OUT")), "bbb");
    EXPECT_EQ(fs::status(path("OUT")).permissions(), c.expected)
        << std::oct << static_cast<int>(c.input) << " over " << static_cast<int>(c.earlier);
  }
  ::umask(umask);
}

// Replaced by root, a file of another user's stays that user's.
TEST_F(Outputs, AReplacedOutputKeepsItsOwnerAndGroup) {
  if (::geteuid() != 0) GTEST_SKIP() << "only root may give a new file to another user";
  put("quillix0.dat", "=|\na|b|\n");
  put("IN", "aaa");
  put("OUT", "earlier");
  const uid_t owner = 65534;
  const gid_t group = 65534;
  ASSERT_EQ(::chown(path("OUT").c_str(), owner, group), 0);
  EXPECT_EQ(run({"IN", "OUT"}).status, 0);
  struct stat info {};
  ASSERT_EQ(::stat(path("OUT").c_str(), &info), 0);
  EXPECT_EQ(info.st_uid, owner);
  EXPECT_EQ(info.st_gid, group);
  EXPECT_EQ(readFile(path("OUT")), "bbb");
}

// Outputs a new file would not do: every name of a file with other hard
// links sees the result, a device is written to; nothing is left beside them.
TEST_F(Outputs, HardLinkedOutputsAndDevicesAreWrittenInPlace) {
  put("quillix0.dat", "=|\na|b|\n");
  put("IN", "aaa");
  put("OUT", "a longer earlier output");
  fs::create_hard_link(path("OUT"), path("ALSO"));
  EXPECT_EQ(run({"IN", "OUT"}).status, 0);
  EXPECT_EQ(readFile(path("OUT")), "bbb");
  EXPECT_EQ(readFile(path("ALSO")), "bbb");
  EXPECT_EQ(fs::hard_link_count(path("OUT")), 2u);
  const RunOutput toNull = run({"IN", "/dev/null", "/0"});
  EXPECT_EQ(toNull.standardOutput, kBanner + kSuccess);
  EXPECT_EQ(toNull.status, 0);
  EXPECT_EQ(temporaryFiles(), std::vector<fs::path>());
}

// A file bound over another by a mount of its own cannot be renamed over:
// it is written in place, through to the file bound there.
TEST_F(Outputs, AFileBoundOverTheOutputIsWrittenInPlace) {
  put("quillix0.dat", "=|\na|b|\n");
  put("IN", "aaa");
  put("OUT", "earlier output");
  put("BOUND", "the bound file");
  if (kPlainPosix) GTEST_SKIP() << "the plain POSIX files cannot tell a file mounted over the output";
  if (::mount(path("BOUND").c_str(), path("OUT").c_str(), nullptr, MS_BIND, nullptr) != 0) {
    GTEST_SKIP() << "no bind mount here: " << std::strerror(errno);
  }
  const RunOutput result = run({"IN", "OUT"});
  ::umount2(path("OUT").c_str(), MNT_DETACH);
  EXPECT_EQ(result.standardOutput, kBanner + kSuccess);
  EXPECT_EQ(result.status, 0);
  EXPECT_EQ(readFile(path("BOUND")), "bbb");
  EXPECT_EQ(readFile(path("OUT")), "earlier output");
  EXPECT_EQ(temporaryFiles(), std::vector<fs::path>());
}

}  // namespace
