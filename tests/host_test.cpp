// Whole-program tests of the host's own conventions: how the console ends
// its lines, which names spell one file, which names the host refuses, and
// names in any script. A Windows program is run through its launcher (wine),
// in the same temporary directories as every other test.
#include <signal.h>

#include <algorithm>
#include <cctype>
#include <chrono>
#include <cstdlib>
#include <fstream>
#include <map>
#include <random>
#include <thread>

#include "tests/program_fixture.h"

namespace {

using namespace testing_support;
namespace fs = std::filesystem;

// Each "\n" as the Windows console writes it.
std::string withCrLf(const std::string& text) {
  std::string out;
  for (const char c : text) {
    if (c == '\n') out += '\r';
    out += c;
  }
  return out;
}

class WindowsProgram : public Program {
 protected:
  void SetUp() override {
    if (!windowsProgram()) GTEST_SKIP() << "the program under test is not a Windows one";
  }
};

TEST_F(WindowsProgram, ConsoleLinesEndWithCrLf) {
  RunOptions raw;
  raw.rawConsole = true;
  const RunOutput usage = run({}, raw);
  EXPECT_EQ(usage.standardOutput.substr(0, withCrLf(kBanner).size()), withCrLf(kBanner));
  EXPECT_EQ(withCrLf(fromConsoleText(usage.standardOutput)), usage.standardOutput);
  EXPECT_EQ(usage.status, 0);

  const RunOutput failure = run({"missing.txt"}, raw);
  EXPECT_EQ(failure.standardOutput, withCrLf(kBanner));
  EXPECT_EQ(failure.standardError, withCrLf("\n\tCannot open input file: missing.txt\n"));
  EXPECT_EQ(failure.status, 252);

  // The file written in the same run keeps its bytes as they were.
  put("quillix0.dat", "=|\r\n");
  put("IN.TXT", "a\nb\r\nc\n");
  raw.mergeStreams = true;
  const RunOutput success = run({"IN.TXT"}, raw);
  EXPECT_EQ(success.standardOutput, withCrLf(kBanner + kSuccess));
  EXPECT_EQ(readFile(path("IN.qlx")), "a\nb\r\nc\n");
}

TEST_F(WindowsProgram, LetterCaseAndTrailingDotsSpellOneFile) {
  put("quillix0.dat", "=|\nx|y|\n");
  put("IN.TXT", "xxx");
  put("X.QLX", "xxx");
  fs::create_directory(path("sub"));
  // X.QLX's derived output name is X.qlx, another string for the same file.
  const std::vector<std::vector<std::string>> cases = {
      {"IN.TXT", "in.txt"},       {"in.txt", "IN.TXT"},    {"X.QLX"},
      {"IN.TXT", "In.Txt", "/0"}, {"IN.TXT", ".\\IN.TXT"}, {"IN.TXT", "SUB\\..\\in.TXT"},
      {"IN.TXT", "IN.TXT."},      {"IN.TXT", "IN.TXT  "},
  };
  expectRefusedAsOneFile(cases);
}

TEST_F(WindowsProgram, BackslashesSeparateDirectories) {
  put("quillix0.dat", "=|\nx|y|\n");
  fs::create_directory(path("sub"));
  put("sub/IN.TXT", "xx");
  const RunOutput result = run({"sub\\IN.TXT"});
  EXPECT_EQ(result.status, 0);
  EXPECT_EQ(readFile(path("sub/IN.qlx")), "yy");
}

// wine does not hold names to the old limit of 260 characters, so this run
// passes with or without the long form: it shows that nothing else breaks.
TEST_F(WindowsProgram, NamesPastTheOldLimitAreRecoded) {
  put("quillix0.dat", "=|\nx|y|\n");
  const std::string directory = std::string(150, 'd') + "/" + std::string(150, 'e');
  fs::create_directories(path(directory));
  put(directory + "/IN.TXT", "xx");
  const RunOutput derived = run({std::string(150, 'd') + "\\" + std::string(150, 'e') + "\\IN.TXT"});
  EXPECT_EQ(derived.status, 0);
  EXPECT_EQ(readFile(path(directory + "/IN.qlx")), "yy");
  const RunOutput named = run({directory + "/IN.TXT", directory + "/../" + std::string(150, 'e') + "/OUT.TXT."});
  EXPECT_EQ(named.status, 0);
  EXPECT_EQ(readFile(path(directory + "/OUT.TXT")), "yy");
  const RunOutput same = run({directory + "/IN.TXT", directory + "/in.txt "});
  EXPECT_EQ(same.status, 253);
}

TEST_F(WindowsProgram, NamesTheHostRefusesGive249) {
  put("quillix0.dat", "=|");
  put("IN.TXT", "abc");
  for (const std::string output : {"OUT?.TXT", "OUT*.TXT", "a<b", "a>b", "a|b", "a\"b"}) {
    const RunOutput result = run({"IN.TXT", output});
    EXPECT_EQ(result.standardOutput, kBanner) << output;
    EXPECT_EQ(result.standardError, "\n\tCannot open output file: " + output + "\n") << output;
    EXPECT_EQ(result.status, 249) << output;
    EXPECT_EQ(files(), (Files{{"IN.TXT", "abc"}, {"quillix0.dat", "=|"}})) << output;
  }
  const RunOutput input = run({"IN?.TXT", "OUT.TXT"});
  EXPECT_EQ(input.standardError, "\n\tCannot open input file: IN?.TXT\n");
  EXPECT_EQ(input.status, 252);
}

TEST_F(WindowsProgram, TheNullDeviceIsAnInputAndAnOutput) {
  put("quillix0.dat", "=|");
  put("IN.TXT", "abc");
  RunOutput result = run({"IN.TXT", "NUL"});
  EXPECT_EQ(result.standardOutput, kBanner + kSuccess);
  EXPECT_EQ(result.status, 0);
  EXPECT_EQ(files(), (Files{{"IN.TXT", "abc"}, {"quillix0.dat", "=|"}}));
  result = run({"NUL", "OUT.TXT"});
  EXPECT_EQ(result.status, 0);
  EXPECT_EQ(readFile(path("OUT.TXT")), "");
}

// On a console, names in messages show as typed, whatever the console's code
// page: here a terminal that script(1) makes, which wine takes for the
// program's console, writing what it shows in UTF-8. (Redirected, the texts
// stay UTF-8 bytes, as every other test asserts.)
TEST_F(WindowsProgram, NamesShowAsTypedOnAConsole) {
  const char* const script = "/usr/bin/script";
  if (!fs::exists(script) || programLauncher().empty()) GTEST_SKIP() << "needs script(1) and a launcher";
  const std::string name = "caf\xc3\xa9 \xd0\x9f\xd1\x80\xd0\xb8\xd0\xb2\xd0\xb5\xd1\x82.txt";
  RunOptions options;
  options.program = script;
  options.rawConsole = true;
  const std::string command =
      "LC_ALL=C.UTF-8 " + programLauncher() + " '" + programUnderTest() + "' '" + name + "' </dev/null";
  const RunOutput result = run({"-qec", command, "/dev/null"}, options);
  // The terminal's own controls (cursor moves and the like) are left out.
  std::string shown;
  for (std::size_t i = 0; i < result.standardOutput.size(); ++i) {
    if (result.standardOutput[i] != '\x1b') {
      shown.push_back(result.standardOutput[i]);
      continue;
    }
    if (i + 1 < result.standardOutput.size() && result.standardOutput[i + 1] == '[') ++i;
    while (i + 1 < result.standardOutput.size() &&
           !std::isalpha(static_cast<unsigned char>(result.standardOutput[i + 1])))
      ++i;
    ++i;
  }
  EXPECT_NE(shown.find("Cannot open input file: " + name), std::string::npos) << shown;
  EXPECT_EQ(result.status, 252);
}

// wine hands a SIGINT to a Windows program as the console's Ctrl-C. The run
// is stopped while it writes a large input's output, so the Ctrl-C comes
// while writes are under way; the program must remove the output it was
// writing aside (the system removes the marked file), leave an earlier
// output as it was, and end with the status Windows
// gives an interrupted program, STATUS_CONTROL_C_EXIT (0xC000013A; a Linux
// parent sees its lowest byte).
TEST_F(WindowsProgram, CtrlCMidwayLeavesTheOutputNameAsItWas) {
  struct Table {
    const char* what;
    std::string settings;
    std::size_t factor;
  };
  const Table tables[] = {{"a copy", "=|", 1}, {"a change", "=|\na|bb|\n", 2}};
  std::size_t inputSize = 64u << 20;
  put("BIG", std::string(inputSize, 'a'));
  for (const Table& table : tables) {
    for (const bool existing : {false, true}) {
      const std::string what =
          std::string(table.what) + (existing ? ", over an earlier output" : ", a new output");
      put("quillix0.dat", table.settings);
      bool interrupted = false;
      // On a machine that writes the whole output before the run can be
      // stopped, the input is made larger.
      while (!interrupted && inputSize <= (1u << 30)) {
        fs::remove(path("OUT"));
        if (existing) put("OUT", "earlier output");
        const std::unique_ptr<RunningProgram> running = start({"BIG", "OUT"});
        std::error_code error = std::make_error_code(std::errc::no_such_file_or_directory);
        std::uintmax_t seen = 0;
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
        while (std::chrono::steady_clock::now() < deadline) {
          const fs::path written = temporaryFile();
          if (!written.empty()) seen = fs::file_size(written, error);
          if (!written.empty() && !error && seen > 0) break;
          std::this_thread::sleep_for(std::chrono::microseconds(200));
        }
        if (!error && seen > 0 && seen < inputSize * table.factor && running->stop()) {
          ::kill(running->pid(), SIGINT);
          ::kill(running->pid(), SIGCONT);
          const RunOutput result = running->finish();
          EXPECT_EQ(result.status, 0x3A) << what;
          EXPECT_EQ(result.standardError, "") << what;
          if (existing) {
            EXPECT_EQ(readFile(path("OUT")), "earlier output") << what;
          } else {
            EXPECT_FALSE(fs::exists(path("OUT"))) << what;
          }
          EXPECT_EQ(temporaryFile(), fs::path()) << what;
          EXPECT_EQ(fs::file_size(path("BIG")), inputSize) << what;
          interrupted = true;
        } else {
          ASSERT_EQ(running->finish().status, 0) << what;
          fs::remove(path("OUT"));
          inputSize *= 2;
          put("BIG", std::string(inputSize, 'a'));
        }
      }
      EXPECT_TRUE(interrupted) << what << ": every run ended before it could be stopped";
    }
  }
}

// True once the process `pid` is wine running the program under test (it
// takes the program's name) and catches SIGINT: from then on wine turns the
// signal into a Ctrl-C for the program. Its launcher's shell catches SIGINT
// for a while too. False when the process ends first, or does not get there
// within a while.
bool catchesInterrupts(int pid) {
  // As the kernel keeps a process's name: 15 bytes at most.
  const std::string program = fs::path(programUnderTest()).filename().string().substr(0, 15);
  const std::string status = "/proc/" + std::to_string(pid) + "/status";
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  while (std::chrono::steady_clock::now() < deadline) {
    std::ifstream in(status);
    bool named = false;
    for (std::string line; std::getline(in, line);) {
      if (line.rfind("State:\tZ", 0) == 0) return false;
      if (line == "Name:\t" + program) named = true;
      if (!named || line.rfind("SigCgt:", 0) != 0) continue;
      const unsigned long long caught = std::strtoull(line.c_str() + 7, nullptr, 16);
      if ((caught >> (SIGINT - 1) & 1) != 0) return true;
    }
    std::this_thread::sleep_for(std::chrono::microseconds(100));
  }
  return false;
}

// A Ctrl-C at any moment of a run, from the program's start on, ends it with
// STATUS_CONTROL_C_EXIT: before the program's own handler is installed, the
// system's takes it, and wine's ends the process with status 0 and nothing
// written. The signals come at moments spread over a whole run's time, from
// the moment wine takes SIGINT over; each run must end interrupted, the
// output's name as it was (or the whole result, where the run had completed
// it), or have finished first.
TEST_F(WindowsProgram, CtrlCAtAnyMomentEndsWithTheInterruptedStatus) {
  put("quillix0.dat", "=|\na|b|\n");
  put("IN", "aaa");
  // A whole run's time: the shortest of a few, the first start of wine
  // being the slow one.
  auto whole = std::chrono::steady_clock::duration::max();
  for (int i = 0; i < 3; ++i) {
    const auto started = std::chrono::steady_clock::now();
    ASSERT_EQ(run({"IN", "OUT"}).status, 0);
    whole = std::min(whole, std::chrono::steady_clock::now() - started);
  }
  constexpr int kRuns = 48;
  int interrupted = 0;
  int inconclusive = 0;
  for (int i = 0; i < kRuns; ++i) {
    const auto moment = whole * (i % 24 + 1) / 24;
    const std::string what =
        "signal after " + std::to_string(std::chrono::duration<double>(moment).count()) + " s";
    put("OUT", "earlier output");
    const std::unique_ptr<RunningProgram> running = start({"IN", "OUT"});
    // Before that, SIGINT ends the launcher, not the program.
    if (!catchesInterrupts(running->pid())) {
      ++inconclusive;
      continue;
    }
    std::this_thread::sleep_for(moment);
    ::kill(running->pid(), SIGINT);
    // wine itself, now and then, never ends a process ended from another
    // thread (its last thread waits for a lock in its exit).
    if (!running->endsWithin(std::chrono::seconds(15))) {
      ++inconclusive;
      continue;
    }
    const RunOutput result = running->finish();
    // A start of wine that failed: the program was not reached.
    if (result.status == 1 && result.standardOutput.empty()) {
      ++inconclusive;
      continue;
    }
    EXPECT_EQ(temporaryFile(), fs::path()) << what;
    EXPECT_EQ(result.standardError, "") << what;
    if (result.status == 0x3A) {
      ++interrupted;
      const std::string out = readFile(path("OUT"));
      EXPECT_TRUE(out == "earlier output" || out == "bbb") << what << ": " << out;
    } else {
      EXPECT_EQ(result.status, 0) << what;
      EXPECT_EQ(result.standardOutput, kBanner + kSuccess) << what;
      EXPECT_EQ(readFile(path("OUT")), "bbb") << what;
    }
  }
  EXPECT_LE(inconclusive, kRuns / 8);
  EXPECT_GE(interrupted, kRuns / 4) << "too few runs were interrupted to tell";
}

// The Linux build's program, which this test binary was built beside, is the
// reference: both programs run on the same inputs and settings, each in a
// directory of its own, and must leave the same bytes and say the same.
TEST_F(WindowsProgram, OutputsMatchTheLinuxBuild) {
  std::mt19937 random(20261222);
  const auto randomBytes = [&random](std::size_t size, const std::string& except) {
    std::string bytes;
    while (bytes.size() < size) {
      const char c = static_cast<char>(random() & 0xFF);
      if (except.find(c) == std::string::npos) bytes.push_back(c);
    }
    return bytes;
  };
  std::string randomSettings = "random entries; delimiter=|\n";
  for (int line = 0; line < 300; ++line) {
    randomSettings += randomBytes(1, "\n") + "|" + randomBytes(random() % 21, "|\n") + "|\n";
  }
  const std::string example = readFile(fs::path(QUILLIX_SOURCE_DIR) / "examples/letter.txt");
  const std::string exampleSettings = readFile(fs::path(QUILLIX_SOURCE_DIR) / "examples/quillix1.dat");
  ASSERT_FALSE(example.empty());
  ASSERT_FALSE(exampleSettings.empty());
  struct Case {
    const char* what;
    std::string input;
    std::string settings;
    int status;
  };
  const Case cases[] = {
      {"the bundled example", example, exampleSettings, 0},
      {"every byte through the example's settings", allByteValues() + "\r\n\x1a", exampleSettings, 0},
      {"random bytes, random settings", randomBytes(300000, ""), randomSettings, 0},
      {"an empty input", "", randomSettings, 0},
      {"a malformed settings file", "abc", "=|\r\na|b|\r\n\r\n", 255},
  };
  const std::string reference = QUILLIX_PROGRAM;
  for (const Case& c : cases) {
    std::map<std::string, RunOutput> said;
    std::map<std::string, Files> left;
    for (const std::string& program : {reference, programUnderTest()}) {
      const TempDir work;
      writeFile(work / "IN.DAT", c.input);
      writeFile(work / "quillix3.dat", c.settings);
      RunOptions options;
      options.workingDirectory = work.path();
      options.program = program;
      said[program] = runProgram({"IN.DAT", "/3"}, options);
      left[program] = filesIn(work.path());
    }
    const RunOutput& onLinux = said[reference];
    const RunOutput& onWindows = said[programUnderTest()];
    EXPECT_EQ(onWindows.standardOutput, onLinux.standardOutput) << c.what;
    EXPECT_EQ(onWindows.standardError, onLinux.standardError) << c.what;
    EXPECT_EQ(onLinux.status, c.status) << c.what;
    EXPECT_EQ(onWindows.status, onLinux.status) << c.what;
    // Compared whole, not printed: the random case is large.
    EXPECT_TRUE(left[programUnderTest()] == left[reference]) << c.what;
    EXPECT_EQ(left[reference].count("IN.qlx"), onLinux.status == 0 ? 1u : 0u) << c.what;
  }
}

// On every host: names are bytes on Linux, and on Windows they travel as
// UTF-16 from the command line to the file calls.
TEST_F(Program, NamesInAnyScriptReachTheirFiles) {
  put("quillix0.dat", "=|\na|b|\n");
  for (const std::string stem : {"caf\xc3\xa9", "\xe6\x97\xa5\xe6\x9c\xac", "\xf0\x9f\x98\x80 smile"}) {
    put(stem + ".txt", "aaa");
    const RunOutput result = run({stem + ".txt"});
    EXPECT_EQ(result.standardOutput, kBanner + kSuccess) << stem;
    EXPECT_EQ(result.status, 0) << stem;
    EXPECT_EQ(readFile(path(stem + ".qlx")), "bbb") << stem;
    const RunOutput missing = run({stem + ".missing", stem + ".out"});
    EXPECT_EQ(missing.standardError, "\n\tCannot open input file: " + stem + ".missing\n") << stem;
    EXPECT_FALSE(fs::exists(path(stem + ".out"))) << stem;
  }
}

}  // namespace
