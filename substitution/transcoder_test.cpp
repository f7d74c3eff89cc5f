#include "substitution/transcoder.h"

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <utility>

#include "tests/memory_io.h"
#include "tests/test_support.h"

namespace {

using substitution::SubstitutionTable;
using testing_support::MemorySink;
using testing_support::MemorySource;

void set(SubstitutionTable& table, unsigned char source, const std::string& bytes) {
  table.set(source, reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size());
}

// The output as the per-byte definition gives it.
std::string expectedOutput(const std::string& input, const SubstitutionTable& table) {
  std::string out;
  for (const char c : input) {
    const substitution::Entry& entry = table.lookup(static_cast<unsigned char>(c));
    out.append(reinterpret_cast<const char*>(entry.text.data()), entry.length);
  }
  return out;
}

std::string transcode(const std::string& input, const SubstitutionTable& table) {
  MemorySource source(input);
  MemorySink sink;
  EXPECT_TRUE(substitution::transcodeFile(source, sink, table).ok());
  return sink.bytes;
}

// A table that deletes some bytes and expands others to every length up to
// 20; the longer letters are cut to 20.
SubstitutionTable mixedTable() {
  SubstitutionTable table;
  set(table, 0, "");
  set(table, 26, "<EOF>");
  set(table, 255, std::string(20, 'X'));
  set(table, '\r', "");
  set(table, '\n', "\r\n");
  for (int b = 'a'; b <= 'z'; ++b)
    set(table, static_cast<unsigned char>(b), std::string(static_cast<std::size_t>(b - 'a'), 'y'));
  return table;
}

TEST(Transcoder, IdentityCopiesEveryByteValueUnchanged) {
  const SubstitutionTable identity;
  const std::string input = testing_support::allByteValues() + "\r\n\x1a\xff" + std::string(3, '\0');
  EXPECT_EQ(transcode(input, identity), input);
}

TEST(Transcoder, EntriesOfZeroToTwentyBytes) {
  const SubstitutionTable table = mixedTable();
  const std::string input = std::string("a\0b\r\nz\x1a\xff", 8);
  const std::string expected =
      std::string("") + "" + "y" + "" + "\r\n" + std::string(20, 'y') + "<EOF>" + std::string(20, 'X');
  EXPECT_EQ(transcode(input, table), expected);
  EXPECT_EQ(transcode("", table), "");
  EXPECT_EQ(transcode(std::string(1000, '\xff'), table).size(), 20000u) << "each byte grows by 19";
}

// A table of each kind that the transcoder tells apart, and inputs around
// its own block size, handed over in pieces of one byte, of an odd size and
// of more than a block.
TEST(Transcoder, MatchesThePerByteDefinitionAcrossBlockBoundaries) {
  SubstitutionTable swap;
  for (int b = 128; b < 256; ++b)
    set(swap, static_cast<unsigned char>(b), std::string(1, static_cast<char>(383 - b)));
  SubstitutionTable deleteCr;
  set(deleteCr, '\r', "");
  SubstitutionTable crLf;
  set(crLf, '\n', "\r\n");
  const std::pair<const char*, SubstitutionTable> tables[] = {{"identity", SubstitutionTable()},
                                                              {"swap", swap},
                                                              {"delete CR", deleteCr},
                                                              {"LF to CR LF", crLf},
                                                              {"mixed", mixedTable()}};
  std::mt19937 random(12345);
  for (const auto& [name, table] : tables) {
    const std::size_t block = substitution::inputBlockSize(table);
    for (const std::size_t length :
         {std::size_t{0}, std::size_t{1}, std::size_t{17}, block - 1, block, block + 1, 3 * block + 5}) {
      std::string input(length, '\0');
      for (char& c : input) c = static_cast<char>(random() % 16 == 0 ? '\r' : random());
      const std::string expected = expectedOutput(input, table);
      for (const std::size_t piece : {std::size_t{1}, std::size_t{4093}, std::size_t{1} << 22}) {
        if (piece == 1 && length > 100000) continue;
        MemorySource source(input, piece);
        MemorySink sink;
        ASSERT_TRUE(substitution::transcodeFile(source, sink, table).ok());
        EXPECT_EQ(sink.bytes, expected) << name << ", length " << length << ", piece " << piece;
      }
    }
  }
}

TEST(Transcoder, BlocksDoNotGrowWithLongEntries) {
  SubstitutionTable longest;
  set(longest, 'x', std::string(20, 'y'));
  EXPECT_LE(substitution::inputBlockSize(longest) * 20, substitution::inputBlockSize(SubstitutionTable()) * 4);
}

TEST(Transcoder, ReportsAFailingReadAndAFailingWrite) {
  const SubstitutionTable identity;
  const std::string input(200000, 'q');
  {
    MemorySource source(input, 4096, 100000);
    MemorySink sink;
    const platform::Status status = substitution::transcodeFile(source, sink, identity);
    EXPECT_EQ(status.kind(), platform::ErrorKind::readFailed);
  }
  {
    MemorySource source(input);
    MemorySink sink(150000);
    const platform::Status status = substitution::transcodeFile(source, sink, identity);
    EXPECT_EQ(status.kind(), platform::ErrorKind::writeFailed);
  }
}

}  // namespace
