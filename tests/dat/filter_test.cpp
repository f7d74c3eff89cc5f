// quillix-dat filter as pipelines and scripts run it: standard input to
// standard output, byte for byte what quillix writes for a file of the same
// bytes, and nothing else there; its failures on standard error with their
// statuses.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <sys/stat.h>
#include <unistd.h>

#include <csignal>
#include <random>
#include <string>
#include <vector>

#include "tests/dat/dat_fixture.h"

namespace {

namespace fs = std::filesystem;
using testing_support::randomBytes;
using testing_support::RunOptions;
using testing_support::RunOutput;

class DatFilter : public testing_support::Dat {
 protected:
  // `command` run by /bin/sh in the working directory, with $DAT the
  // program quillix-dat.
  RunOutput shell(const std::string& command, RunOptions options = {}) {
    options.program = "/bin/sh";
    return run({"-c", "DAT='" + std::string(QUILLIX_DAT_PROGRAM) + "'; " + command}, options);
  }
};

// The data path's edges: a pipe's 64 KiB, the input block of a table whose
// longest entry is 20 bytes ((2 MiB - 24) / 20), and the 1 MiB block of the
// others; then a large input of many blocks.
constexpr std::size_t kSizes[] = {0,      1,      2,       65535,   65536,   65537,   104855, 104856,
                                  104857, 209713, 1048575, 1048576, 1048577, 3145731, 9437187};

TEST_F(DatFilter, WritesWhatQuillixWritesForTheSameBytes) {
  if (testing_support::windowsProgram()) GTEST_SKIP() << "compares with a run of the Linux quillix";
  const struct {
    const char* what;
    std::string table;
  } tables[] = {
      {"deleting", "=|\n\r||\n\x1a||\na|b|\n"},
      {"expanding", "=|\ne|eeeeeeeeeeeeeeeeeeee|\n\xc4|\xc3\x84|\n\n||\n"},
      // A copy, which the host makes where it can (between files, or from a
      // file into a pipe).
      {"identity", "=|\n"},
  };
  // The file itself, pipes at both ends, and reads of whatever a writer of
  // small pieces has put in the pipe so far.
  const struct {
    const char* what;
    std::string command;
  } feeds[] = {
      {"file to file", "exec \"$DAT\" filter /1 <in.bin >out.bin"},
      {"pipe to pipe", "cat in.bin | \"$DAT\" filter /1 | cat >out.bin"},
      {"short reads", "dd if=in.bin bs=4093 2>/dev/null | \"$DAT\" filter /1 >out.bin"},
  };
  std::mt19937 random(3030);
  for (const auto& table : tables) {
    put("quillix1.dat", table.table);
    for (const std::size_t size : kSizes) {
      put("in.bin", randomBytes(random, size));
      fs::remove(path("want.bin"));
      ASSERT_EQ(run({"in.bin", "want.bin", "/1"}).status, 0);
      const std::string want = testing_support::readFile(path("want.bin"));
      for (const auto& feed : feeds) {
        const std::string what = std::string(table.what) + ", " + std::to_string(size) + " bytes, " + feed.what;
        fs::remove(path("out.bin"));
        const RunOutput output = shell(feed.command);
        EXPECT_EQ(output.status, 0) << what;
        EXPECT_EQ(output.standardError, "") << what;
        // A mismatch of megabytes would swamp the log: the sizes, then the verdict.
        const std::string got = testing_support::readFile(path("out.bin"));
        EXPECT_EQ(got.size(), want.size()) << what;
        EXPECT_TRUE(got == want) << what;
      }
    }
  }
}

// A shell's redirections share their file offsets with the commands around
// filter: it reads from where the input stands and leaves it at the end, it
// writes from where the output stands (at the end for >>) and leaves it
// after its bytes.
TEST_F(DatFilter, SharesItsOffsetsWithTheShell) {
  if (testing_support::windowsProgram()) GTEST_SKIP() << "compares with a run of the Linux quillix";
  put("quillix1.dat", "=|\na|bb|\n\r||\n");
  std::mt19937 random(3031);
  // Large enough for the reads ahead and the writes behind of a big file.
  const std::string input = randomBytes(random, std::size_t{9} * 1024 * 1024 + 5);
  put("in.bin", input);
  put("tail.bin", input.substr(10));
  ASSERT_EQ(run({"in.bin", "want.bin", "/1"}).status, 0);
  ASSERT_EQ(run({"tail.bin", "tail-want.bin", "/1"}).status, 0);
  const std::string want = testing_support::readFile(path("want.bin"));
  const std::string tailWant = testing_support::readFile(path("tail-want.bin"));
  const struct {
    const char* command;
    std::string expected;  // in out.bin
  } cases[] = {
      {"{ \"$DAT\" filter /1; echo after; } <in.bin >out.bin", want + "after\n"},
      {"echo before >out.bin; \"$DAT\" filter /1 <in.bin >>out.bin", "before\n" + want},
      {"{ dd bs=10 count=1 of=/dev/null 2>/dev/null; \"$DAT\" filter /1; } <in.bin >out.bin", tailWant},
      {"{ \"$DAT\" filter /1 >out.bin; cat >rest.bin; } <in.bin", want},
  };
  for (const auto& c : cases) {
    fs::remove(path("out.bin"));
    put("rest.bin", "");
    const RunOutput output = shell(c.command);
    EXPECT_EQ(output.status, 0) << c.command;
    EXPECT_EQ(output.standardError, "") << c.command;
    EXPECT_TRUE(testing_support::readFile(path("out.bin")) == c.expected) << c.command;
    EXPECT_EQ(testing_support::readFile(path("rest.bin")), "") << c.command;
  }
}

// An end of a pipe, closed when it goes, whichever way the test leaves.
class PipeEnd {
 public:
  explicit PipeEnd(int descriptor) : descriptor_(descriptor) {}
  ~PipeEnd() { close(); }
  PipeEnd(const PipeEnd&) = delete;
  PipeEnd& operator=(const PipeEnd&) = delete;
  PipeEnd(PipeEnd&&) = delete;
  PipeEnd& operator=(PipeEnd&&) = delete;

