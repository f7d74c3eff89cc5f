#include "substitution/undo_transcoder.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <random>
#include <string>
#include <vector>

#include "platform/data/block_budget.h"
#include "settings/settings_reader.h"
#include "tests/memory_io.h"
#include "tests/table_support.h"
#include "tests/test_support.h"

namespace {

using substitution::InverseTable;
using substitution::SubstitutionTable;
using substitution::UndoOptions;
using substitution::UndoTranscoder;
using testing_support::MemorySink;
using testing_support::MemorySource;
using testing_support::setEntry;

std::string repeat(const std::string& text, std::size_t times) {
  std::string all;
  for (std::size_t i = 0; i < times; ++i) all += text;
  return all;
}

const unsigned char* bytesOf(const std::string& text) {
  return reinterpret_cast<const unsigned char*>(text.data());
}

SubstitutionTable exampleTable(const std::string& name) {
  SubstitutionTable table;
  MemorySource file(testing_support::readFile(std::filesystem::path(QUILLIX_SOURCE_DIR) / "examples" / name));
  EXPECT_EQ(settings::loadSettings(file, table).outcome, settings::SettingsOutcome::ok) << name;
  return table;
}

struct Undone {
  std::string bytes;
  std::optional<substitution::Unreadable> unreadable;
  std::uint64_t substituted = 0;
};

// The undo of `input` fed in pieces of the sizes `pieces` gives, in turn
// (the last one again and again), into output blocks of just the room the
// transcoder asks.
Undone undoInPieces(UndoTranscoder& undo, const std::string& input, const std::vector<std::size_t>& pieces) {
  Undone result;
  std::vector<unsigned char> out;
  std::size_t at = 0;
  for (std::size_t p = 0; at < input.size(); ++p) {
    const std::size_t piece = std::min(pieces[std::min(p, pieces.size() - 1)], input.size() - at);
    out.assign(piece + UndoTranscoder::kFeedSlack, 0);
    const std::size_t written = undo.feed(bytesOf(input) + at, piece, out.data());
    result.bytes.append(reinterpret_cast<const char*>(out.data()), written);
    at += piece;
  }
  out.assign(UndoTranscoder::kFeedSlack, 0);
  const std::size_t written = undo.finish(out.data());
  result.bytes.append(reinterpret_cast<const char*>(out.data()), written);
  result.unreadable = undo.unreadable();
  result.substituted = undo.substituted();
  return result;
}

Undone undoInPieces(const InverseTable& inverse, const std::string& input, const std::vector<std::size_t>& pieces,
                    UndoOptions options = {}) {
  UndoTranscoder undo(inverse, options);
  return undoInPieces(undo, input, pieces);
}

std::string withoutDeleted(const std::string& input, const SubstitutionTable& table) {
  std::string kept;
  for (const char c : input) {
    if (table.lookup(static_cast<unsigned char>(c)).length > 0) kept += c;
  }
  return kept;
}

// Random pieces of 1 to 40 bytes, and of up to a few thousand.
std::vector<std::size_t> randomPieces(std::uint32_t seed) {
  std::mt19937 engine(seed);
  std::vector<std::size_t> pieces(64);
  for (std::size_t& piece : pieces) piece = 1 + engine() % (engine() % 2 == 0 ? 40 : 5000);
  return pieces;
}

// Each example that can be undone gives back what it was given, but for the
// bytes it deletes, in pieces of one byte, of random sizes and whole; the
// others are refused: caret notation and tabs to spaces (a caret and a
// space begin replacements), CP866 to KOI8-R (the eight bytes it leaves as
// they are are KOI8-R bytes of others too). Inputs are random bytes, and text-like runs of ASCII
// with a few other bytes.
TEST(UndoTranscoder, UndoesEveryExampleThatCanBeUndone) {
  const std::vector<std::string> undoable = {
      "cp1252-dos-to-utf8.dat", "cp1252-to-utf8.dat",    "cp437-dos-to-utf8.dat",
      "cp437-to-utf8.dat",      "cp850-dos-to-utf8.dat", "cp866-dos-to-utf8.dat",
      "cp866-to-utf8.dat",      "dos-to-unix.dat",       "quillix1.dat"};
  std::vector<std::string> found;
  std::mt19937 random(31);
  for (const auto& file :
       std::filesystem::directory_iterator(std::filesystem::path(QUILLIX_SOURCE_DIR) / "examples")) {
    if (file.path().extension() != ".dat") continue;
    const std::string name = file.path().filename().string();
    const SubstitutionTable table = exampleTable(name);
    const std::optional<InverseTable> inverse = InverseTable::build(table);
    if (!inverse) continue;
    found.push_back(name);
    for (int round = 0; round < 40; ++round) {
      std::string input(random() % 3000, '\0');
      const bool text = round % 2 == 1;
      for (char& c : input) {
        c = static_cast<char>(text && random() % 8 != 0 ? 32 + random() % 95 : random());
      }
      const std::string forward = testing_support::perByteOutput(input, table);
      const std::string expected = withoutDeleted(input, table);
      for (const std::vector<std::size_t>& pieces :
           {std::vector<std::size_t>{1}, randomPieces(static_cast<std::uint32_t>(random())),
            std::vector<std::size_t>{forward.size() + 1}}) {
        const Undone undone = undoInPieces(*inverse, forward, pieces);
        ASSERT_FALSE(undone.unreadable.has_value()) << name << ": byte " << undone.unreadable->byte;
        ASSERT_EQ(undone.bytes, expected) << name << ", round " << round << ", first piece " << pieces[0];
      }
    }
  }
  std::sort(found.begin(), found.end());
  EXPECT_EQ(found, undoable);
}

// A byte the table deletes cannot come from it: met in the input, it is
// read as itself, also where it could have begun a string.
TEST(UndoTranscoder, ReadsADeletedByteAsItself) {
  SubstitutionTable table = exampleTable("cp437-dos-to-utf8.dat");
  setEntry(table, '\n', "\r\n");
  const std::optional<InverseTable> inverse = InverseTable::build(table);
  ASSERT_TRUE(inverse.has_value());
  const std::pair<std::string, std::string> cases[] = {
      {"a\r\nb", "a\nb"},           {"a\rb", "a\rb"},   {"\r", "\r"}, {"\r\r\n", "\r\n"},
      {"\x1a\xc3\x87", "\x1a\x80"}, {"\r\n\r", "\n\r"},
  };
  for (const auto& [input, expected] : cases) {
    for (const std::size_t piece : {std::size_t{1}, std::size_t{100}}) {
      const Undone undone = undoInPieces(*inverse, input, {piece});
      EXPECT_FALSE(undone.unreadable.has_value()) << testing::PrintToString(input);
      EXPECT_EQ(undone.bytes, expected) << testing::PrintToString(input) << ", piece " << piece;
    }
  }
}

// A string is read whole wherever the pieces cut it; one that stops short is
// not read, and what follows its first byte is read again from there.
TEST(UndoTranscoder, ReadsTheLongestStringAcrossPieces) {
  SubstitutionTable table;
  const std::string longest = "A" + std::string(19, 'z');
  setEntry(table, 'A', longest);
  setEntry(table, 'B', "Bq");
  setEntry(table, 'q', "");
  const std::optional<InverseTable> inverse = InverseTable::build(table);
  ASSERT_TRUE(inverse.has_value());
  const std::string input = "x" + longest + "Bq" + longest + longest + "Bqy";
  for (std::size_t first = 1; first <= input.size(); ++first) {
    const Undone undone = undoInPieces(*inverse, input, {first, 1, 3, 7, 19, 20, 21});
    EXPECT_EQ(undone.bytes, "xABAABy") << "first piece " << first;
  }
  const Undone cut = undoInPieces(*inverse, "A" + std::string(18, 'z') + "y", {5}, {true, '?'});
  EXPECT_EQ(cut.bytes, "?" + std::string(18, 'z') + "y");
  EXPECT_EQ(cut.substituted, 1u);
}

struct PlaceCase {
  std::string input;
  std::uint64_t byte;
  std::uint64_t line;
  std::string unit;
  std::string before;  // the undo of the input before the unit
};

void expectPlaces(const InverseTable& inverse, const std::vector<PlaceCase>& cases) {
  for (const PlaceCase& c : cases) {
    for (const std::size_t piece : {std::size_t{1}, std::size_t{2}, std::size_t{3}, std::size_t{1000}}) {
      const Undone undone = undoInPieces(inverse, c.input, {piece});
      const std::string what = testing::PrintToString(c.input) + ", piece " + std::to_string(piece);
      ASSERT_TRUE(undone.unreadable.has_value()) << what;
      EXPECT_EQ(undone.unreadable->byte, c.byte) << what;
      EXPECT_EQ(undone.unreadable->line, c.line) << what;
      EXPECT_EQ(
          std::string(reinterpret_cast<const char*>(undone.unreadable->bytes.data()), undone.unreadable->length),
          c.unit)
          << what;
      EXPECT_EQ(undone.bytes, c.before) << what;
      EXPECT_EQ(undone.substituted, 0u) << what;
    }
  }
}

// Where every string is UTF-8 the unit is a sequence, or its maximal
// subpart; the place is its first byte's, counted from 1, and its line.
TEST(UndoTranscoder, TellsTheFirstUnitItCannotReadInUtf8) {
  const std::optional<InverseTable> inverse = InverseTable::build(exampleTable("cp437-to-utf8.dat"));
  ASSERT_TRUE(inverse.has_value());
  ASSERT_TRUE(inverse->utf8());
  expectPlaces(*inverse,
               {
                   {"\xE2\x82\xAC", 1, 1, "\xE2\x82\xAC", ""},
                   {"ab\ncd\n\xC3\x87\xE2\x82\xAC\xE2\x82\xAC", 9, 3, "\xE2\x82\xAC", "ab\ncd\n\x80"},
                   {"\n\n\n\n\xF0\x9F\x98\x80", 5, 5, "\xF0\x9F\x98\x80", "\n\n\n\n"},
                   {"box \xE2\x94", 5, 1, "\xE2\x94", "box "},  // cut by the end: the start of U+2500
                   {"\xC3", 1, 1, "\xC3", ""},
                   {"\xC3(", 1, 1, "\xC3", ""},
                   {"x\x80", 2, 1, "\x80", "x"},
                   {"x\xED\xA0\x80", 2, 1, "\xED", "x"},
                   {"\xC3\x87\n\xFF\n", 4, 2, "\xFF", "\x80\n"},
                   // Past the first few bytes, where runs of ASCII and of
                   // other strings are read many at a time.
                   {repeat("\xC3\x87", 10) + "\xE2\x82\xAC" + repeat("\xC3\x87", 20), 21, 1, "\xE2\x82\xAC",
                    std::string(10, '\x80')},
                   {repeat("a\xC3\x87", 10) + "\xC3" + repeat("a", 40), 31, 1, "\xC3", repeat("a\x80", 10)},
                   {repeat("line\n", 9) + "\xF0\x9F\x98\x80" + repeat("line\n", 9), 46, 10, "\xF0\x9F\x98\x80",
                    repeat("line\n", 9)},
               });
}

// Byte 0 mentioned: a NUL in the input starts no string, also where many
// places are read at once and the NUL's bytes would be a key of 0.
TEST(UndoTranscoder, ReadsNoStringWhereNoneStarts) {
  SubstitutionTable table = exampleTable("cp437-to-utf8.dat");
  setEntry(table, 0, "\xE2\x90\x80");
  const std::optional<InverseTable> inverse = InverseTable::build(table);
  ASSERT_TRUE(inverse.has_value());
  expectPlaces(*inverse, {
                             {repeat("\xC3\x87", 8) + std::string(8, '\0'), 17, 1, std::string(1, '\0'),
                              std::string(8, '\x80')},
                             {repeat("\xE2\x90\x80", 8) + "a" + std::string(9, '\0'), 26, 1, std::string(1, '\0'),
                              std::string(8, '\0') + "a"},
                         });
}

// Where a string is no UTF-8 the unit is one byte.
TEST(UndoTranscoder, TellsTheFirstByteItCannotReadOtherwise) {
  SubstitutionTable table;
  for (int b = 128; b < 256; ++b)
    setEntry(table, static_cast<unsigned char>(b), std::string(1, static_cast<char>(b ^ 1)) + "!");
  const std::optional<InverseTable> inverse = InverseTable::build(table);
  ASSERT_TRUE(inverse.has_value());
  ASSERT_FALSE(inverse->utf8());
  expectPlaces(*inverse, {
                             {"\x81!\x80!\n\xE2\x82\xAC", 6, 2, "\xE2", "\x80\x81\n"},
                             {"\x81", 1, 1, "\x81", ""},
                             {"a\x81?", 2, 1, "\x81", "a"},
                         });
}

TEST(UndoTranscoder, WritesTheSubstituteForEachUnitAndCountsThem) {
  const std::optional<InverseTable> inverse = InverseTable::build(exampleTable("cp437-to-utf8.dat"));
  ASSERT_TRUE(inverse.has_value());
  const struct {
    std::string input;
    std::string output;
    std::uint64_t count;
  } cases[] = {
      {"a\xE2\x82\xAC"
       "b",
       "a?b", 1},
      {"\xF0\x9F\x98\x80\xC3\x87", "?\x80", 1},
      {"\xC3(", "?(", 1},
      {"\xED\xA0\x80", "???", 3},  // no sequence starts: one byte each
      {"\xE2\x94\x80\xE2\x94", "\xC4?", 1},
      {"\xC3\x87\xC3", "\x80?", 1},
      {repeat("\xC3\x87\xE2\x82\xAC", 20) + repeat("x", 30), repeat("\x80?", 20) + repeat("x", 30), 20},
  };
  for (const auto& c : cases) {
    for (const std::size_t piece : {std::size_t{1}, std::size_t{1000}}) {
      const Undone undone = undoInPieces(*inverse, c.input, {piece}, {true, '?'});
      EXPECT_FALSE(undone.unreadable.has_value());
      EXPECT_EQ(undone.bytes, c.output) << testing::PrintToString(c.input) << ", piece " << piece;
      EXPECT_EQ(undone.substituted, c.count) << testing::PrintToString(c.input);
    }
  }
}

// Through a data path, with blocks of a few hundred bytes: the output holds
// the undo of every byte before the first that cannot be read, and each run
// starts afresh.
TEST(UndoTranscoder, RunsBetweenASourceAndASink) {
  const testing_support::ChosenBlockSizes chosen;
  const SubstitutionTable table = exampleTable("cp437-dos-to-utf8.dat");
  const std::optional<InverseTable> inverse = InverseTable::build(table);
  ASSERT_TRUE(inverse.has_value());
  std::mt19937 random(7);
  std::string input(5000, '\0');
  for (char& c : input) c = static_cast<char>(random());
  const std::string forward = testing_support::perByteOutput(input, table);
  const auto run = [&](UndoTranscoder& undo, const std::string& bytes, std::size_t piece) {
    platform::Result<platform::BlockBuffers> buffers = platform::BlockBuffers::reserve(UndoTranscoder::plan());
    EXPECT_TRUE(buffers.status.ok());
    MemorySource source(bytes, piece);
    MemorySink sink;
    platform::ByteBlockSource blocks(source, buffers.value.input());
    platform::ByteBlockSink out(sink, buffers.value.output());
    substitution::UndoOutcome outcome = undo.run(blocks, out);
    return std::make_pair(std::move(outcome), sink.bytes);
  };
  UndoTranscoder undo(*inverse);
  EXPECT_EQ(UndoTranscoder::plan().inputBlock, 256u);
  for (const std::size_t piece : {std::size_t{1}, std::size_t{255}, std::size_t{256}, std::size_t{1000}}) {
    const auto [whole, wholeBytes] = run(undo, forward, piece);
    EXPECT_TRUE(whole.status.ok());
    EXPECT_FALSE(whole.unreadable.has_value());
    EXPECT_EQ(wholeBytes, withoutDeleted(input, table)) << "piece " << piece;

    const std::string before = testing_support::perByteOutput(input.substr(0, 3000), table);
    const std::string bad = before + "\xE2\x82\xAC" + testing_support::perByteOutput(input.substr(3000), table);
    const auto [stopped, stoppedBytes] = run(undo, bad, piece);
    EXPECT_TRUE(stopped.status.ok());
    ASSERT_TRUE(stopped.unreadable.has_value());
    EXPECT_EQ(stopped.unreadable->byte, before.size() + 1);
    EXPECT_EQ(stopped.unreadable->line, 1 + std::count(before.begin(), before.end(), '\n'));
    EXPECT_EQ(stoppedBytes, withoutDeleted(input.substr(0, 3000), table));
  }
  UndoTranscoder substitute(*inverse, {true, 0x3F});
  const auto [outcome, bytes] = run(substitute, "\xE2\x82\xAC" + forward + "\xC3", 100);
  EXPECT_TRUE(outcome.status.ok());
  EXPECT_EQ(outcome.substituted, 2u);
  EXPECT_EQ(bytes, "?" + withoutDeleted(input, table) + "?");

  MemorySource failing(forward, 100, 1000);
  platform::Result<platform::BlockBuffers> buffers = platform::BlockBuffers::reserve(UndoTranscoder::plan());
  ASSERT_TRUE(buffers.status.ok());
  MemorySink sink;
  platform::ByteBlockSource blocks(failing, buffers.value.input());
  platform::ByteBlockSink out(sink, buffers.value.output());
  EXPECT_EQ(undo.run(blocks, out).status.kind(), platform::ErrorKind::readFailed);
}

}  // namespace
