// quillix-dat diff: the bytes on which two tables differ.
#include <gtest/gtest.h>

#include <string>

#include "tests/dat/dat_fixture.h"

namespace {

using testing_support::Dat;
using testing_support::RunOutput;

// Runs diff on differing tables, on one table against itself and with an operand short, told apart
// by status: 1, 0 and 64.
TEST_F(Dat, DiffListsTheBytesOnWhichTwoTablesDiffer) {
  put("a.dat", "=|\na|b|\nc|c|\n\r||\n");
  put("b.dat", "; the same but for one entry\n=|\na|b|\n\r|\\r|\n");
  RunOutput output = dat({"diff", "a.dat", "b.dat"});
  EXPECT_EQ(output.status, 1);
  EXPECT_EQ(output.standardOutput, "a.dat:4: byte 0x0D (CR): deleted; b.dat:4: \"\\\\r\" (5C 72)\n");
  EXPECT_EQ(output.standardError, "");
  output = dat({"diff", "a.dat", "a.dat"});
  EXPECT_EQ(output.status, 0);
  EXPECT_EQ(output.standardOutput + output.standardError, "");
  output = dat({"diff", "a.dat"});
  EXPECT_EQ(output.status, 64);
}

}  // namespace
