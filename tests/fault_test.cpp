// Whole-program tests of the ways the OS says no. Most are those that only an
// unprivileged user meets: no permission to read the input or the settings
// file, none to create or replace the output. The tests run as root, who is
// never refused, so the program runs as the user nobody (through setpriv),
// from a copy of it in the test's own directory, which nobody can reach. The
// others set a limit on the program's file size or address space. Each case
// checks the exact texts and status, and that nothing was lost.
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <sstream>

#include "tests/program_fixture.h"

namespace {

using namespace testing_support;
namespace fs = std::filesystem;

const std::string kSettings = "=|\nx|y|\n";

// Why the program cannot be run as nobody here; empty when it can.
std::string whyNotUnprivileged() {
  if (windowsProgram()) {
    return "a Windows program: wine does not run as nobody in root's prefix, and Windows refuses access by its "
           "own lists, not by these permission bits";
  }
  if (::geteuid() != 0) return "the tests do not run as root, so they cannot drop to the user nobody";
  const char* path = std::getenv("PATH");
  std::istringstream directories(path == nullptr ? "/usr/bin:/bin" : path);
  for (std::string directory; std::getline(directories, directory, ':');) {
    if (!directory.empty() && ::access((fs::path(directory) / "setpriv").c_str(), X_OK) == 0) return {};
  }
  return "setpriv (util-linux) is not installed";
}

// The copied program's directories, open to everyone: root's own
// directories may be closed to nobody.
class Unprivileged : public CopiedProgram {
 protected:
  void SetUp() override {
    const std::string why = whyNotUnprivileged();
    if (!why.empty()) GTEST_SKIP() << why;
    for (const fs::path& directory : {root_.path(), bin(), work()}) fs::permissions(directory, fs::perms::all);
    fs::permissions(program(), fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec |
                                   fs::perms::others_read | fs::perms::others_exec);
  }

