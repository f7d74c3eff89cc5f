// The way back: quillix-dat filter --undo reads what filter wrote through a
// table and gives back the bytes it came from; a table whose output cannot
// be read back unambiguously is refused before a byte is read, with the
// bytes at fault named; input that the table cannot have written stops the
// run at its place, or with --substitute becomes one chosen byte, counted.
// check --undo tells which tables can be undone.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <random>
#include <string>
#include <vector>

#include "settings/settings_reader.h"
#include "substitution/inverse_table.h"
#include "tests/dat/dat_fixture.h"
#include "tests/memory_io.h"

namespace {

namespace fs = std::filesystem;
using testing_support::randomBytes;
using testing_support::RunOptions;
using testing_support::RunOutput;

class DatUndo : public testing_support::Dat {
 protected:
  // `command` run by /bin/sh in the working directory, with $DAT the
  // program quillix-dat.
  RunOutput shell(const std::string& command) {
    RunOptions options;
    options.program = "/bin/sh";
    return run({"-c", "DAT='" + std::string(QUILLIX_DAT_PROGRAM) + "'; " + command}, options);
  }
};

fs::path examples() { return fs::path(QUILLIX_SOURCE_DIR) / "examples"; }

substitution::SubstitutionTable loadTable(const fs::path& file) {
  substitution::SubstitutionTable table;
  testing_support::MemorySource source(testing_support::readFile(file));
  EXPECT_EQ(settings::loadSettings(source, table).outcome, settings::SettingsOutcome::ok) << file;
  return table;
}

std::string withoutDeleted(const std::string& bytes, const substitution::UndoCheck& check) {
  std::string kept;
  for (const char c : bytes) {
    if (!check.deleted.test(static_cast<unsigned char>(c))) kept += c;
  }
  return kept;
}

// Across the edges of the undo's blocks: a string may straddle two.
constexpr std::size_t kSizes[] = {0, 1, 2, 4095, 1048575, 1048577, 3145733};

// For every example table that can be undone: filter, then filter --undo,
// gives back the random input, without the bytes the table deletes. The
// others are refused with the new status.
TEST_F(DatUndo, GivesBackWhatFilterWroteThroughEveryExampleTableThatCanBeUndone) {
  std::mt19937 random(3131);
  std::vector<std::string> undone;
  for (const fs::directory_entry& entry : fs::directory_iterator(examples())) {
    if (entry.path().extension() != ".dat") continue;
    const std::string name = entry.path().filename().string();
    fs::copy_file(entry.path(), path(name), fs::copy_options::overwrite_existing);
    const substitution::UndoCheck check = substitution::checkUndo(loadTable(entry.path()));
    if (!check.undoable()) {
      put("in.bin", "abc");
      const RunOutput output = shell("\"$DAT\" filter --undo --table " + name + " <in.bin");
      EXPECT_EQ(output.status, 7) << name;
      EXPECT_EQ(output.standardOutput, "") << name;
      EXPECT_EQ(output.standardError.rfind("quillix-dat filter: " + name + " cannot be undone: ", 0), 0u)
          << output.standardError;
      continue;
    }
    undone.push_back(name);
    for (const std::size_t size : kSizes) {
      const std::string what = name + ", " + std::to_string(size) + " bytes";
      const std::string input = randomBytes(random, size);
      put("in.bin", input);
      std::string command = "\"$DAT\" filter --table " + name;
      command += " <in.bin >forward.bin && \"$DAT\" filter --undo --table " + name;
      command += " <forward.bin >back.bin";
      const RunOutput output = shell(command);
      EXPECT_EQ(output.status, 0) << what << ": " << output.standardError;
      // Said once, whatever the size.
      if (check.deleted.any()) {
        EXPECT_EQ(std::count(output.standardError.begin(), output.standardError.end(), '\n'), 1) << what;
        const std::string said = " deleted by this table and not restored\n";
        EXPECT_TRUE(output.standardError.ends_with(said)) << what << ": " << output.standardError;
      } else {
        EXPECT_EQ(output.standardError, "") << what;
      }
      const std::string back = testing_support::readFile(path("back.bin"));
      EXPECT_EQ(back.size(), withoutDeleted(input, check).size()) << what;
      EXPECT_TRUE(back == withoutDeleted(input, check)) << what;
    }
  }
  // The tables of code pages to UTF-8, with their DOS variants, and the
  // tables that only delete (not the one to another code page, which makes
  // two bytes one).
  EXPECT_EQ(undone.size(), 9u) << ::testing::PrintToString(undone);
  EXPECT_NE(std::find(undone.begin(), undone.end(), "cp437-to-utf8.dat"), undone.end());
}

// A table that deletes: the undo gives back every other byte, says once
// which bytes do not come back, and passes a deleted byte met in its input
// as itself (the table cannot have written it).
TEST_F(DatUndo, ATableThatDeletesGivesBackAllButTheDeletedBytesAndSaysWhichOnce) {
  put("swap.dat", "=|\na|b|\nb|a|\n\r||\n\x1a||\n");
  put("dos.dat", "=|\n\r||\n");
  std::mt19937 random(3132);
  const std::string input = randomBytes(random, std::size_t{3} * 1024 * 1024 + 7);
  put("in.bin", input);
  std::string kept;
  for (const char c : input) {
    if (c != '\r' && c != '\x1a') kept += c;
  }
  const RunOutput output = shell(
      "\"$DAT\" filter --table swap.dat <in.bin >forward.bin && \"$DAT\" filter --undo --table swap.dat "
      "<forward.bin >back.bin");
  EXPECT_EQ(output.status, 0);
  EXPECT_EQ(output.standardError, "quillix-dat filter: 0D, 1A are deleted by this table and not restored\n");
  EXPECT_TRUE(testing_support::readFile(path("back.bin")) == kept);

  const struct {
    std::string table;
    std::string input;
    std::string out;
    std::string err;
  } cases[] = {
      {"swap.dat", "ab\r\n\x1a", "ba\r\n\x1a",
       "quillix-dat filter: 0D, 1A are deleted by this table and not restored\n"},
      {"dos.dat", "line\r\n", "line\r\n", "quillix-dat filter: 0D is deleted by this table and not restored\n"},
  };
  for (const auto& c : cases) {
    put("in.bin", c.input);
    const RunOutput passed = shell("\"$DAT\" filter --undo --table " + c.table + " <in.bin");
    EXPECT_EQ(passed.status, 0) << c.table;
    EXPECT_EQ(passed.standardOutput, c.out) << c.table;
    EXPECT_EQ(passed.standardError, c.err) << c.table;
  }
}

// A table whose output cannot be read back is refused before a byte of the
// input is read (the shell's next command reads it all), naming the bytes
// and strings at fault; check --undo says the same on standard output.
TEST_F(DatUndo, AnAmbiguousTableIsRefusedBeforeTheInputIsReadWithTheBytesNamed) {
  fs::copy_file(examples() / "tab-to-spaces.dat", path("tab-to-spaces.dat"));
  fs::copy_file(examples() / "control-to-caret.dat", path("control-to-caret.dat"));
  const struct {
    const char* what;
    std::string table;  // the file's bytes, or empty for the example of `name`
    std::string name;
    std::string why;
  } cases[] = {
      {"two bytes, one string", "=|\nA|b|\nB|b|\nb|A|\n", "same.dat", "0x41 and 0x42 both become \"b\""},
      {"a byte made the string of a byte left as it is", "=|\nC|D|\n", "left.dat",
       "0x43 and 0x44 both become \"D\""},
      {"a string that begins another", "=|\na|q|\nb|qq|\nq|a|\n", "prefix.dat",
       R"("q" (0x61) begins "qq" (0x62))"},
      {"a byte left as it is that begins a string", "", "tab-to-spaces.dat", R"(" " (0x20) begins "    " (0x09))"},
      {"a byte of UTF-8 left as it is", "=|\n\x80|\xc3\x87|\n", "utf8.dat",
       R"("\xC3" (0xC3) begins "\xC3\x87" (0x80))"},
      {"both kinds", "=|\nA|xy|\nB|xy|\n", "both.dat",
       R"(0x41 and 0x42 both become "xy"; "x" (0x78) begins "xy" (0x41))"},
      {"many: the first four and a count", "", "control-to-caret.dat",
       "\"^\" (0x5E) begins \"^@\" (0x00); \"^\" (0x5E) begins \"^A\" (0x01); \"^\" (0x5E) begins \"^B\" (0x02); "
       "\"^\" (0x5E) begins \"^C\" (0x03); and 27 more"},
  };
  put("in.txt", "some input\n");
  for (const auto& c : cases) {
    if (!c.table.empty()) put(c.name, c.table);
    const RunOutput output = shell("{ \"$DAT\" filter --undo --table " + c.name +
                                   " >out.bin; echo $? >status; cat >rest.bin; } <in.txt");
    const std::string refusal = c.name + " cannot be undone: " + c.why + "\n";
    EXPECT_EQ(output.standardError, "quillix-dat filter: " + refusal) << c.what;
    EXPECT_EQ(files()["status"], "7\n") << c.what;
    EXPECT_EQ(files()["out.bin"], "") << c.what;
    EXPECT_EQ(files()["rest.bin"], "some input\n") << c.what;

    const RunOutput checked = dat({"check", "--undo", c.name});
    EXPECT_EQ(checked.status, 7) << c.what;
    EXPECT_EQ(checked.standardOutput, refusal) << c.what;
    EXPECT_EQ(checked.standardError, "") << c.what;
  }
}

// Input the table cannot have written: the undo stops at its first unit
// (one UTF-8 sequence, or its longest start, where every string of the
// table is UTF-8; else one byte), names its place as cmp counts it, and
// leaves what came before it written.
TEST_F(DatUndo, StopsAtInputTheTableCannotHaveWrittenAndNamesItsPlace) {
  fs::copy_file(examples() / "cp437-to-utf8.dat", path("cp437.dat"));
  // Strings that are no UTF-8: a unit is one byte.
  put("bytes.dat", "=|\na|\xff\xfe|\n\xff|a|\n\xfe|\xfe\xfe|\n");
  // Many blocks of text before the character the code page lacks.
  std::string lines;
  while (lines.size() < std::size_t{3} * 1024 * 1024) lines += "a line of text \xc3\xa4\n";
  const std::size_t lineCount = static_cast<std::size_t>(std::count(lines.begin(), lines.end(), '\n'));
  std::string undoneLines = lines;
  for (std::size_t at = undoneLines.find("\xc3\xa4"); at != std::string::npos;
       at = undoneLines.find("\xc3\xa4", at)) {
    undoneLines.replace(at, 2, "\x84");
  }
  const struct {
    const char* what;
    std::string table;
    std::string input;
    std::string out;
    std::string place;  // after "standard input: error: "
  } cases[] = {
      {"a character the code page lacks", "cp437.dat", "ab\ncd\xc3\xa4\n\xe2\x82\xac z", "ab\ncd\x84\n",
       "byte 9 (line 3): E2 82 AC"},
      {"a sequence cut by the end", "cp437.dat", "ab\xe2\x82", "ab", "byte 3 (line 1): E2 82"},
      {"a byte that starts no sequence", "cp437.dat", "\xff\x41", "", "byte 1 (line 1): FF"},
      {"far into the input", "cp437.dat", lines + "\xf0\x9f\x98\x80\n", undoneLines,
       "byte " + std::to_string(lines.size() + 1) + " (line " + std::to_string(lineCount + 1) + "): F0 9F 98 80"},
      {"one byte where the strings are no UTF-8", "bytes.dat", "\xff\xfe\x61\xfe\xfe\xfe\x62", "a\xff\xfe",
       "byte 6 (line 1): FE"},
      {"a string cut by the end, one byte", "bytes.dat", "\xff\xfe\xff", "a", "byte 3 (line 1): FF"},
  };
  for (const auto& c : cases) {
    put("in.bin", c.input);
    put("out.bin", "");
    const RunOutput output = shell("\"$DAT\" filter --undo --table " + c.table + " <in.bin >out.bin");
    EXPECT_EQ(output.status, 1) << c.what;
    EXPECT_EQ(output.standardError, "standard input: error: " + c.place + " has no byte in this table\n")
        << c.what;
    const std::string out = testing_support::readFile(path("out.bin"));
    EXPECT_EQ(out.size(), c.out.size()) << c.what;
    EXPECT_TRUE(out == c.out) << c.what;
  }
}

// --substitute HEX writes that byte for each unit the table cannot have
// written, goes on, and counts them on standard error (nothing where there
// is none); its value is one byte in two hex digits, and it needs --undo.
TEST_F(DatUndo, SubstituteWritesTheByteForEachUnitAndCountsThem) {
  fs::copy_file(examples() / "cp437-to-utf8.dat", path("cp437.dat"));
  put("bytes.dat", "=|\na|\xff\xfe|\n\xff|a|\n\xfe|\xfe\xfe|\n");
  const struct {
    std::vector<std::string> options;
    std::string table;
    std::string input;
    std::string out;
    std::string err;
  } cases[] = {
      {{"--substitute", "3F"},
       "cp437.dat",
       "a\xe2\x82\xac"
       "b\xe2\x82\xac\xc3\xa4\xe2\x82",
       "a?b?\x84?",
       "quillix-dat filter: 3 characters substituted by 0x3F\n"},
      {{"--substitute=3f"},
       "cp437.dat",
       "\xf0\x9f\x98\x80\n",
       "?\n",
       "quillix-dat filter: 1 character substituted by 0x3F\n"},
      {{"--substitute", "20"}, "cp437.dat", "\xc3\xa4 ok", "\x84 ok", ""},
      {{"--substitute", "3F"},
       "bytes.dat",
       "\xfe\xff\xfe\xff",
       "?a?",
       "quillix-dat filter: 2 bytes substituted by 0x3F\n"},
  };
  for (const auto& c : cases) {
    put("in.bin", c.input);
    std::string command = "\"$DAT\" filter --undo --table " + c.table;
    for (const std::string& option : c.options) command += " " + option;
    const RunOutput output = shell(command + " <in.bin");
    const std::string what = ::testing::PrintToString(c.options) + " " + c.table;
    EXPECT_EQ(output.status, 0) << what;
    EXPECT_EQ(output.standardOutput, c.out) << what;
    EXPECT_EQ(output.standardError, c.err) << what;
  }

  const std::string usage = "Usage: quillix-dat filter [/N | --table SETTINGS] (--help tells more)\n";
  const struct {
    std::vector<std::string> arguments;
    std::string err;
  } refused[] = {
      {{"--undo", "--substitute", "3"},
       "quillix-dat: --substitute takes a byte in two hex digits, as 3F, not 3\n"},
      {{"--undo", "--substitute", "3F3"},
       "quillix-dat: --substitute takes a byte in two hex digits, as 3F, not 3F3\n"},
      {{"--undo", "--substitute", "?"},
       "quillix-dat: --substitute takes a byte in two hex digits, as 3F, not ?\n"},
      {{"--undo", "--substitute="}, "quillix-dat: --substitute takes a byte in two hex digits, as 3F, not ''\n"},
      {{"--undo", "--substitute"}, "quillix-dat: --substitute needs a byte in two hex digits, as 3F\n"},
      {{"--substitute", "3F"},
       "quillix-dat: --substitute is for --undo: only the way back has input it cannot read\n"},
  };
  put("in.bin", "abc");
  for (const auto& c : refused) {
    std::vector<std::string> arguments = {"filter", "--table", "cp437.dat"};
    arguments.insert(arguments.end(), c.arguments.begin(), c.arguments.end());
    const RunOutput output = datFed("in.bin", arguments);
    const std::string what = ::testing::PrintToString(c.arguments);
    EXPECT_EQ(output.status, 64) << what;
    EXPECT_EQ(output.standardOutput, "") << what;
    EXPECT_EQ(output.standardError, c.err + usage) << what;
  }
}

// check --undo: whether each table can be undone, with the bytes it deletes;
// 7 where one cannot, which errors and unread files outrank.
TEST_F(DatUndo, CheckUndoTellsWhetherEachTableCanBeUndone) {
  for (const char* name : {"cp437-to-utf8.dat", "dos-to-unix.dat", "cp437-dos-to-utf8.dat", "tab-to-spaces.dat"}) {
    fs::copy_file(examples() / name, path(name));
  }
  put("warned.dat", "=|\na|b|\nb|a|\na|b|\n");
  put("refused.dat", "=|\na|b|\n\n");
  const std::string yes = "cp437-to-utf8.dat can be undone\n";
  const std::string no = "tab-to-spaces.dat cannot be undone: \" \" (0x20) begins \"    \" (0x09)\n";
  const struct {
    std::vector<std::string> files;
    int status;
    std::string out;
    std::string err;
  } cases[] = {
      {{"cp437-to-utf8.dat"}, 0, yes, ""},
      {{"dos-to-unix.dat", "cp437-dos-to-utf8.dat"},
       0,
       "dos-to-unix.dat can be undone (0D is deleted by this table and not restored)\n"
       "cp437-dos-to-utf8.dat can be undone (0D, 1A are deleted by this table and not restored)\n",
       ""},
      {{"tab-to-spaces.dat"}, 7, no, ""},
      {{"tab-to-spaces.dat", "cp437-to-utf8.dat"}, 7, no + yes, ""},
      {{"warned.dat"},
       1,
       "warned.dat:4: warning: 'a' (0x61) is given again: this entry replaces the one on line 2\n"
       "warned.dat can be undone\n",
       ""},
      {{"tab-to-spaces.dat", "refused.dat"},
       2,
       no + "refused.dat:3: error: blank line: every line after the definition is read as an entry\n",
       ""},
      {{"tab-to-spaces.dat", "missing.dat"}, 3, no, "quillix-dat: cannot open missing.dat: no such file\n"},
  };
  for (const auto& c : cases) {
    std::vector<std::string> arguments = {"check", "--undo"};
    arguments.insert(arguments.end(), c.files.begin(), c.files.end());
    const RunOutput output = dat(arguments);
    const std::string what = ::testing::PrintToString(c.files);
    EXPECT_EQ(output.status, c.status) << what;
    EXPECT_EQ(output.standardOutput, c.out) << what;
    EXPECT_EQ(output.standardError, c.err) << what;
  }
  // Without --undo, check says nothing of it.
  const RunOutput plain = dat({"check", "tab-to-spaces.dat"});
  EXPECT_EQ(plain.status, 0);
  EXPECT_EQ(plain.standardOutput, "");
}

}  // namespace
