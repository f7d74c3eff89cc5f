/*
 * Runs the settings reader over files held in memory. One table of files, with their expected
 * outcomes, line numbers and entries, is read in three piece sizes, once with a watcher attached,
 * and for ok files the lookup of each byte is compared. A recording watcher turns the reader's
 * calls into text, so their order and offsets are checked as one string. Two more tests start from
 * a table already changed and from a source that fails at each possible point.
 */
#include "settings/settings_reader.h"

#include <gtest/gtest.h>

#include <map>
#include <string>

#include "tests/memory_io.h"

namespace {

using settings::SettingsOutcome;
using substitution::SubstitutionTable;
using testing_support::MemorySource;

using Entries = std::map<unsigned char, std::string>;

// The line number is compared only for badLine and the entries only for ok, so 0 or an empty map
// elsewhere is a filler. In an ok row an empty map claims that all 256 bytes kept their identity.
struct Case {
  const char* what;
  std::string file;
  SettingsOutcome outcome;
  std::uint64_t lineNumber;  // for badLine
  Entries entries;           // for ok: every byte not listed keeps its identity
};

// The explicit size keeps a zero byte inside a literal, where the pointer alone would stop at it.
// It must be recounted when the literal changes.
std::string bytes(const char* text, std::size_t size) { return std::string(text, size); }
// Five bytes more than a replacement holds and free of '|': the cut falls after T and leaves
// "UVWXY" to be skipped. It must stand above kCases, whose initialisers read it.
const std::string kTwentyFive = "ABCDEFGHIJKLMNOPQRSTUVWXY";

std::string manyEntryLines(int count) {
  std::string lines;
  for (int i = 0; i < count; ++i) lines += "a|b|\n";
  return lines;
}

const Case kCases[] = {
    {"only the definition", "=|", SettingsOutcome::ok, 0, {}},
    {"file ends right after the first '='", "=", SettingsOutcome::ok, 0, {}},
    {"definition line with its line end only", "=|\r\n", SettingsOutcome::ok, 0, {}},
    {"empty file", "", SettingsOutcome::noDelimiterDefinition, 0, {}},
    {"no '=' anywhere", "a|b|\r\nc|d|\r\n", SettingsOutcome::noDelimiterDefinition, 0, {}},
    {"plain entry with comments",
     "=| the delimiter\r\na|xyz|  comment\r\n",
     SettingsOutcome::ok,
     0,
     {{'a', "xyz"}}},
    {"last line without a line end", "=|\r\na|xyz|", SettingsOutcome::ok, 0, {{'a', "xyz"}}},
    {"preamble lines are counted", "first\r\nsecond\r\n=|\r\nab|c|\r\n", SettingsOutcome::badLine, 4, {}},
    {"malformed line 5", "one\r\ntwo\r\n=|\r\na|b|\r\nab|c|\r\n", SettingsOutcome::badLine, 5, {}},
    {"first '=' inside a comment", "; use x=y\r\naybcy comment\r\n", SettingsOutcome::ok, 0, {{'a', "bc"}}},
    {"later '=' is an ordinary byte", "=|\r\n=|eq|\r\n", SettingsOutcome::ok, 0, {{'=', "eq"}}},
    {"blank as the delimiter", "=  no white space is skipped\r\na b \r\n", SettingsOutcome::ok, 0, {{'a', "b"}}},
    {"tab as the delimiter", "=\t\r\na\tb\t\r\n", SettingsOutcome::ok, 0, {{'a', "b"}}},
    {"LF as the delimiter: the next line is the definition's rest",
     "=\nskipped a|q|\na\nxyz\nb\n\n",
     SettingsOutcome::ok,
     0,
     {{'a', "xyz"}, {'b', ""}}},
    {"LF as the delimiter, then a malformed line", "=\nskipped\na\nxyz\nbc\n", SettingsOutcome::badLine, 3, {}},
    {"delimiter of 128 or above",
     "=\xb6\r\na\xb6\xe9\xe8\xb6\r\n\xb6\xb6|\xb6\r\n",
     SettingsOutcome::ok,
     0,
     {{'a', "\xe9\xe8"}, {0xb6, "|"}}},
    {"a later line for a byte wins", "=|\r\na|b|\r\na|c|\r\n", SettingsOutcome::ok, 0, {{'a', "c"}}},
    {"the delimiter as a source", "=|\r\n||x|\r\n", SettingsOutcome::ok, 0, {{'|', "x"}}},
    {"empty replacement deletes", "=|\r\na||\r\n", SettingsOutcome::ok, 0, {{'a', ""}}},
    {"25 bytes without a delimiter keep 20",
     "=|\r\na|" + kTwentyFive + "\r\nb|z|\r\n",
     SettingsOutcome::ok,
     0,
     {{'a', kTwentyFive.substr(0, 20)}, {'b', "z"}}},
    {"more than twenty before the delimiter cut to twenty",
     "=|\r\na|" + std::string(20, 'q') + "rest|\r\nb|z|\r\n",
     SettingsOutcome::ok,
     0,
     {{'a', std::string(20, 'q')}, {'b', "z"}}},
    {"19 bytes then CR LF take the CR",
     "=|\r\na|" + kTwentyFive.substr(0, 19) + "\r\nb|z|\r\n",
     SettingsOutcome::ok,
     0,
     {{'a', kTwentyFive.substr(0, 19) + "\r"}, {'b', "z"}}},
    {"missing closing delimiter swallows the next line",
     "=|\r\na|xy\r\nb|z|\r\n",
     SettingsOutcome::ok,
     0,
     {{'a', "xy\r\nb"}}},
    {"a swallowed line end lowers later line numbers",
     "=|\r\na|xy\r\nb|z|\r\nbad\r\n",
     SettingsOutcome::badLine,
     3,
     {}},
    {"blank last line, CR LF", "=|\r\na|b|\r\n\r\n", SettingsOutcome::badLine, 3, {}},
    {"blank last line, bare LF", "=|\na|b|\n\n", SettingsOutcome::badLine, 3, {}},
    {"empty line among CR LF entry lines", "=|\r\n\r\na|b|\r\n", SettingsOutcome::badLine, 2, {}},
    {"bare LF: empty line then the delimiter gives LF an entry",
     "=|\n\n|q|\na|b|\n",
     SettingsOutcome::ok,
     0,
     {{'\n', "q"}, {'a', "b"}}},
    {"bare LF: empty line then another line", "=|\n\nx|q|\n", SettingsOutcome::badLine, 2, {}},
    {"bare LF: CR as a source", "=|\n\r|x|\n", SettingsOutcome::ok, 0, {{'\r', "x"}}},
    {"byte 26 after the last LF", "=|\r\na|b|\r\n\x1a", SettingsOutcome::badLine, 3, {}},
    {"file ends after an opening delimiter", "=|\r\na|", SettingsOutcome::ok, 0, {{'a', ""}}},
    {"file ends inside a replacement", "=|\r\na|xy", SettingsOutcome::ok, 0, {{'a', "xy"}}},
    {"source as the file's last byte", "=|\r\na|b|\r\na", SettingsOutcome::badLine, 3, {}},
    {"zero byte cuts a replacement", bytes("=|\r\na|x\0y|\r\n", 12), SettingsOutcome::ok, 0, {{'a', "x"}}},
    {"zero byte as a source", bytes("=|\r\n\0|nul|\r\n", 12), SettingsOutcome::ok, 0, {{'\0', "nul"}}},
    {"line numbers past 32767", "=|\n" + manyEntryLines(40000) + "bad\n", SettingsOutcome::badLine, 40002, {}},
};

// Writes down what the watcher is told, one line each; runs of skipped
// bytes in one line.
class Recorder {
 public:
  std::string said;

