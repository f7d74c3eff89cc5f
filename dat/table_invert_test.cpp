#include "dat/table_invert.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <numeric>
#include <random>
#include <string>

#include "dat/table_diff.h"
#include "tests/table_support.h"

namespace {

using dat::InversionProblem;
using Kind = InversionProblem::Kind;

void setEntry(dat::TableFacts& facts, unsigned char byte, const std::string& replacement) {
  testing_support::setEntry(facts.table, byte, replacement);
  facts.mentioned[byte] = true;
}

// Random shuffles of random sets of bytes, and random files through them.
TEST(TableInvert, TheInverseGivesEveryFileBack) {
  std::mt19937 random(1222);
  for (int round = 0; round < 40; ++round) {
    // No entry can make a zero byte, so no shuffle takes in byte 0.
    std::vector<unsigned char> bytes(255);
    std::iota(bytes.begin(), bytes.end(), 1);
    std::shuffle(bytes.begin(), bytes.end(), random);
    const unsigned char keptAsItIs = bytes[254];
    bytes.resize(random() % 200 + 2);
    std::vector<unsigned char> targets = bytes;
    std::shuffle(targets.begin(), targets.end(), random);
    dat::TableFacts facts;
    for (std::size_t i = 0; i < bytes.size(); ++i)
      setEntry(facts, bytes[i], std::string(1, static_cast<char>(targets[i])));
    // An entry that keeps its byte is mentioned but changes nothing.
    setEntry(facts, keptAsItIs, std::string(1, static_cast<char>(keptAsItIs)));

    const dat::Inversion inversion = dat::invertTable(facts.table);
    ASSERT_TRUE(inversion.problems.empty()) << "round " << round;
    std::string file(random() % 5000, '\0');
    for (char& c : file) c = static_cast<char>(random());
    EXPECT_EQ(testing_support::perByteOutput(testing_support::perByteOutput(file, facts.table), inversion.inverse),
              file)
        << "round " << round;
    // Inverting twice gives the first table back.
    EXPECT_TRUE(dat::differences(dat::invertTable(inversion.inverse).inverse, facts.table).empty());
  }
}

TEST(TableInvert, RefusalsNameEveryReason) {
  dat::TableFacts facts;
  setEntry(facts, 'a', "x");
  setEntry(facts, 'x', "a");
  setEntry(facts, 'b', "x");   // x is reached twice
  setEntry(facts, 'c', "q");   // q stays q
  setEntry(facts, 'd', "");    // deleted
  setEntry(facts, 'e', "ee");  // several bytes
  const dat::Inversion inversion = dat::invertTable(facts.table);
  ASSERT_EQ(inversion.problems.size(), 4u);
  EXPECT_EQ(inversion.problems[0].kind, Kind::sameTarget);
  EXPECT_EQ(inversion.problems[0].byte, 'b');
  EXPECT_EQ(inversion.problems[0].other, 'a');
  EXPECT_EQ(inversion.problems[0].target, 'x');
  EXPECT_EQ(inversion.problems[1].kind, Kind::targetUnchanged);
  EXPECT_EQ(inversion.problems[1].byte, 'c');
  EXPECT_EQ(inversion.problems[1].target, 'q');
  EXPECT_EQ(inversion.problems[2].kind, Kind::deletion);
  EXPECT_EQ(inversion.problems[2].byte, 'd');
  EXPECT_EQ(inversion.problems[3].kind, Kind::severalBytes);
  EXPECT_EQ(inversion.problems[3].byte, 'e');
}

TEST(TableDiff, OnlyTheBytesThatWriteDifferently) {
  dat::TableFacts first;
  dat::TableFacts second;
  setEntry(first, 'a', "b");
  setEntry(second, 'a', "b");
  setEntry(first, 'c', "c");  // mentioned, but the same as no entry
  setEntry(second, 'd', "dd");
  const auto found = dat::differences(first.table, second.table);
  ASSERT_EQ(found.size(), 1u);
  EXPECT_EQ(found[0].byte, 'd');
  EXPECT_EQ(found[0].first.length, 1u);
  EXPECT_EQ(found[0].second.length, 2u);
}

}  // namespace
