#include "substitution/transcoder.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <string>
#include <utility>

#include "platform/data/block_budget.h"
#include "tests/memory_io.h"
#include "tests/table_support.h"
#include "tests/test_support.h"

namespace {

using substitution::SubstitutionTable;
using testing_support::MemorySink;
using testing_support::MemorySource;
using testing_support::setEntry;
using testing_support::transcodeStream;

// Expects the run to succeed, so it serves only tests in which neither stream fails.
std::string transcode(const std::string& input, const SubstitutionTable& table) {
  MemorySource source(input);
  MemorySink sink;
  EXPECT_TRUE(transcodeStream(source, sink, table).ok());
  return sink.bytes;
}

// A table that deletes some bytes and expands others to every length up to
// 20: 'a' to nothing, 'b' to one byte, ... 'u' and the letters after it to 20.
SubstitutionTable mixedTable() {
  SubstitutionTable table;
  setEntry(table, 0, "");
  setEntry(table, 26, "<EOF>");
  setEntry(table, 255, std::string(20, 'X'));
  setEntry(table, '\r', "");
  setEntry(table, '\n', "\r\n");
  // The length is the distance from 'a', capped at 20: 'c' gives 2, 'u' gives 20, and 'z', at
  // distance 25, gives 20 as well.
  for (int b = 'a'; b <= 'z'; ++b)
    setEntry(table, static_cast<unsigned char>(b),
             std::string(std::min<std::size_t>(static_cast<std::size_t>(b - 'a'), 20), 'y'));
  return table;
}

TEST(Transcoder, IdentityCopiesEveryByteValueUnchanged) {
  const SubstitutionTable identity;
  const std::string input = testing_support::allByteValues() + "\r\n\x1a\xff" + std::string(3, '\0');
  EXPECT_EQ(transcode(input, identity), input);
}

TEST(Transcoder, EntriesOfZeroToTwentyBytes) {
  const SubstitutionTable table = mixedTable();
  // The length is given because the text holds a zero byte, at which a plain C string would end.
  const std::string input = std::string("a\0b\r\nz\x1a\xff", 8);
  const std::string expected =
      std::string("") + "" + "y" + "" + "\r\n" + std::string(20, 'y') + "<EOF>" + std::string(20, 'X');
  EXPECT_EQ(transcode(input, table), expected);
  EXPECT_EQ(transcode("", table), "");
  EXPECT_EQ(transcode(std::string(1000, '\xff'), table).size(), 20000u) << "each byte grows by 19";
}

// The transcoder with each set of kernels this CPU runs forced, as a
// machine without the faster ones would choose; the choice made at start
// is put back after each.
class TranscoderKernels : public ::testing::TestWithParam<const char*> {
 protected:
  void SetUp() override { ASSERT_TRUE(substitution::useKernelSet(GetParam())); }
  void TearDown() override { EXPECT_TRUE(substitution::useKernelSet(held_)); }