  RunOutput run(const std::vector<std::string>& arguments, RunOptions options = {}) {
    options.unprivileged = true;
    return CopiedProgram::run(arguments, options);
  }
  // A file of root's in the working directory, with the given permissions.
  void put(const std::string& name, const std::string& bytes, fs::perms perms = fs::perms::all) {
    writeFile(work() / name, bytes);
    fs::permissions(work() / name, perms);
  }
  Files files() const { return filesIn(work()); }
};

TEST_F(Unprivileged, ARunAsNobodySucceedsWhereNothingIsRefused) {
  put("quillix0.dat", kSettings, fs::perms::owner_read | fs::perms::others_read);
  put("IN.TXT", "xax", fs::perms::owner_read | fs::perms::others_read);
  const RunOutput result = run({"IN.TXT", "OUT"});
  EXPECT_EQ(result.standardOutput, kBanner + kSuccess);
  EXPECT_EQ(result.standardError, "");
  EXPECT_EQ(result.status, 0);
  EXPECT_EQ(readFile(work() / "OUT"), "yay");
  struct stat info {};
  ASSERT_EQ(::stat((work() / "OUT").c_str(), &info), 0);
  EXPECT_NE(info.st_uid, 0u) << "the program did not run as nobody";
}

// Every case fails before the output is created: the existing output and
// every other file stay as they were.
TEST_F(Unprivileged, RefusedReadsEndTheRunBeforeTheOutput) {
  struct Case {
    const char* what;
    std::vector<std::string> arguments;
    std::string expectedError;
    int status;
  };
  const fs::perms readable = fs::perms::owner_read | fs::perms::others_read;
  put("IN.TXT", "xxx", readable);
  put("LOCKED.TXT", "xxx", fs::perms::owner_read | fs::perms::owner_write);
  fs::create_directory(work() / "closed");
  writeFile(work() / "closed" / "IN.TXT", "xxx");
  fs::permissions(work() / "closed", fs::perms::owner_all | fs::perms::others_read);  // no search
  put("OUT", "earlier output", fs::perms::all);
  put("quillix1.dat", kSettings, fs::perms::owner_read);
  put("quillix2.dat", kSettings, fs::perms::none);
  writeFile(bin() / "quillix2.dat", kSettings);
  fs::permissions(bin() / "quillix2.dat", fs::perms::owner_read);
  const Case cases[] = {
      {"input without read permission", {"LOCKED.TXT", "OUT"}, "\n\tCannot open input file: LOCKED.TXT\n", 252},
      {"input in a directory the user nobody cannot search",
       {"closed/IN.TXT", "OUT"},
       "\n\tCannot open input file: closed/IN.TXT\n",
       252},
      {"settings file without read permission, none beside the program",
       {"IN.TXT", "OUT", "/1"},
       notice('1') + kNotFound,
       251},
      {"settings file without read permission in both places",
       {"IN.TXT", "OUT", "/2"},
       notice('2') + kNotFound,
       251},
  };
  const Files before = files();
  for (const Case& c : cases) {
    const RunOutput result = run(c.arguments);
    EXPECT_EQ(result.standardOutput, kBanner) << c.what;
    EXPECT_EQ(result.standardError, c.expectedError) << c.what;
    EXPECT_EQ(result.status, c.status) << c.what;
    EXPECT_EQ(files(), before) << c.what;
  }
}

TEST_F(Unprivileged, ASettingsFileRefusedInTheWorkingDirectoryIsTakenFromBesideTheProgram) {
  put("IN.TXT", "xax", fs::perms::all);
  put("quillix3.dat", "=|\nx|work|\n", fs::perms::owner_read | fs::perms::owner_write);
  writeFile(bin() / "quillix3.dat", "=|\nx|bin|\n");
  RunOptions merged;
  merged.mergeStreams = true;
  const RunOutput result = run({"IN.TXT", "/3"}, merged);
  EXPECT_EQ(result.standardOutput, kBanner + notice('3') + kSuccess);
  EXPECT_EQ(result.status, 0);
  EXPECT_EQ(readFile(work() / "IN.qlx"), "binabin");
}

// The output cannot be created or replaced: 249, and the disk as it was.
TEST_F(Unprivileged, AnOutputThatMayNotBeWrittenGives249) {
  put("quillix0.dat", kSettings, fs::perms::all);
  put("IN.TXT", "xxx", fs::perms::all);
  put("READONLY.OUT", "earlier output", fs::perms::owner_all | fs::perms::others_read);
  fs::create_directory(work() / "ro");
  writeFile(work() / "ro" / "KEEP", "kept");
  fs::permissions(work() / "ro", fs::perms::owner_all | fs::perms::others_read | fs::perms::others_exec);
  const Files before = files();
  for (const std::string output : {"READONLY.OUT", "ro/NEW.OUT", "ro/KEEP"}) {
    const RunOutput result = run({"IN.TXT", output});
    EXPECT_EQ(result.standardOutput, kBanner) << output;
    EXPECT_EQ(result.standardError, "\n\tCannot open output file: " + output + "\n") << output;
    EXPECT_EQ(result.status, 249) << output;
    EXPECT_EQ(files(), before) << output;
  }
}

// A writable output in a directory the user nobody cannot change: the output can
// be replaced but, when writing it fails, not removed.
TEST_F(Unprivileged, AFailedWriteInADirectoryThatMayNotChangeLeavesNoIncompleteOutput) {
  put("quillix0.dat", "=|\nx|xx|\n", fs::perms::all);
  put("IN.TXT", std::string(20000, 'x'), fs::perms::all);
  fs::create_directory(work() / "ro");
  writeFile(work() / "ro" / "OUT", "earlier output");
  fs::permissions(work() / "ro" / "OUT", fs::perms::all);
  fs::permissions(work() / "ro", fs::perms::owner_all | fs::perms::others_read | fs::perms::others_exec);
  RunOptions options;
  options.fileSizeLimit = 1024;
  const RunOutput result = run({"IN.TXT", "ro/OUT"}, options);
  EXPECT_EQ(result.standardOutput, kBanner);
  EXPECT_EQ(result.standardError, "\n\tCannot write output file: ro/OUT\n");
  EXPECT_EQ(result.status, 249);
  EXPECT_EQ(readFile(work() / "ro" / "OUT"), "");
}

// A writable output in a directory the user nobody cannot change takes no
// file beside it: it is written in place, and the run succeeds.
TEST_F(Unprivileged, AWritableOutputInADirectoryThatMayNotChangeIsWrittenInPlace) {
  put("quillix0.dat", "=|\nx|yy|\n", fs::perms::all);
  put("IN.TXT", "xxx", fs::perms::all);
  fs::create_directory(work() / "ro");
  writeFile(work() / "ro" / "OUT", "a longer earlier output");
  fs::permissions(work() / "ro" / "OUT", fs::perms::all);
  fs::permissions(work() / "ro", fs::perms::owner_all | fs::perms::others_read | fs::perms::others_exec);
  const RunOutput result = run({"IN.TXT", "ro/OUT"});
  EXPECT_EQ(result.standardOutput, kBanner + kSuccess);
  EXPECT_EQ(result.status, 0);
  EXPECT_EQ(filesIn(work() / "ro"), (Files{{"OUT", "yyyyyy"}}));
}

// An output name that is a link to a file: the result would replace the
// file it leads to; when writing fails, that file and the link stay as they
// were.
TEST_F(Program, AFailedWriteThroughALinkLeavesTheLinkAndItsTargetAsTheyWere) {
  put("quillix0.dat", "=|\nx|xx|\n");
  put("IN.TXT", std::string(20000, 'x'));
  put("target", "earlier output");
  fs::create_symlink("target", path("OUT"));
  RunOptions options;
  options.fileSizeLimit = 1024;
  const RunOutput result = run({"IN.TXT", "OUT"}, options);
  EXPECT_EQ(result.standardOutput, kBanner);
  EXPECT_EQ(result.standardError, "\n\tCannot write output file: OUT\n");
  EXPECT_EQ(result.status, 249);
  EXPECT_EQ(fs::read_symlink(path("OUT")), "target");
  EXPECT_EQ(files(), (Files{{"IN.TXT", std::string(20000, 'x')},
                            {"OUT", "-> target"},
                            {"quillix0.dat", "=|\nx|xx|\n"},
                            {"target", "earlier output"}}));
}

// Address-space limits from where the program cannot even start to where
// it runs whole, for a copy, a table converted in place and one that
// expands: each run that starts either succeeds with the right output, or
// ends with 249 and our message and leaves the earlier output as it was.
TEST_F(Program, AnyLackOfMemoryLeavesAnExistingOutputAsItWas) {
  if (windowsProgram()) GTEST_SKIP() << "a limit on a Linux process's address space; wine needs far more";
#if defined(QUILLIX_SANITIZED)
  GTEST_SKIP() << "a sanitizer's shadow memory needs terabytes of address space";
#endif
  const std::string input = std::string(300000, 'x') + "\r\n";
  std::string expanded;
  for (int i = 0; i < 300000; ++i) expanded += "xyz";
  const struct {
    const char* name;
    std::string settings;
    std::string expected;
  } tables[] = {
      {"identity", "=|\n", input},
      {"in place", "=|\n\r||\n", std::string(300000, 'x') + "\n"},
      {"expanding", "=|\nx|xyz|\n", expanded + "\r\n"},
  };
  int started = 0;
  for (const auto& table : tables) {
    put("quillix0.dat", table.settings);
    put("IN.TXT", input);
    // Steps of 64 KiB up to 8 MiB, where the program's own needs lie (and
    // the C++ runtime's: a band of a few steps fails its first
    // allocations), then of 1 MiB.
    for (long long kib = 1024; kib <= 40LL * 1024; kib += kib < 8LL * 1024 ? 64 : 1024) {
      put("OUT", "earlier output");
      RunOptions options;
      options.addressSpaceLimit = kib << 10;
      const RunOutput result = run({"IN.TXT", "OUT"}, options);
      // Too little for the host to load the program (the loader's status
      // 127): outside its reach. An abort has lost the banner, which was
      // still in its buffer, so the banner cannot tell.
      if (result.status == 127 && result.standardOutput.empty()) continue;
      ++started;
      const std::string what = std::string(table.name) + ", " + std::to_string(kib) + " KiB";
      if (result.status == 0) {
        EXPECT_EQ(result.standardOutput, kBanner + kSuccess) << what;
        EXPECT_EQ(result.standardError, "") << what;
        EXPECT_EQ(readFile(path("OUT")), table.expected) << what;
      } else if (result.standardError == "\n\tNot enough memory to convert\n") {
        // Out of memory before the command line was read, the banner
        // written or not.
        EXPECT_EQ(result.status, 249) << what;
        EXPECT_EQ(kBanner.substr(0, result.standardOutput.size()), result.standardOutput) << what;
        EXPECT_EQ(readFile(path("OUT")), "earlier output") << what;
      } else {
        EXPECT_EQ(result.status, 249) << what;
        EXPECT_EQ(result.standardOutput, kBanner) << what;
        EXPECT_EQ(result.standardError, "\n\tNot enough memory to convert: OUT\n") << what;
        EXPECT_EQ(readFile(path("OUT")), "earlier output") << what;
      }
    }
  }
  if (started == 0) GTEST_SKIP() << "no limit up to 40 MiB let the program start";
}

}  // namespace
