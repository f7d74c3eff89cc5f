// quillix-dat convert --undo and stats --undo: a tree converted from CP437 to
// UTF-8 and back gives every file as it was; a file with a character the
// code page lacks fails with its place and leaves no output, or has the
// substitute byte written; the dry run foresees the run; and the tables and
// options that an undo refuses.
#include <gtest/gtest.h>

#include <filesystem>
#include <random>
#include <string>
#include <vector>

#include "tests/dat/dat_fixture.h"

namespace {

namespace fs = std::filesystem;
using testing_support::Dat;
using testing_support::Files;
using testing_support::randomBytes;
using testing_support::RunOutput;

constexpr std::size_t kBig = std::size_t{3} * 1024 * 1024;  // past the first block read

const char* const kEuro = "\xE2\x82\xAC";  // not in CP437

class DatConvertUndo : public Dat {
 protected:
  DatConvertUndo() {
    for (const char* table : {"cp437-to-utf8.dat", "cp437-dos-to-utf8.dat"}) {
      fs::copy_file(fs::path(QUILLIX_SOURCE_DIR) / "examples" / table, path(table));
    }
  }

  // A UTF-8 tree: text CP437 has every character of, and three files it
  // cannot take back: a euro sign on line 3, one past the first block of a
  // big file, and a character cut off at the end.
  void putUtf8Tree() {
    fs::remove_all(path("utf8"));
    fs::create_directories(path("utf8/sub"));
    put("utf8/letter.txt",
        "Gr\xC3\xBC\xC3\x9F"
        "e\n\xE2\x95\x94\xE2\x95\x90\xE2\x95\x97\n");
    put("utf8/sub/plain.txt", "plain\n");
    put("utf8/euro.txt", std::string("one\ntwo\nprice: 5") + kEuro + "\nand " + kEuro + "\n");
    put("utf8/sub/big euro.txt", std::string(kBig, 'a') + kEuro);
    put("utf8/cut.txt", "caf\xC3");
  }