 private:
  std::string held_{substitution::kernelSetInUse()};
};

// A table of each kind that the kernels tell apart, and inputs around the
// transcoder's block size, handed over in pieces of one byte, of an odd size
// and of more than a block.
TEST_P(TranscoderKernels, MatchesThePerByteDefinitionAcrossBlockBoundaries) {
  for (const substitution::TableKind kind :
       {substitution::TableKind::oneToOne, substitution::TableKind::atMostOne, substitution::TableKind::general})
    ASSERT_STREQ(substitution::chooseKernel(kind).name, GetParam());
  SubstitutionTable swap;
  for (int b = 128; b < 256; ++b)
    setEntry(swap, static_cast<unsigned char>(b), std::string(1, static_cast<char>(383 - b)));
  SubstitutionTable deleteCr;
  setEntry(deleteCr, '\r', "");
  SubstitutionTable crLf;
  setEntry(crLf, '\n', "\r\n");
  // Bytes 0 to 127 kept, the upper half to entries of 2 and 3 bytes, as
  // CP866 to UTF-8: the AVX2 general kernel's own way.
  SubstitutionTable upperToTwoAndThree;
  for (int b = 128; b < 256; ++b)
    setEntry(upperToTwoAndThree, static_cast<unsigned char>(b),
             b % 3 == 0 ? std::string{'\xe2', static_cast<char>(b), '\x80'}
                        : std::string{'\xd0', static_cast<char>(b)});
  const std::pair<const char*, SubstitutionTable> tables[] = {{"identity", SubstitutionTable()},
                                                              {"swap", swap},
                                                              {"delete CR", deleteCr},
                                                              {"LF to CR LF", crLf},
                                                              {"upper half to 2 and 3", upperToTwoAndThree},
                                                              {"mixed", mixedTable()}};
  std::mt19937 random(12345);
  for (const auto& [name, table] : tables) {
    const std::size_t block = substitution::Transcoder(table).plan().inputBlock;
    for (const std::size_t length :
         {std::size_t{0}, std::size_t{1}, std::size_t{17}, block - 1, block, block + 1, 3 * block + 5}) {
      std::string input(length, '\0');
      for (char& c : input) c = static_cast<char>(random() % 16 == 0 ? '\r' : random());
      const std::string expected = testing_support::perByteOutput(input, table);
      for (const std::size_t piece : {std::size_t{1}, std::size_t{4093}, std::size_t{1} << 22}) {
        if (piece == 1 && length > 100000) continue;
        MemorySource source(input, piece);
        MemorySink sink;
        ASSERT_TRUE(transcodeStream(source, sink, table).ok());
        EXPECT_EQ(sink.bytes, expected) << name << ", length " << length << ", piece " << piece;
      }
    }
  }
}

INSTANTIATE_TEST_SUITE_P(EveryKernelSet, TranscoderKernels,
                         ::testing::ValuesIn(substitution::availableKernelSets().begin(),
                                             substitution::availableKernelSets().end()),
                         [](const ::testing::TestParamInfo<const char*>& set) { return std::string(set.param); });

TEST(Transcoder, BlocksDoNotGrowWithLongEntries) {
  SubstitutionTable longest;
  setEntry(longest, 'x', std::string(20, 'y'));
  // With entries of 20 bytes, the output of one input block may take at most four times the plain
  // input block.
  EXPECT_LE(substitution::Transcoder(longest).plan().inputBlock * 20,
            substitution::Transcoder(SubstitutionTable()).plan().inputBlock * 4);
}

// Block sizes chosen for tests and fuzzing go through the same rules as the
// host's: a smaller input block for long entries, output blocks in
// proportion, and the output still each byte's entry across every edge.
TEST(Transcoder, PlansChosenBlockSizesByTheHostsRules) {
  const testing_support::ChosenBlockSizes chosen;
  SubstitutionTable crLf;
  setEntry(crLf, '\n', "\r\n");
  SubstitutionTable deleteCr;
  setEntry(deleteCr, '\r', "");
  struct PlanCase {
    const char* what = "";
    SubstitutionTable table;
    platform::BlockPlan plan;
  };
  const PlanCase cases[] = {
      {"identity", SubstitutionTable(), {256, 0, 0, true}},
      {"delete CR, in place", deleteCr, {256, 0, 0, false}},
      {"LF to CR LF", crLf, {256, std::size_t{256} * 2 + substitution::kOutputSlack, 2, false}},
      {"entries of up to 20 bytes",
       mixedTable(),
       {50, std::size_t{50} * 20 + substitution::kOutputSlack, 20, false}},
  };
  std::string input;
  for (int i = 0; i < 5000; ++i) input += static_cast<char>(i * 7 % 256);
  for (const PlanCase& c : cases) {
    const platform::BlockPlan plan = substitution::Transcoder(c.table).plan();
    EXPECT_EQ(plan.inputBlock, c.plan.inputBlock) << c.what;
    EXPECT_EQ(plan.outputBlock, c.plan.outputBlock) << c.what;
    EXPECT_EQ(plan.outputPerInputByte, c.plan.outputPerInputByte) << c.what;
    EXPECT_EQ(plan.copies, c.plan.copies) << c.what;
    EXPECT_EQ(transcode(input, c.table), testing_support::perByteOutput(input, c.table)) << c.what;
  }
}

TEST(Transcoder, ReportsAFailingReadAndAFailingWrite) {
  const SubstitutionTable identity;
  // Longer than the 100000 given to the source and the 150000 given to the sink below. The
  // identity table has no kernel, so Transcoder::run takes the copying path in both cases.
  const std::string input(200000, 'q');
  {
    MemorySource source(input, 4096, 100000);
    MemorySink sink;
    const platform::Status status = transcodeStream(source, sink, identity);
    EXPECT_EQ(status.kind(), platform::ErrorKind::readFailed);
  }
  {
    MemorySource source(input);
    MemorySink sink(150000);
    const platform::Status status = transcodeStream(source, sink, identity);
    EXPECT_EQ(status.kind(), platform::ErrorKind::writeFailed);
  }
}

}  // namespace