  void lineEndCounted() { say("line end"); }
  void definitionFound(std::uint64_t offset, int delimiter) {
    say("definition @" + std::to_string(offset) + " delimiter " + std::to_string(delimiter));
  }
  // The first byte of a run writes an empty pair of quotes and a line feed; each byte then goes in
  // before those last two characters, so 'U' and 'V' give "skipped 'UV'". That holds only while
  // the run is the last line of `said`.
  void skipped(unsigned char byte) {
    if (!skipping_) said += "skipped ''\n";
    skipping_ = true;
    said.insert(said.size() - 2, 1, static_cast<char>(byte));
  }
  // `opening` must be compared as an int: kEndOfFile is -1, and narrowed to a byte it would look
  // like 255, which a file can hold.
  void entryBegun(std::uint64_t offset, unsigned char source, int opening) {
    say("entry @" + std::to_string(offset) + " '" + std::string(1, static_cast<char>(source)) + "' " +
        (opening == settings::kEndOfFile ? "end" : "'" + std::string(1, static_cast<char>(opening)) + "'"));
  }
  void replacementTaken(const unsigned char* bytes, std::size_t count) {
    say("took '" + std::string(reinterpret_cast<const char*>(bytes), count) + "'");
  }

 private:
  // Ends any run of skipped bytes, so that the next one starts a line of its own.
  void say(const std::string& line) {
    said += line + "\n";
    skipping_ = false;
  }
  bool skipping_ = false;
};

// Whole transcripts are compared, so a missing, extra or misplaced call fails too. In the first
// file 'c' stands at offset 18, after the swallowed line end, and the empty line makes LF the
// source at 23, with 'q' in the delimiter's place.
TEST(SettingsReader, TellsTheWatcherWhatItRead) {
  struct Told {
    const char* what;
    std::string file;
    SettingsOutcome outcome;
    std::string said;
  };
  // Delimiters appear as numbers: 124 is '|' and -1 is kEndOfFile.
  const Told cases[] = {
      {"a swallowed line", "x\n=|\r\na|xy\r\nb|z|\r\nc|d|\n\nq", SettingsOutcome::badLine,
       "line end\ndefinition @2 delimiter 124\nskipped '\r'\nline end\n"
       "entry @6 'a' '|'\ntook 'xy\r\nb'\nskipped '|z|\r'\nline end\n"
       "entry @18 'c' '|'\ntook 'd'\nskipped '|'\nline end\n"
       "entry @23 '\n' 'q'\n"},
      {"cut at 20, and a zero byte", "=|\na|" + kTwentyFive + "\nb|" + bytes("x\0y|", 4), SettingsOutcome::ok,
       "definition @0 delimiter 124\nline end\nentry @3 'a' '|'\ntook '" + kTwentyFive.substr(0, 20) +
           "'\nskipped 'UVWXY'\nline end\nentry @31 'b' '|'\ntook '" + std::string("x\0y", 3) +
           "'\nskipped '|'\n"},
      {"the file ends inside a replacement", "=|\na|xy", SettingsOutcome::ok,
       "definition @0 delimiter 124\nline end\nentry @3 'a' '|'\ntook 'xy'\n"},
      {"the file ends after a source byte", "=|\na", SettingsOutcome::badLine,
       "definition @0 delimiter 124\nline end\nentry @3 'a' end\n"},
      {"the file ends after the first '='", "ab\n=", SettingsOutcome::ok,
       "line end\ndefinition @3 delimiter -1\n"},
      {"no definition", "ab\n", SettingsOutcome::noDelimiterDefinition, "line end\n"},
  };
  for (const Told& c : cases) {
    SubstitutionTable table;
    // Pieces of three bytes make the offsets run across several refills.
    MemorySource source(c.file, 3);
    Recorder recorder;
    EXPECT_EQ(settings::readSettings(source, table, recorder).outcome, c.outcome) << c.what;
    EXPECT_EQ(recorder.said, c.said) << c.what;
  }
}

TEST(SettingsReader, ReadsEveryCase) {
  for (const Case& c : kCases) {
    // Pieces of one byte make every read refill the buffer.
    for (const std::size_t piece : {std::size_t{1}, std::size_t{7}, std::size_t{65536}}) {
      SubstitutionTable table;
      MemorySource source(c.file, piece);
      // A watcher changes nothing of what is read.
      Recorder recorder;
      const settings::SettingsResult result =
          piece == 7 ? settings::readSettings(source, table, recorder) : settings::loadSettings(source, table);
      ASSERT_EQ(result.outcome, c.outcome) << c.what;
      if (c.outcome == SettingsOutcome::badLine) {
        EXPECT_EQ(result.lineNumber, c.lineNumber) << c.what;
      }
      // After a failure the table may be half-filled or not yet reset, so its contents say
      // nothing.
      if (c.outcome != SettingsOutcome::ok) continue;
      // An int, since an unsigned char would wrap from 255 to 0 and the loop would never end.
      for (int b = 0; b < 256; ++b) {
        const auto byte = static_cast<unsigned char>(b);
        const auto listed = c.entries.find(byte);
        // A byte without an entry must come back as itself; one that is deleted, as by "a||", is
        // listed with an empty string instead.
        const std::string expected =
            listed != c.entries.end() ? listed->second : std::string(1, static_cast<char>(b));
        const substitution::Entry& entry = table.lookup(byte);
        EXPECT_EQ(std::string(entry.bytes()), expected) << c.what << ": byte " << b;
      }
    }
  }
}

TEST(SettingsReader, ResetsTheTableBeforeTheFirstEntryLine) {
  SubstitutionTable table;
  const unsigned char x = 'x';
  // The file has no line for 'a', so only the reset can turn it back into itself.
  table.set('a', &x, 1);
  MemorySource source("=|\r\nb|c|\r\n");
  ASSERT_EQ(settings::loadSettings(source, table).outcome, SettingsOutcome::ok);
  EXPECT_EQ(table.lookup('a').text[0], 'a');
  EXPECT_EQ(table.lookup('b').text[0], 'c');
}

// The file ends in "b|", where a plain end would give ok and an empty replacement for 'b'. The
// last round hands over all 24 bytes and fails on the read after them, so only the error tells the
// two apart.
TEST(SettingsReader, AReadErrorIsNeverTakenForTheEnd) {
  const std::string file = "preamble\r\n=|\r\na|xyz|\r\nb|";
  // Failing anywhere: in the preamble, right after '=', in an entry, inside a
  // replacement, and where the file would otherwise have ended.
  for (std::size_t failAfter = 0; failAfter <= file.size(); ++failAfter) {
    SubstitutionTable table;
    MemorySource source(file, 4096, failAfter);
    const settings::SettingsResult result = settings::loadSettings(source, table);
    EXPECT_EQ(result.outcome, SettingsOutcome::readFailed) << "failing after " << failAfter << " bytes";
  }
}

}  // namespace