  int get() const { return descriptor_; }
  void close() {
    if (descriptor_ >= 0) ::close(descriptor_);
    descriptor_ = -1;
  }

 private:
  int descriptor_;
};

// What came in is written out before the next read waits: a filter behind
// tail -f or a slow network shows each piece as it comes.
TEST_F(DatFilter, PassesOnEachPieceWithoutWaitingForABlock) {
  put("quillix1.dat", "=|\na|b|\n");
  ASSERT_EQ(::mkfifo(path("in").c_str(), 0600), 0);
  ASSERT_EQ(::mkfifo(path("out").c_str(), 0600), 0);
  RunOptions options;
  options.program = "/bin/sh";
  const std::unique_ptr<testing_support::RunningProgram> filter =
      start({"-c", "exec '" + std::string(QUILLIX_DAT_PROGRAM) + "' filter /1 <in >out"}, options);
  PipeEnd writer(testing_support::openWriterOnceRead(path("in")));
  ASSERT_GE(writer.get(), 0);
  PipeEnd reader(::open(path("out").c_str(), O_RDONLY | O_CLOEXEC));
  ASSERT_GE(reader.get(), 0);
  for (const std::string piece : {"abc\n", "banana\n"}) {
    ASSERT_EQ(::write(writer.get(), piece.data(), piece.size()), static_cast<ssize_t>(piece.size()));
    std::string got;
    std::string expected = piece;
    for (char& c : expected) c = c == 'a' ? 'b' : c;
    while (got.size() < expected.size()) {
      pollfd ready{reader.get(), POLLIN, 0};
      // Generous: only a filter that waits for more input never answers.
      ASSERT_EQ(::poll(&ready, 1, 20000), 1) << "no output for " << piece;
      char buffer[64];
      const ssize_t n = ::read(reader.get(), buffer, sizeof buffer);
      ASSERT_GT(n, 0);
      got.append(buffer, static_cast<std::size_t>(n));
    }
    EXPECT_EQ(got, expected);
  }
  writer.close();
  char end = 0;
  EXPECT_EQ(::read(reader.get(), &end, 1), 0);
  const RunOutput output = filter->finish();
  EXPECT_EQ(output.status, 0);
  EXPECT_EQ(output.standardError, "");
}

// Each failure: its message on standard error, its status, and nothing on
// standard output (out.bin stays empty).
TEST_F(DatFilter, FailsWithTheStatusesOfTheFamily) {
  put("quillix1.dat", "=|\na|b|\n");
  put("bad.dat", "=|\na|b|\n\n");
  put("in.txt", "abc\n");
  const std::string usage = "Usage: quillix-dat filter [/N | --table SETTINGS] (--help tells more)\n";
  const struct {
    std::string command;
    int status;
    std::string err;
  } cases[] = {
      {"\"$DAT\" filter /1 </ >out.bin", 4, "quillix-dat: cannot read standard input: Is a directory\n"},
      {"\"$DAT\" filter /1 <&- >out.bin", 4, "quillix-dat: cannot read standard input: Bad file descriptor\n"},
      {"\"$DAT\" filter /1 <in.txt >/dev/full", 74,
       "quillix-dat: cannot write standard output: No space left on device\n"},
      {"\"$DAT\" filter --table bad.dat <in.txt >out.bin", 2,
       "bad.dat:3: error: blank line: every line after the definition is read as an entry\n"},
      {"\"$DAT\" filter --table missing.dat <in.txt >out.bin", 3,
       "quillix-dat: cannot open missing.dat: no such file\n"},
      {"\"$DAT\" filter /7 <in.txt >out.bin", 3,
       "quillix-dat: a run with /7 would find no quillix7.dat, neither here nor beside quillix\n"},
      {"\"$DAT\" filter --table - <in.txt >out.bin", 64,
       "quillix-dat: --table - would read the data: standard input is what filter converts\n" + usage},
      {"\"$DAT\" filter /1 in.txt >out.bin", 64,
       "quillix-dat: filter takes no FILE (in.txt): it reads standard input, as in quillix-dat filter /N <FILE "
       ">OUT\n" +
           usage},
      {"\"$DAT\" filter --table quillix1.dat /1 <in.txt >out.bin", 64,
       "quillix-dat: filter takes no FILE (/1): it reads standard input, as in quillix-dat filter /N <FILE "
       ">OUT\n" +
           usage},
      {"\"$DAT\" filter /1 --table quillix1.dat <in.txt >out.bin", 64,
       "quillix-dat: give the table once: a switch /N or --table FILE\n" + usage},
      {"\"$DAT\" filter /1 --json <in.txt >out.bin", 64, "quillix-dat: unknown option --json\n" + usage},
      {"cp in.txt out.bin; \"$DAT\" filter /1 <out.bin >>out.bin", 64,
       "quillix-dat: standard input and standard output are one file, which the output would overrun\n" + usage},
  };
  for (const auto& c : cases) {
    put("out.bin", "");
    const RunOutput output = shell(c.command);
    EXPECT_EQ(output.status, c.status) << c.command;
    EXPECT_EQ(output.standardError, c.err) << c.command;
    EXPECT_EQ(output.standardOutput, "") << c.command;
    const std::string left = testing_support::readFile(path("out.bin"));
    EXPECT_TRUE(left.empty() || left == "abc\n") << c.command << ": " << left;
  }
}

// A reader that goes away ends the run by SIGPIPE, with no message, even
// for a filter started with the signal ignored (a script's own choice must
// not turn a closed pipe into an error of the filter's).
TEST_F(DatFilter, DiesQuietlyByAClosedPipe) {
  put("quillix1.dat", "=|\na|bb|\n");
  std::mt19937 random(3032);
  // Far more than a pipe holds, after the reader has taken one byte.
  put("in.bin", randomBytes(random, std::size_t{4} * 1024 * 1024));
  for (const bool ignored : {false, true}) {
    RunOptions options;
    if (ignored) options.ignoredSignals = {SIGPIPE};
    const RunOutput output =
        shell("{ \"$DAT\" filter /1 <in.bin; echo $? >status; } | head -c 1 >/dev/null", options);
    EXPECT_EQ(output.standardError, "") << ignored;
    EXPECT_EQ(files()["status"], "141\n") << ignored;
  }
}

}  // namespace
