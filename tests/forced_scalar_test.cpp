// Whole-program runs through every kind of table, with the kernels the
// program chooses and with the scalar ones forced: the output is the same,
// and is what the per-byte definition gives.
#include <stdlib.h>

#include <random>

#include "tests/program_fixture.h"

namespace {

using namespace testing_support;

// Expected outputs are computed here byte by byte from each table's definition, so a mistake that
// both kernel choices share would still show.
class ForcedScalar : public Program {
 protected:
  // The variable lives in the test process itself, so it is cleared here even when a test has
  // failed; otherwise later tests in this process would inherit it.
  void TearDown() override { ::unsetenv("QUILLIX_SCALAR"); }

  // The output of IN.BIN through `settings`, with QUILLIX_SCALAR as given
  // (nullptr: unset).
  std::string convert(const std::string& settings, const char* scalar) {
    put("quillix0.dat", settings);
    // Calls alternate between unset and "1", so nullptr must clear what the previous call set.
    if (scalar == nullptr) {
      ::unsetenv("QUILLIX_SCALAR");
    } else {
      ::setenv("QUILLIX_SCALAR", scalar, 1);
    }
    const RunOutput result = run({"IN.BIN", "OUT.BIN"});
    EXPECT_EQ(result.status, 0) << result.standardError;
    return readFile(path("OUT.BIN"));
  }
};

TEST_F(ForcedScalar, EveryKindOfTableGivesTheSameOutput) {
  struct Case {
    const char* name;
    std::string settings;
    std::string (*expected)(const std::string& input);
  };
  // 128 + 255 = 383, so 383 - b maps 128 to 255, 129 to 254 and back: each high byte has its
  // partner in the same range.
  std::string swap = "=|\n";
  for (int b = 128; b < 256; ++b)
    swap += std::string(1, static_cast<char>(b)) + "|" + std::string(1, static_cast<char>(383 - b)) + "|\n";
  const Case cases[] = {
      {"identity", "=|", [](const std::string& in) { return in; }},
      {"swap of 128 to 255", swap,
       [](const std::string& in) {
         std::string out = in;
         for (char& c : out) {
           if (static_cast<unsigned char>(c) >= 128) c = static_cast<char>(383 - static_cast<unsigned char>(c));
         }
         return out;
       }},
      {"delete CR", "=|\n\r||\n",
       [](const std::string& in) {
         std::string out;
         for (const char c : in) {
           if (c != '\r') out += c;
         }
         return out;
       }},
      {"expand", "=|\na|<alpha>|\n\n|\r\n|\nz|zzzzzzzzzzzzzzzzzzzz|\n",
       [](const std::string& in) {
         // The four bytes "a\r\nz" become 7 + 1 + 2 + 20 = 30; CR has no entry of its own and
         // passes through.
         std::string out;
         for (const char c : in) {
           if (c == 'a')
             out += "<alpha>";
           else if (c == '\n')
             out += "\r\n";
           else if (c == 'z')
             out += std::string(20, 'z');
           else
             out += c;
         }
         return out;
       }},
  };
  std::mt19937 random(99);
  std::string input(700000, '\0');
  // About one byte in four is drawn from the characters the tables change, the rest from all 256
  // values. The fixed seed makes every run use the same input.
  for (char& c : input) c = random() % 4 == 0 ? "a\r\nz"[random() % 4] : static_cast<char>(random());
  put("IN.BIN", input);
  for (const Case& c : cases) {
    const std::string expected = c.expected(input);
    EXPECT_EQ(convert(c.settings, nullptr), expected) << c.name;
    EXPECT_EQ(convert(c.settings, "1"), expected) << c.name << ", scalar kernels";
  }
}

}  // namespace
