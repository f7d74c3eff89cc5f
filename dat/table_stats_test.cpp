/*
 * Checks StatsCounter against files counted by hand and against the size of the output that
 * perByteOutput gives. statsInPieces cuts one file into blocks of a chosen size, so the same
 * expected numbers also test what the counter carries from block to block.
 */
#include "dat/table_stats.h"

#include <gtest/gtest.h>

#include <random>
#include <string>

#include "tests/table_support.h"

namespace {

using dat::FileStats;
using dat::StatsCounter;
using dat::TableFacts;

// The span only points into `text`, which must live as long as the span is used.
std::span<const unsigned char> bytesOf(const std::string& text) {
  return {reinterpret_cast<const unsigned char*>(text.data()), text.size()};
}

FileStats statsInPieces(const TableFacts& facts, const std::string& file, std::size_t piece) {
  StatsCounter counter(facts);
  for (std::size_t at = 0; at < file.size(); at += piece) {
    // The temporary string from substr lasts until add() returns, which is long enough as the
    // counter keeps no pointer into a block. An empty file makes no call at all.
    counter.add(bytesOf(file.substr(at, piece)));
  }
  return counter.finish();
}

void setEntry(TableFacts& facts, unsigned char byte, const std::string& replacement, std::uint64_t line) {
  testing_support::setEntry(facts.table, byte, replacement);
  // Set along with the table, since the counter goes by this flag: without it 0x80 mapped to
  // itself would be listed as unmentioned.
  facts.mentioned[byte] = true;
  facts.line[byte] = line;
}

TEST(TableStats, PlacesOfUnmentionedBytesWhateverTheBlocks) {
  TableFacts facts;
  setEntry(facts, 0x1a, "", 4);      // mentioned: never listed
  setEntry(facts, 0x80, "\x80", 5);  // mentioned as itself: not listed either
  // Offsets:    0123 4 5 67 8 9...
  const std::string file = std::string("ab\r\ncd\x01\n\x1a\x80xy\x01\x02\rz\r", 17);
  // Pieces of 1 and 3 part the CR at offset 2 from its LF at offset 3; 4096 takes the file in one
  // block.
  for (const std::size_t piece : {1u, 2u, 3u, 5u, 7u, 4096u}) {
    const FileStats stats = statsInPieces(facts, file, piece);
    ASSERT_EQ(stats.unmentioned.size(), 2u) << "pieces of " << piece;
    EXPECT_EQ(stats.unmentioned[0].byte, 0x01);
    EXPECT_EQ(stats.unmentioned[0].count, 2u);
    // 0x01 stands at offsets 6 and 12 and only the first is placed. Its line starts at offset 4,
    // hence column 3.
    EXPECT_EQ(stats.unmentioned[0].offset, 6u);
    EXPECT_EQ(stats.unmentioned[0].line, 2u);
    EXPECT_EQ(stats.unmentioned[0].column, 3u);
    EXPECT_EQ(stats.unmentioned[1].byte, 0x02);
    EXPECT_EQ(stats.unmentioned[1].count, 1u);
    EXPECT_EQ(stats.unmentioned[1].offset, 13u);
    EXPECT_EQ(stats.unmentioned[1].line, 3u);
    EXPECT_EQ(stats.unmentioned[1].column, 6u);
    EXPECT_EQ(stats.crlf, 1u);
    EXPECT_EQ(stats.lf, 1u);
    // The CRs at offsets 14 and 16 have no LF after them.
    EXPECT_EQ(stats.cr, 2u);
    EXPECT_EQ(stats.deleted, 1u);
    EXPECT_EQ(stats.bytesOut, file.size() - 1);
    EXPECT_TRUE(stats.wouldChange());
  }
}

TEST(TableStats, LineEndsSplitBetweenBlocks) {
  const TableFacts facts;
  const struct {
    std::string file;
    std::uint64_t crlf, lf, cr;
  } cases[] = {
      {"", 0, 0, 0},         {"\r\n", 1, 0, 0},         {"\n\r", 0, 1, 1},
      {"\r\r\n\n", 1, 1, 1}, {"a\r\nb\nc\rd", 1, 1, 1}, {"\r", 0, 0, 1},
  };
  for (const auto& c : cases) {
    // Pieces of 2 also split a pair in "\r\r\n\n" and in "a\r\nb\nc\rd".
    for (const std::size_t piece : {1u, 2u, 64u}) {
      const FileStats stats = statsInPieces(facts, c.file, piece);
      EXPECT_EQ(stats.crlf, c.crlf) << c.file.size() << " bytes in pieces of " << piece;
      EXPECT_EQ(stats.lf, c.lf);
      EXPECT_EQ(stats.cr, c.cr);
      EXPECT_FALSE(stats.wouldChange());
    }
  }
}

// The counts of random tables over random files agree with what the
// transcoder writes.
TEST(TableStats, OutputSizeMatchesTheTranscoder) {
  std::mt19937 random(20261222);
  for (int round = 0; round < 50; ++round) {
    TableFacts facts;
    const int entries = static_cast<int>(random() % 40);
    for (int e = 0; e < entries; ++e) {
      // Lengths 0 to 4 bring in deletions, single bytes and expansions.
      std::string replacement(random() % 5, '\0');
      for (char& c : replacement) c = static_cast<char>(1 + random() % 255);
      setEntry(facts, static_cast<unsigned char>(random()), replacement, 2);
    }
    // Round 0 tests the empty file.
    std::string file(round == 0 ? 0 : random() % 300000, '\0');
    for (char& c : file) c = static_cast<char>(random());
    const FileStats stats = statsInPieces(facts, file, 65536);
    const std::string out = testing_support::perByteOutput(file, facts.table);
    EXPECT_EQ(stats.bytesIn, file.size());
    EXPECT_EQ(stats.bytesOut, out.size()) << "round " << round;
    // Each byte read falls under exactly one kind, so the four counts add up to the input.
    EXPECT_EQ(stats.unchanged + stats.changed + stats.deleted + stats.expanded, stats.bytesIn);
    EXPECT_EQ(stats.wouldChange(), out != file) << "round " << round;
  }
}

}  // namespace
