// Whole-program tests: the built program, run in a fresh directory, checked
// on its standard output, standard error, exit status and the files it left.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <thread>

#include "tests/program_fixture.h"

namespace {

using namespace testing_support;
namespace fs = std::filesystem;

// The captured streams are kept outside the working directory, so an empty listing shows that the
// run itself created nothing there.
TEST_F(Program, NoArgumentsPrintsTheUsage) {
  const RunOutput result = run({});
  EXPECT_EQ(result.standardOutput, kBanner +
                                       "\t SYNTAX: quillix <file.in> [<file.out>] [/<n>]\n"
                                       "Quillix substitutes characters from <file.in> according to settings\n"
                                       "in file QUILLIX<n>.DAT. Modified file is written to <file.out>. See\n"
                                       "detailed instructions in QUILLIX.DOC.\n");
  EXPECT_EQ(result.standardError, "");
  EXPECT_EQ(result.status, 0);
  EXPECT_EQ(files(), Files{});
}

// The refusal goes to standard output, unlike the failures that end with 249 to 253. No settings
// file exists here, and the missing notice shows that the switch is judged before any lookup.
TEST_F(Program, BadSwitchesTouchNoFile) {
  put("IN.TXT", "text");
  // The cases are a non-digit, a slash with no digit, a digit with no slash, and a valid switch
  // followed by a third argument that is not one.
  const std::vector<std::vector<std::string>> cases = {
      {"IN.TXT", "/x"}, {"IN.TXT", "/"}, {"IN.TXT", "OUT.TXT", "3"}, {"IN.TXT", "/3", "OUT.TXT"}};
  for (const auto& arguments : cases) {
    const RunOutput result = run(arguments);
    EXPECT_EQ(result.standardOutput, kBanner + kBadSwitch) << arguments[1];
    EXPECT_EQ(result.standardError, "");
    EXPECT_EQ(result.status, 254);
    EXPECT_EQ(files(), (Files{{"IN.TXT", "text"}}));
  }
}

// The line before "=|" is a preamble that the program passes over. After it each line maps one
// character, here a raw CR, a and b, to the text between the two delimiters, which may be empty.
TEST_F(Program, RecodesTheInputAsTheSettingsSay) {
  put("quillix0.dat", "Lines: delete CR, a to <alpha>, b to nothing\r\n=|\r\n\r||\r\na|<alpha>|\r\nb||\r\n");
  // The explicit length of 8 keeps the bytes from the NUL on, where a plain C string would end.
  // These eight bytes become "<alpha>c", LF, NUL, 0x1A and 0xFF.
  const std::string input = std::string("abc\r\n\0\x1a\xff", 8) + testing_support::allByteValues();
  std::string expected;
  for (const char c : input) {
    if (c == 'a')
      expected += "<alpha>";
    else if (c != '\r' && c != 'b')
      expected += c;
  }
  put("DATA.TXT", input);
  const RunOutput result = run({"DATA.TXT"});
  EXPECT_EQ(result.standardOutput, kBanner + kSuccess);
  EXPECT_EQ(result.standardError, "");
  EXPECT_EQ(result.status, 0);
  // With no output named, the input's extension is replaced: DATA.TXT gives DATA.qlx.
  EXPECT_EQ(readFile(path("DATA.qlx")), expected);
  EXPECT_EQ(readFile(path("DATA.TXT")), input);
}

TEST_F(Program, IdentitySettingsCopyAnEmptyAndAFullInput) {
  // The delimiter line alone is a complete table that maps nothing, and it is accepted without a
  // line end.
  put("quillix0.dat", "=|");
  put("empty", "");
  put("all", testing_support::allByteValues() + "\r\n\x1a");
  EXPECT_EQ(run({"empty", "empty.out"}).status, 0);
  EXPECT_EQ(run({"all", "all.out"}).status, 0);
  EXPECT_EQ(readFile(path("empty.out")), "");
  EXPECT_EQ(readFile(path("all.out")), readFile(path("all")));
}

TEST_F(Program, OverwritesAnExistingOutputWhole) {
  put("quillix0.dat", "=|\na|b|\n");
  put("IN", "aaa");
  // These 28 bytes are longer than the new output, so writing over them without cutting the file
  // would leave "bbbuch longer earlier output".
  put("OUT", "a much longer earlier output");
  EXPECT_EQ(run({"IN", "OUT"}).status, 0);
  EXPECT_EQ(readFile(path("OUT")), "bbb");
}

TEST_F(Program, TheSwitchChoosesTheSettingsFile) {
  // Each table turns x into its own digit, so the single byte of output names the settings file
  // that was used.
  for (char digit = '0'; digit <= '9'; ++digit)
    put(std::string("quillix") + digit + ".dat", std::string("=|\nx|") + digit + "|\n");
  put("IN.TXT", "x");
  for (char digit = '0'; digit <= '9'; ++digit) {
    const RunOutput result = run({"IN.TXT", std::string("/") + digit});
    // Stops at the first failure, since IN.qlx is reused and could still hold the previous digit's
    // result.
    ASSERT_EQ(result.status, 0) << digit;
    EXPECT_EQ(readFile(path("IN.qlx")), std::string(1, digit));
  }
  // A fourth argument is ignored, whereas a wrong third one is refused.
  EXPECT_EQ(run({"IN.TXT", "OUT", "/7", "MORE"}).status, 0);
  EXPECT_EQ(readFile(path("OUT")), "7");
}

TEST_F(Program, RefusesTwoNamesForOneFile) {
  // The table changes x, so a run that got past the check would show as altered bytes in the
  // listing compared after each case.
  put("quillix0.dat", "=|\nx|y|\n");
  put("IN.TXT", "xxx");
  // Given alone, this name already has the extension of the derived output, so input and output
  // become the same file.
  put("X.qlx", "xxx");
  // The directory must exist for sub/../IN.TXT to resolve to the input.
  fs::create_directory(path("sub"));
  fs::create_hard_link(path("IN.TXT"), path("hard"));
  fs::create_symlink("IN.TXT", path("soft"));
  const std::vector<std::vector<std::string>> cases = {
      {"IN.TXT", "IN.TXT"}, {"X.qlx"},          {"IN.TXT", "./IN.TXT"}, {"IN.TXT", "sub/../IN.TXT"},
      {"IN.TXT", "hard"},   {"IN.TXT", "soft"}, {"soft", "IN.TXT"},     {"IN.TXT", path("IN.TXT").string(), "/0"}};
  expectRefusedAsOneFile(cases);
}

// Names that reach the input only once the program has it open: the
// descriptor it got (3, the first after the standard streams) seen through
// /dev/fd and /proc. They are no spelling of the input's name while the names
// are compared, so only the open files can tell.
TEST_F(Program, TheInputsOwnDescriptorIsRefusedAsTheOutput) {
  if (windowsProgram()) GTEST_SKIP() << "descriptor names are a POSIX host's";
  put("quillix0.dat", "=|\nk|K|\n");
  put("in.txt", "keep me\n");
  // The number 3 holds because the runner closes every descriptor from 3 up before starting the
  // program, and the input is the first file it opens.
  expectRefusedAsOneFile({{"in.txt", "/dev/fd/3", "/0"}, {"in.txt", "/proc/self/fd/3", "/0"}});
}

// The output's name becomes a link to the input while the program waits for
// its settings file: after the names were compared, before the output is
// opened.
TEST_F(Program, ALinkToTheInputMadeDuringTheRunIsRefused) {
  if (windowsProgram()) GTEST_SKIP() << "a named pipe in the file system is a POSIX host's";
  const std::string settings = path("quillix0.dat").string();
  // Both kinds of link are tried, because a symbolic link has to be followed to reach the input,
  // while a hard link is just another name for it.
  for (const bool symbolic : {false, true}) {
    put("IN.TXT", "keep me\n");
    // The second round must clear the first round's link and pipe, or making them again would
    // fail. In the first round neither exists, and removing a missing file is no error.
    fs::remove(path("OUT"));
    fs::remove(settings);
    ASSERT_EQ(::mkfifo(settings.c_str(), 0600), 0);
    const std::unique_ptr<RunningProgram> running = start({"IN.TXT", "OUT"});
    // A non-blocking open for writing fails while a pipe has no reader, so its success proves that
    // the program has reached its settings file. The program then waits for data, which holds it
    // in place while the link is made.
    const int writer = openWriterOnceRead(settings);
    ASSERT_GE(writer, 0) << "the program never opened its settings file";
    if (symbolic) {
      fs::create_symlink("IN.TXT", path("OUT"));
    } else {
      fs::create_hard_link(path("IN.TXT"), path("OUT"));
    }
    const std::string table = "=|\nk|K|\n";
    // The eight bytes fit in the pipe at once. Closing the end afterwards gives the program its
    // end of file; were it left open, the program could wait for more settings and finish() would
    // never return.
    EXPECT_EQ(::write(writer, table.data(), table.size()), static_cast<ssize_t>(table.size()));
    ::close(writer);
    const RunOutput result = running->finish();
    EXPECT_EQ(result.standardOutput, kBanner) << symbolic;
    EXPECT_EQ(result.standardError, kSameNames) << symbolic;
    EXPECT_EQ(result.status, 253) << symbolic;
    EXPECT_EQ(readFile(path("IN.TXT")), "keep me\n") << symbolic;
  }
}

// A shell's "> OUT" with OUT the output: the console's texts, written when
// the run ends, would land over the output's first bytes under "Success!".
TEST_F(Program, AnOutputThatTheConsoleWritesToIsRefused) {
  if (windowsProgram()) GTEST_SKIP() << "started through a POSIX shell";
  put("quillix0.dat", "=|\nk|K|\n");
  const std::string quillix = programUnderTest();
  const std::string refusal = "\n\tCannot open output file: OUT\n";
  // In the last case the order of the redirections matters: standard error is made a copy of
  // standard output after that has been pointed at OUT, so both texts land there, banner first.
  const struct {
    std::string redirection;  // of the run whose output is OUT
    std::string outHolds;     // the stream sent there
    std::string captured;     // the stream left to the test
  } cases[] = {
      {"> OUT", kBanner, refusal},
      {"2> OUT", refusal, kBanner},
      {"> OUT 2>&1", kBanner + refusal, ""},
  };
  for (const auto& c : cases) {
    put("IN.TXT", "keep me\n");
    put("OUT", "earlier output, which the shell cuts before the run");
    RunOptions options;
    options.program = "/bin/sh";
    // exec replaces the shell with the program, so the status and the streams seen here are the
    // program's own.
    const RunOutput result = run({"-c", "exec '" + quillix + "' IN.TXT OUT " + c.redirection}, options);
    EXPECT_EQ(result.status, 249) << c.redirection;
    EXPECT_EQ(readFile(path("OUT")), c.outHolds) << c.redirection;
    // At most one of the two captures holds text, the redirected stream's being empty, so joining
    // them gives the one that was left to the test.
    EXPECT_EQ(result.standardOutput + result.standardError, c.captured) << c.redirection;
    EXPECT_EQ(readFile(path("IN.TXT")), "keep me\n") << c.redirection;
  }
}

// The same for the pipe that the console writes to (`/dev/stdout | cat`):
// the texts would be mixed into the data. A device, and a pipe of the
// output's own beside the console's, are written as before.
TEST_F(Program, AnOutputThatIsTheConsolesPipeIsRefused) {
  if (windowsProgram()) GTEST_SKIP() << "started through a POSIX shell";
  put("quillix0.dat", "=|\nk|K|\n");
  put("IN.TXT", "keep me\n");
  const std::string q = "'" + programUnderTest() + "' IN.TXT ";
  const std::string refused = "\n\tCannot open output file: ";
  const struct {
    std::string command;  // run by bash with pipefail: the status is quillix's
    std::string out;
    std::string err;
    int status;
  } cases[] = {
      {q + "/dev/stdout /0 | cat", kBanner, refused + "/dev/stdout\n", 249},
      {q + "/dev/stdout /0 2>&1 | cat", kBanner + refused + "/dev/stdout\n", "", 249},
      {"{ " + q + "/dev/stderr /0 2>&1 >&3 3>&- | cat >&2; } 3>&1", kBanner, refused + "/dev/stderr\n", 249},
      {q + "/dev/fd/1 /0 2>&1 | cat", kBanner + refused + "/dev/fd/1\n", "", 249},
      {q + "/dev/null /0 2>&1 | cat", kBanner + kSuccess, "", 0},
      {"mkfifo F && { cat F & } && " + q + "F 2>&1 | cat >&2; s=$?; wait; exit $s", "Keep me\n",
       kBanner + kSuccess, 0},
  };
  for (const auto& c : cases) {
    RunOptions options;
    options.program = "/bin/bash";
    const RunOutput result = run({"-c", "set -o pipefail; rm -f F; " + c.command}, options);
    EXPECT_EQ(result.status, c.status) << c.command;
    EXPECT_EQ(result.standardOutput, c.out) << c.command;
    EXPECT_EQ(result.standardError, c.err) << c.command;
    EXPECT_EQ(readFile(path("IN.TXT")), "keep me\n") << c.command;
  }
}

TEST_F(Program, AnInputThatCannotBeOpenedEndsTheRunFirst) {
  // No settings file exists: a lookup would show its notice.
  fs::create_directory(path("adir"));
  put("OUT", "keep me");
  // Linux lets a directory be opened for reading, yet the program must report it as an input that
  // cannot be opened, just like a missing file.
  for (const std::string input : {"missing.txt", "adir"}) {
    const RunOutput result = run({input, "OUT"});
    EXPECT_EQ(result.standardOutput, kBanner);
    EXPECT_EQ(result.standardError, "\n\tCannot open input file: " + input + "\n");
    EXPECT_EQ(result.status, 252);
    EXPECT_EQ(files(), (Files{{"OUT", "keep me"}, {"adir", "<dir>"}}));
  }
  // With the output name left to be derived, the failed run must not create missing.qlx either.
  const RunOutput derived = run({"missing.txt"});
  EXPECT_EQ(derived.status, 252);
  EXPECT_FALSE(fs::exists(path("missing.qlx")));
}

TEST_F(Program, AFailingSettingsPhaseLeavesAnExistingOutputAsItWas) {
  struct Case {
    const char* what;
    std::string settings;
    std::string error;
    int status;
  };
  const Case cases[] = {
      {"no delimiter definition", "no equals sign here\r\n", kNoDelimiter, 250},
      {"empty settings file", "", kNoDelimiter, 250},
      {"malformed line", "preamble\r\n=|\r\na|b|\r\nab|c|\r\n",
       "\n\tIncorrect .DAT file\n\tSee line 4 or delimiter definition\n", 255},
      {"blank last line", "=|\r\na|b|\r\n\r\n", "\n\tIncorrect .DAT file\n\tSee line 3 or delimiter definition\n",
       255},
  };
  put("IN.TXT", "abc");
  put("IN.qlx", "earlier output");
  for (const Case& c : cases) {
    put("quillix0.dat", c.settings);
    const RunOutput result = run({"IN.TXT"});
    EXPECT_EQ(result.standardOutput, kBanner) << c.what;
    EXPECT_EQ(result.standardError, c.error) << c.what;
    EXPECT_EQ(result.status, c.status) << c.what;
    // The whole listing is compared, so a leftover temporary file would fail the test as surely as
    // a changed output.
    EXPECT_EQ(files(), (Files{{"IN.TXT", "abc"}, {"IN.qlx", "earlier output"}, {"quillix0.dat", c.settings}}))
        << c.what;
  }
}

TEST_F(Program, ASettingsFileThatFailsToReadEndsTheRun) {
  put("IN.TXT", "abc");
  put("IN.qlx", "earlier output");
  // The process's own memory file opens without trouble, but reading it from offset 0 fails
  // because nothing is mapped there. This separates a failed read, which ends the run with 251,
  // from a failed open, which moves the lookup on to the program's directory.
  fs::create_symlink("/proc/self/mem", path("quillix0.dat"));
  const RunOutput result = run({"IN.TXT"});
  EXPECT_EQ(result.standardOutput, kBanner);
  EXPECT_EQ(result.standardError, "\n\tCannot read .DAT file <quillix0.dat>\n");
  EXPECT_EQ(result.status, 251);
  EXPECT_EQ(readFile(path("IN.qlx")), "earlier output");
}

TEST_F(Program, AnOutputThatCannotBeCreatedGives249) {
  put("quillix0.dat", "=|");
  put("IN.TXT", "abc");
  fs::create_directory(path("adir"));
  // One name is taken by a directory and the other has no parent directory. The listing below
  // shows that no parent is created on the way.
  for (const std::string output : {"adir", "no/such/dir/OUT"}) {
    const RunOutput result = run({"IN.TXT", output});
    EXPECT_EQ(result.standardOutput, kBanner);
    EXPECT_EQ(result.standardError, "\n\tCannot open output file: " + output + "\n");
    EXPECT_EQ(result.status, 249);
    EXPECT_EQ(files(), (Files{{"IN.TXT", "abc"}, {"adir", "<dir>"}, {"quillix0.dat", "=|"}}));
  }
}

TEST_F(Program, AFailingWriteIsReportedAndLeavesNoIncompleteOutput) {
  put("quillix0.dat", "=|\na|aa|\n");
  put("IN.TXT", std::string(20000, 'a'));
  {
    // /dev/full can be opened, but each write to it fails as if the disk were full.
    const RunOutput result = run({"IN.TXT", "/dev/full", "/0"});
    EXPECT_EQ(result.standardOutput, kBanner);
    EXPECT_EQ(result.standardError, "\n\tCannot write output file: /dev/full\n");
    EXPECT_EQ(result.status, 249);
  }
  {
    testing_support::RunOptions options;
    // The 20000 input bytes expand to 40000, far past this limit. The kernel also sends SIGXFSZ,
    // which by default would kill the run and give 128 plus the signal's number, so 249 shows that
    // the program copes with it.
    options.fileSizeLimit = 1024;
    const RunOutput result = run({"IN.TXT", "OUT.TXT"}, options);
    EXPECT_EQ(result.standardOutput, kBanner);
    EXPECT_EQ(result.standardError, "\n\tCannot write output file: OUT.TXT\n");
    EXPECT_EQ(result.status, 249);
    EXPECT_FALSE(fs::exists(path("OUT.TXT")));
  }
}

// A pipe whose reader has gone refuses the write. That is a failed write like
// any other, reported, not the end of the run by a signal; the pipe, not being
// a regular file, stays. Both the host's whole-file copy and the
// transcoder's own writes.
TEST_F(Program, AWriteToAPipeThatNobodyReadsIsReported) {
  if (windowsProgram()) GTEST_SKIP() << "a named pipe in the file system is a POSIX host's";
  // One MiB is much more than a pipe holds by default, so the program is still writing when the
  // reader leaves after ten bytes at most.
  put("IN.TXT", std::string(std::size_t{1} << 20, 'a'));
  const std::string pipe = path("PIPE").string();
  ASSERT_EQ(::mkfifo(pipe.c_str(), 0600), 0);
  for (const std::string settings : {"=|", "=|\na|aa|\n"}) {
    put("quillix0.dat", settings);
    // Reads a little, then leaves, as `head -c 10` would.
    std::thread reader([&pipe] {
      const int end = ::open(pipe.c_str(), O_RDONLY);
      if (end < 0) return;
      char some[10];
      if (::read(end, some, sizeof some) < 0) ADD_FAILURE() << "the test's reader could not read";
      ::close(end);
    });
    const RunOutput result = run({"IN.TXT", "PIPE"});
    // Should the program never have opened the pipe, the reader still waits.
    const int release = ::open(pipe.c_str(), O_WRONLY | O_NONBLOCK);
    if (release >= 0) ::close(release);
    reader.join();
    EXPECT_EQ(result.standardOutput, kBanner) << settings;
    EXPECT_EQ(result.standardError, "\n\tCannot write output file: PIPE\n") << settings;
    EXPECT_EQ(result.status, 249) << settings;
  }
  EXPECT_TRUE(fs::is_fifo(pipe));
  EXPECT_EQ(readFile(path("IN.TXT")), std::string(std::size_t{1} << 20, 'a'));
}

TEST_F(Program, AFailingReadOfTheInputIsReported) {
  put("quillix0.dat", "=|");
  // The open succeeds and the first read fails, so the status is 252 as for an input that cannot
  // be opened, but the text differs and no OUT.BIN remains.
  const RunOutput result = run({"/proc/self/mem", "OUT.BIN"});
  EXPECT_EQ(result.standardOutput, kBanner);
  EXPECT_EQ(result.standardError, "\n\tCannot read input file: /proc/self/mem\n");
  EXPECT_EQ(result.status, 252);
  EXPECT_EQ(files(), (Files{{"quillix0.dat", "=|"}}));
}

TEST_F(Program, TextsAppearInTheOrderTheyAreIssued) {
  put("IN.TXT", "abc");
  testing_support::RunOptions merged;
  // Both streams then share one open file and its position, so the capture keeps the order of the
  // writes. A banner held back until after the notice on standard error would show up second.
  merged.mergeStreams = true;
  // The settings file is nowhere: the program's own directory is the build's.
  const RunOutput missing = run({"IN.TXT", "/9"}, merged);
  EXPECT_EQ(missing.standardOutput, kBanner + notice('9') + kNotFound);
  EXPECT_EQ(missing.status, 251);
  put("quillix0.dat", "=|");
  const RunOutput success = run({"IN.TXT"}, merged);
  EXPECT_EQ(success.standardOutput, kBanner + kSuccess);
}

TEST_F(Program, LongNamesAreNotCut) {
  put("quillix0.dat", "=|\nq|Q|\n");
  // With its extension the name has 204 characters, within the usual limit of 255 for one file
  // name.
  const std::string name(200, 'n');
  put(name + ".txt", "qq");
  const RunOutput result = run({name + ".txt"});
  EXPECT_EQ(result.status, 0);
  EXPECT_EQ(readFile(path(name + ".qlx")), "QQ");
}

// The settings file is looked for in the working directory, then beside the
// program: here a copy of it in a directory of its own.
class Lookup : public CopiedProgram {
 protected:
  // The base class has already created the working directory when this runs. In the tests below
  // the tables turn x into a word for the place they lie in, so the output tells which file was
  // used.
  Lookup() { writeFile(work() / "IN.TXT", "x"); }
  std::string output() const { return readFile(work() / "IN.qlx"); }
};

TEST_F(Lookup, TheWorkingDirectoryComesFirst) {
  writeFile(work() / "quillix0.dat", "=|\nx|work|\n");
  writeFile(bin() / "quillix0.dat", "=|\nx|bin|\n");
  const RunOutput result = run({"IN.TXT"});
  EXPECT_EQ(result.standardOutput, kBanner + kSuccess);
  EXPECT_EQ(result.standardError, "");
  EXPECT_EQ(output(), "work");
}

TEST_F(Lookup, BesideTheProgramAfterTheNotice) {
  writeFile(bin() / "quillix4.dat", "=|\nx|bin|\n");
  const RunOutput result = run({"IN.TXT", "/4"});
  EXPECT_EQ(result.standardOutput, kBanner + kSuccess);
  // The notice is issued on standard error even though the run goes on to succeed.
  EXPECT_EQ(result.standardError, notice('4'));
  EXPECT_EQ(result.status, 0);
  EXPECT_EQ(output(), "bin");
}

TEST_F(Lookup, InNeitherPlace) {
  writeFile(work() / "IN.qlx", "earlier");
  writeFile(work() / "quillix1.dat", "=|");  // another digit's file
  const RunOutput result = run({"IN.TXT"});
  EXPECT_EQ(result.standardOutput, kBanner);
  EXPECT_EQ(result.standardError, notice('0') + kNotFound);
  EXPECT_EQ(result.status, 251);
  EXPECT_EQ(output(), "earlier");
}

TEST_F(Lookup, UpperCaseNamesAreFoundInBothPlaces) {
  writeFile(work() / "QUILLIX2.DAT", "=|\nx|WORK|\n");
  writeFile(bin() / "QUILLIX3.DAT", "=|\nx|BIN|\n");
  RunOutput result = run({"IN.TXT", "/2"});
  // An upper-case name in the working directory is found before the search moves on, hence no
  // notice.
  EXPECT_EQ(result.standardError, "");
  EXPECT_EQ(output(), "WORK");
  result = run({"IN.TXT", "/3"});
  EXPECT_EQ(result.standardError, notice('3'));
  EXPECT_EQ(output(), "BIN");
  // The lower-case spelling comes first in each place.
  writeFile(bin() / "quillix3.dat", "=|\nx|bin|\n");
  // Both spellings now lie beside the program. IN.qlx held "BIN" from the previous run, so "bin"
  // proves both a new output and the choice of the lower-case file.
  run({"IN.TXT", "/3"});
  EXPECT_EQ(output(), "bin");
}

TEST_F(Lookup, ADirectoryOfThatNameIsAFailedAttempt) {
  // Unlike a settings file that opens and then fails to read, a directory does not end the run:
  // the search continues beside the program, after the notice.
  fs::create_directory(work() / "quillix0.dat");
  writeFile(bin() / "quillix0.dat", "=|\nx|bin|\n");
  const RunOutput result = run({"IN.TXT"});
  EXPECT_EQ(result.standardError, notice('0'));
  EXPECT_EQ(result.status, 0);
  EXPECT_EQ(output(), "bin");
}

}  // namespace