  // Every name under the working directory but the settings files, with
  // what it holds.
  Files state() const {
    Files found = files();
    found.erase("cp437-to-utf8.dat");
    found.erase("cp437-dos-to-utf8.dat");
    return found;
  }
};

// Forward, then back: every byte of every file as it was, a small file, a
// big one that goes through the data path, an empty one; into a new tree and
// in place.
TEST_F(DatConvertUndo, ATreeConvertedAndUndoneIsAsItWas) {
  std::mt19937 random(3107);
  fs::create_directories(path("dos/sub"));
  std::string everyByte;
  for (int b = 0; b < 256; ++b) everyByte += static_cast<char>(b);
  put("dos/every byte.bin", everyByte);
  put("dos/letter.txt",
      "Gr\x81\xE1"
      "e\r\nDOS \xC9\xCD\xBB\r\n");
  put("dos/sub/random.bin", randomBytes(random, 70000));
  put("dos/sub/big.bin", randomBytes(random, kBig + 12345));
  put("dos/empty", "");
  const Files dos = testing_support::filesIn(path("dos"));

  RunOutput output = dat({"convert", "--table", "cp437-to-utf8.dat", "--into", "utf8", "dos"});
  ASSERT_EQ(output.status, 0) << output.standardError;
  output = dat({"convert", "--table", "cp437-to-utf8.dat", "--undo", "--into", "back", "utf8"});
  EXPECT_EQ(output.status, 0) << output.standardError;
  EXPECT_EQ(output.standardError, "");
  EXPECT_EQ(output.standardOutput, "5 files: 4 converted, 1 unchanged, 0 skipped, 0 failed\n");
  EXPECT_TRUE(testing_support::filesIn(path("back")) == dos) << "a file came back changed";

  output = dat({"convert", "--table", "cp437-to-utf8.dat", "--undo", "--in-place", "utf8"});
  EXPECT_EQ(output.status, 0) << output.standardError;
  EXPECT_EQ(output.standardOutput, "5 files: 4 converted, 1 unchanged, 0 skipped, 0 failed\n");
  EXPECT_TRUE(testing_support::filesIn(path("utf8")) == dos) << "a file came back changed";
  EXPECT_TRUE(temporaryFiles().empty());
}

// A character CP437 lacks: that file fails with its place and has no output
// (an output there already stays as it was; in place, the file), the others
// are converted.
TEST_F(DatConvertUndo, AFileTheInverseCannotReadFailsWithItsPlaceAndWritesNothing) {
  const std::string failures =
      "utf8/cut.txt: error: byte 4 (line 1): C3 has no byte in this table\n"
      "utf8/euro.txt: error: byte 17 (line 3): E2 82 AC has no byte in this table\n"
      "utf8/sub/big euro.txt: error: byte 3145729 (line 1): E2 82 AC has no byte in this table\n";
  putUtf8Tree();
  fs::create_directory(path("back"));
  put("back/euro.txt", "an earlier output");
  RunOutput output = dat({"convert", "--table", "cp437-to-utf8.dat", "--undo", "--into", "back", "utf8"});
  EXPECT_EQ(output.status, 1);
  EXPECT_EQ(output.standardError, failures);
  EXPECT_EQ(output.standardOutput, "5 files: 1 converted, 1 unchanged, 0 skipped, 3 failed\n");
  const Files expected = {{"euro.txt", "an earlier output"},
                          {"letter.txt",
                           "Gr\x81\xE1"
                           "e\n\xC9\xCD\xBB\n"},
                          {"sub", "<dir>"},
                          {"sub/plain.txt", "plain\n"}};
  EXPECT_EQ(testing_support::filesIn(path("back")), expected);

  putUtf8Tree();
  const Files before = testing_support::filesIn(path("utf8"));
  output = dat({"convert", "--table", "cp437-to-utf8.dat", "--undo", "--in-place", "utf8"});
  EXPECT_EQ(output.status, 1);
  EXPECT_EQ(output.standardError, failures);
  Files after = testing_support::filesIn(path("utf8"));
  EXPECT_EQ(after["letter.txt"], expected.at("letter.txt"));
  after["letter.txt"] = before.at("letter.txt");
  EXPECT_TRUE(after == before) << "a file that failed was written";
  EXPECT_TRUE(temporaryFiles().empty());
  EXPECT_TRUE(testing_support::filesIn(path("utf8/sub")).size() == 2);
}

// --substitute 3F: each character the table has no byte for becomes '?',
// counted for each file in the text report and in the JSON objects.
TEST_F(DatConvertUndo, SubstituteWritesTheByteAndCountsEachCharacter) {
  putUtf8Tree();
  RunOutput output =
      dat({"convert", "--table", "cp437-to-utf8.dat", "--undo", "--substitute", "3F", "--into", "back", "utf8"});
  EXPECT_EQ(output.status, 0) << output.standardError;
  EXPECT_EQ(output.standardError,
            "utf8/cut.txt: 1 character substituted by 0x3F\n"
            "utf8/euro.txt: 2 characters substituted by 0x3F\n"
            "utf8/sub/big euro.txt: 1 character substituted by 0x3F\n");
  EXPECT_EQ(output.standardOutput, "5 files: 4 converted, 1 unchanged, 0 skipped, 0 failed\n");
  EXPECT_EQ(testing_support::readFile(path("back/euro.txt")), "one\ntwo\nprice: 5?\nand ?\n");
  EXPECT_EQ(testing_support::readFile(path("back/cut.txt")), "caf?");
  EXPECT_TRUE(testing_support::readFile(path("back/sub/big euro.txt")) == std::string(kBig, 'a') + "?");

  output = dat({"convert", "--table", "cp437-to-utf8.dat", "--undo", "--substitute=3f", "--json", "--into", "back",
                "utf8/euro.txt", "utf8/sub/plain.txt"});
  EXPECT_EQ(output.status, 0) << output.standardError;
  EXPECT_EQ(output.standardOutput,
            R"({"file":"utf8/euro.txt","output":"back/utf8/euro.txt","result":"converted","bytes_in":28,)"
            R"("bytes_out":24,"substituted":2,"error":null})"
            "\n"
            R"({"file":"utf8/sub/plain.txt","output":"back/utf8/sub/plain.txt",)"
            R"("result":"unchanged","bytes_in":6,)"
            R"("bytes_out":6,"substituted":0,"error":null})"
            "\n"
            R"({"total":2,"converted":1,"unchanged":1,"skipped":0,"failed":0,"substituted":2})"
            "\n");
}

// The dry run reads every file through the undo: its report, its status and
// its standard error are the run's, and it writes nothing.
TEST_F(DatConvertUndo, TheDryRunForeseesTheUndo) {
  const std::vector<std::vector<std::string>> cases = {
      {"--json", "--into", "back", "utf8"},
      {"--into", "back", "utf8"},
      {"--json", "--in-place", "utf8"},
      {"--substitute", "3F", "--json", "--into", "back", "utf8"},
      {"--substitute", "3F", "--in-place", "utf8"},
  };
  for (const std::vector<std::string>& words : cases) {
    const std::string what = ::testing::PrintToString(words);
    putUtf8Tree();
    fs::remove_all(path("back"));
    std::vector<std::string> run = {"convert", "--table", "cp437-dos-to-utf8.dat", "--undo"};
    run.insert(run.end(), words.begin(), words.end());
    std::vector<std::string> dry = run;
    dry.insert(dry.begin() + 4, "--dry-run");
    const Files before = state();
    const RunOutput foreseen = dat(dry);
    EXPECT_EQ(state(), before) << what << ": the dry run wrote";
    const RunOutput done = dat(run);
    EXPECT_EQ(foreseen.standardOutput, done.standardOutput) << what;
    EXPECT_EQ(foreseen.standardError, done.standardError) << what;
    EXPECT_EQ(foreseen.status, done.status) << what;
    EXPECT_NE(state(), before) << what << ": the run wrote nothing";
    // The bytes this table deletes are said once, before the files.
    EXPECT_EQ(done.standardError.find("quillix-dat convert: 0D, 1A are deleted by this table and not restored\n"),
              0U)
        << what;
  }
}

// Refused before anything is read or written: a table whose way back is
// ambiguous (7), --undo with --skip-utf8 and --substitute without --undo or
// with a value that is no byte (64).
TEST_F(DatConvertUndo, RefusalsWriteNothing) {
  putUtf8Tree();
  put("two.dat", testing_support::settingsFile({{'a', "x"}, {'b', "x"}}));
  const std::string usage =
      "Usage: quillix-dat convert [/N | --table SETTINGS] (--into DIR | --in-place) [OPTION...] [--] PATH... "
      "(--help tells more)\n";
  struct Case {
    std::vector<std::string> words;
    int status;
    std::string err;
  };
  const Case cases[] = {
      {{"--table", "two.dat", "--undo", "--into", "back", "utf8"},
       7,
       "quillix-dat convert: two.dat cannot be undone: 0x61 and 0x62 both become \"x\"; 0x61 and 0x78 both become "
       "\"x\"\n"},
      {{"--table", "two.dat", "--undo", "--dry-run", "--in-place", "utf8"},
       7,
       "quillix-dat convert: two.dat cannot be undone: 0x61 and 0x62 both become \"x\"; 0x61 and 0x78 both become "
       "\"x\"\n"},
      {{"--table", "cp437-to-utf8.dat", "--undo", "--skip-utf8", "--into", "back", "utf8"},
       64,
       "quillix-dat: --undo and --skip-utf8 cannot be given together: the way back reads UTF-8, it does not skip "
       "it\n" +
           usage},
      {{"--table", "cp437-to-utf8.dat", "--substitute", "3F", "--into", "back", "utf8"},
       64,
       "quillix-dat: --substitute is for --undo: only the way back has input it cannot read\n" + usage},
      {{"--table", "cp437-to-utf8.dat", "--undo", "--substitute", "?", "--into", "back", "utf8"},
       64,
       "quillix-dat: --substitute takes a byte in two hex digits, as 3F, not ?\n" + usage},
  };
  const Files before = state();
  for (const Case& c : cases) {
    const std::string what = ::testing::PrintToString(c.words);
    std::vector<std::string> words = {"convert"};
    words.insert(words.end(), c.words.begin(), c.words.end());
    const RunOutput output = dat(words);
    EXPECT_EQ(output.status, c.status) << what;
    EXPECT_EQ(output.standardOutput, "") << what;
    EXPECT_EQ(output.standardError, c.err) << what;
    EXPECT_EQ(state(), before) << what;
  }
}

// stats --undo tells what a run with --undo writes: the bytes out, how each
// was read back, the output's line ends, the place the inverse cannot read;
// the bytes the table deletes once; the same table refusal as the run's.
TEST_F(DatConvertUndo, StatsForeseesTheUndo) {
  putUtf8Tree();
  RunOutput output = dat({"stats", "--table", "cp437-dos-to-utf8.dat", "--undo", "utf8/letter.txt",
                          "utf8/euro.txt", "utf8/sub/plain.txt"});
  EXPECT_EQ(output.status, 0) << output.standardError;
  EXPECT_EQ(output.standardError, "quillix-dat stats: 0D, 1A are deleted by this table and not restored\n");
  EXPECT_EQ(output.standardOutput,
            "utf8/letter.txt: 18 bytes in, 10 bytes out; 5 unchanged, 0 changed, 5 joined\n"
            "utf8/letter.txt: line ends: 0 CR LF, 2 LF, 0 CR\n"
            "utf8/letter.txt: a run would change it\n"
            "utf8/euro.txt: 28 bytes in, 16 bytes out; 16 unchanged, 0 changed, 0 joined\n"
            "utf8/euro.txt: line ends: 0 CR LF, 2 LF, 0 CR\n"
            "utf8/euro.txt: byte 17 (line 3): E2 82 AC has no byte in this table\n"
            "utf8/euro.txt: a run would fail on it\n"
            "utf8/sub/plain.txt: 6 bytes in, 6 bytes out; 6 unchanged, 0 changed, 0 joined\n"
            "utf8/sub/plain.txt: line ends: 0 CR LF, 1 LF, 0 CR\n"
            "utf8/sub/plain.txt: a run would not change it\n"
            "total: 3 files, 52 bytes in, 32 bytes out; a run would change 1, fail on 1\n");

  // Its bytes out are what the run writes, for a file of every character
  // CP437 has, a big one among them.
  std::mt19937 random(31);
  fs::create_directories(path("dos"));
  put("dos/small.bin", randomBytes(random, 5000));
  put("dos/big.bin", randomBytes(random, kBig));
  ASSERT_EQ(dat({"convert", "--table", "cp437-to-utf8.dat", "--into", "u", "dos"}).status, 0);
  for (const char* name : {"u/small.bin", "u/big.bin"}) {
    output = dat({"stats", "--table", "cp437-to-utf8.dat", "--undo", "--json", name});
    EXPECT_EQ(output.status, 0) << output.standardError;
    const std::string size = std::to_string(fs::file_size(path(std::string("dos/") + (name + 2))));
    EXPECT_NE(output.standardOutput.find("\"bytes_out\":" + size + ","), std::string::npos)
        << output.standardOutput;
    EXPECT_NE(output.standardOutput.find("\"unreadable\":null,\"would_change\":true"), std::string::npos);
  }

  put("two.dat", testing_support::settingsFile({{'a', "x"}, {'b', "x"}}));
  output = dat({"stats", "--table", "two.dat", "--undo", "utf8/letter.txt"});
  EXPECT_EQ(output.status, 7);
  EXPECT_EQ(output.standardOutput, "");
  EXPECT_EQ(
      output.standardError,
      "quillix-dat stats: two.dat cannot be undone: 0x61 and 0x62 both become \"x\"; 0x61 and 0x78 both become "
      "\"x\"\n");
  output = dat({"stats", "--table", "cp437-to-utf8.dat", "--undo", "--skip-utf8", "utf8/letter.txt"});
  EXPECT_EQ(output.status, 64);
}

}  // namespace
