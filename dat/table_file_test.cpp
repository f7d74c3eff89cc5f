#include "dat/table_file.h"

#include <gtest/gtest.h>

namespace {

// A table is given once: by the switch or by --table, and either once.
TEST(TableChoice, TheTableIsGivenOnce) {
  struct Case {
    std::optional<char> digit;
    std::size_t tables = 0;
    bool twice = false;
  };
  const Case cases[] = {
      {std::nullopt, 0, false}, {'1', 0, false}, {std::nullopt, 1, false}, {'1', 1, true}, {std::nullopt, 2, true},
  };
  for (const Case& c : cases) {
    dat::SubcommandLine line;
    line.digit = c.digit;
    for (std::size_t i = 0; i < c.tables; ++i) line.options.push_back({"--table", "t.dat"});
    line.options.push_back({"--json", ""});
    EXPECT_EQ(dat::tableGivenTwice(line), c.twice) << c.digit.value_or('-') << " and " << c.tables;
  }
}

}  // namespace
