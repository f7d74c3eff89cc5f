#include "substitution/kernels.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <functional>
#include <random>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "tests/table_support.h"

#if defined(__x86_64__)
#include "substitution/cpu_features.h"
#endif

namespace {

using substitution::Kernel;
using substitution::KernelTable;
using substitution::SubstitutionTable;
using substitution::TableKind;
using testing_support::perByteOutput;
using testing_support::setEntry;

// Keeps the low eight bits of one draw per byte, so zero bytes occur too. The generator is taken
// by reference and moves on, so the next call gives other bytes.
std::string randomBytes(std::mt19937& random, std::size_t length) {
  std::string bytes(length, '\0');
  for (char& c : bytes) c = static_cast<char>(random());
  return bytes;
}

// Random entries of `minimum` to `maximum` bytes (no zero bytes in them),
// with at least one of `maximum`; every other entry keeps its identity.
SubstitutionTable randomTable(unsigned seed, std::size_t minimum, std::size_t maximum, int entries) {
  std::mt19937 random(seed);
  SubstitutionTable table;
  for (int e = 0; e < entries; ++e) {
    const std::size_t length = minimum + random() % (maximum - minimum + 1);
    std::string text(length, '\0');
    // The range is 1 to 255 because set() ends an entry at its first zero byte: a zero here would
    // leave the entry shorter than the length drawn.
    for (char& c : text) c = static_cast<char>(1 + random() % 255);
    // The source byte may repeat, and the later entry then replaces the earlier one, so `entries`
    // is an upper limit on the bytes changed.
    setEntry(table, static_cast<unsigned char>(random()), text);
  }
  // Set last so that no random entry can replace it: the longest entry is then exactly `maximum`,
  // on which the expected slot width rests.
  setEntry(table, static_cast<unsigned char>(random()), std::string(maximum, '#'));
  return table;
}

// `make` builds the table anew at each call. The seeds inside are fixed, so the tests that call it
// get equal tables.
struct TableCase {
  const char* name;
  std::function<SubstitutionTable()> make;
  TableKind kind;
  std::size_t slotWidth;  // general tables only
};

const std::vector<TableCase>& tableCases() {
  static const std::vector<TableCase> cases = {
      {"identity", [] { return SubstitutionTable(); }, TableKind::identity, 1},
      {"swap of 128 to 255",
       [] {
         SubstitutionTable table;
         for (int b = 128; b < 256; ++b)
           setEntry(table, static_cast<unsigned char>(b), std::string(1, static_cast<char>(383 - b)));
         return table;
       },
       TableKind::oneToOne, 1},
      {"one byte changed to zero",
       [] {
         SubstitutionTable table;
         const unsigned char zero = 0;
         table.set('A', &zero, 1);  // length 0: deleted, not a zero byte
         setEntry(table, 'B', "Z");
         return table;
       },
       TableKind::atMostOne, 1},
      {"random permutation",
       [] {
         std::vector<int> order(256);
         for (int b = 0; b < 256; ++b) order[static_cast<std::size_t>(b)] = b;
         std::shuffle(order.begin(), order.end(), std::mt19937(7));
         SubstitutionTable table;
         for (int b = 1; b < 256; ++b) {
           if (order[static_cast<std::size_t>(b)] != 0)
             setEntry(table, static_cast<unsigned char>(b),
                      std::string(1, static_cast<char>(order[static_cast<std::size_t>(b)])));
         }
         return table;
       },
       TableKind::oneToOne, 1},
      {"delete CR",
       [] {
         SubstitutionTable table;
         setEntry(table, '\r', "");
         return table;
       },
       TableKind::atMostOne, 1},
      {"delete every byte",
       [] {
         SubstitutionTable table;
         for (int b = 0; b < 256; ++b) setEntry(table, static_cast<unsigned char>(b), "");
         return table;
       },
       TableKind::atMostOne, 1},
      {"delete CR, swap of 128 to 255",
       [] {
         SubstitutionTable table;
         setEntry(table, '\r', "");
         for (int b = 128; b < 256; ++b)
           setEntry(table, static_cast<unsigned char>(b), std::string(1, static_cast<char>(b ^ 64)));
         return table;
       },
       TableKind::atMostOne, 1},
      {"random deletions and changes", [] { return randomTable(11, 0, 1, 200); }, TableKind::atMostOne, 1},
      {"LF to CR LF",
       [] {
         SubstitutionTable table;
         setEntry(table, '\n', "\r\n");
         return table;
       },
       TableKind::general, 2},
      {"CP866-like: 128 to 255 to 2 or 3 bytes",
       [] {
         SubstitutionTable table;
         for (int b = 128; b < 256; ++b)
           setEntry(table, static_cast<unsigned char>(b),
                    b % 3 == 0 ? "\xe2\x94\x80" : std::string("\xd0") + static_cast<char>(b));
         return table;
       },
       TableKind::general, 4},
      {"128 to 255 to 0 to 2 bytes",
       [] {
         SubstitutionTable table;
         for (int b = 128; b < 256; ++b)
           setEntry(table, static_cast<unsigned char>(b),
                    std::string(static_cast<std::size_t>(b % 3), static_cast<char>(b)));
         return table;
       },
       TableKind::general, 2},
      {"entries of 0 to 3", [] { return randomTable(12, 0, 3, 300); }, TableKind::general, 4},
      {"128 to 255 to 1 to 4 bytes",
       [] {
         std::mt19937 random(21);
         SubstitutionTable table;
         for (int b = 128; b < 256; ++b)
           setEntry(table, static_cast<unsigned char>(b), std::string(1 + random() % 4, static_cast<char>(b)));
         return table;
       },
       TableKind::general, 4},
      {"LF to CR LF, the zero byte deleted",
       [] {
         SubstitutionTable table;
         setEntry(table, '\n', "\r\n");
         setEntry(table, 0, "");
         return table;
       },
       TableKind::general, 2},
      {"printable bytes to four, the zero byte and the rest kept",
       [] {
         SubstitutionTable table;
         for (int b = 32; b < 127; ++b)
           setEntry(table, static_cast<unsigned char>(b), std::string(4, static_cast<char>(b)));
         return table;
       },
       TableKind::general, 4},
      {"entries of 4", [] { return randomTable(13, 4, 4, 256); }, TableKind::general, 4},
      {"entries of 0 to 5", [] { return randomTable(14, 0, 5, 300); }, TableKind::general, 8},
      {"entries of 8", [] { return randomTable(15, 8, 8, 100); }, TableKind::general, 8},
      {"entries of 0 to 9", [] { return randomTable(16, 0, 9, 300); }, TableKind::general, 16},
      {"entries of 16", [] { return randomTable(17, 16, 16, 50); }, TableKind::general, 16},
      {"entries of 0 to 17", [] { return randomTable(18, 0, 17, 300); }, TableKind::general, 24},
      {"entries of 0 to 20", [] { return randomTable(19, 0, 20, 300); }, TableKind::general, 24},
  };
  return cases;
}

TEST(Kernels, EachTableIsSortedIntoItsKind) {
  for (const TableCase& c : tableCases()) {
    const KernelTable kernelTable = substitution::makeKernelTable(c.make());
    EXPECT_EQ(kernelTable.kind, c.kind) << c.name;
    if (c.kind == TableKind::general) {
      EXPECT_EQ(kernelTable.slotWidth, c.slotWidth) << c.name;
    }
  }
}

TEST(Kernels, EveryKindHasAScalarKernelAndAChosenOne) {
  for (const TableKind kind : {TableKind::oneToOne, TableKind::atMostOne, TableKind::general}) {
    bool scalar = false;
    for (const Kernel& kernel : substitution::availableKernels()) {
      if (kernel.kind == kind && std::strcmp(kernel.name, "scalar") == 0) scalar = true;
    }
    EXPECT_TRUE(scalar);
    EXPECT_EQ(substitution::chooseKernel(kind).kind, kind);
#if defined(__x86_64__)
    // The fastest kernel this CPU runs is the chosen one, unless the
    // environment holds the tests to a slower set.
    const std::string_view held = substitution::kernelSetInUse();
    const char* const fastest = substitution::cpuRunsAvx512() ? "avx512"
                                : substitution::cpuRunsAvx2() ? "avx2"
                                                              : "scalar";
    EXPECT_EQ(substitution::chooseKernel(kind).name, held.empty() ? std::string_view(fastest) : held);
    EXPECT_EQ(substitution::availableKernelSets().back(), std::string_view(fastest));
#endif
  }
}

// Each set of kernels this CPU runs can be forced, and then gives every
// kind its own kernel of that set; a set the CPU or the build lacks is
// refused and changes nothing.
TEST(Kernels, EachAvailableSetCanBeForced) {
  const std::string held(substitution::kernelSetInUse());
  const std::span<const char* const> sets = substitution::availableKernelSets();
  ASSERT_FALSE(sets.empty());
  EXPECT_STREQ(sets.front(), "scalar");
  for (const char* const set : sets) {
    ASSERT_TRUE(substitution::useKernelSet(set)) << set;
    EXPECT_EQ(substitution::kernelSetInUse(), set);
    for (const TableKind kind : {TableKind::oneToOne, TableKind::atMostOne, TableKind::general})
      EXPECT_STREQ(substitution::chooseKernel(kind).name, set);
    EXPECT_FALSE(substitution::useKernelSet("sse9"));
    EXPECT_EQ(substitution::kernelSetInUse(), set) << "a refused set changes nothing";
  }
  ASSERT_TRUE(substitution::useKernelSet(""));
  for (const TableKind kind : {TableKind::oneToOne, TableKind::atMostOne, TableKind::general})
    EXPECT_STREQ(substitution::chooseKernel(kind).name, sets.back());
  for (const char* const missing : {"avx2", "avx512"}) {
    const bool has =
        std::any_of(sets.begin(), sets.end(), [&](const char* s) { return std::strcmp(s, missing) == 0; });
    if (!has) {
      EXPECT_FALSE(substitution::useKernelSet(missing)) << missing;
    }
  }
  ASSERT_TRUE(substitution::useKernelSet(held));
}

// Text as the vector kernels see it, in stretches of a few to a hundred
// and more bytes of each sort: bytes below 128; bytes whose entries are at
// most 2 bytes long; and now and then one byte of a longer entry, or a zero
// byte, at a step's first or last byte, between, or in the tail. So whole
// 64-byte steps of kept bytes, of short entries and of both occur, besides
// steps that a longer entry sends the slow way.
std::vector<std::string> textLikeInputs(const SubstitutionTable& table, std::mt19937& random) {
  std::string lowBytes;
  std::string shortEntries;
  std::string longEntries;
  for (int b = 1; b < 256; ++b) {
    const auto c = static_cast<char>(b);
    if (b < 128) lowBytes.push_back(c);
    if (table.lookup(static_cast<unsigned char>(b)).length > 2) {
      longEntries.push_back(c);
    } else if (b >= 128) {
      shortEntries.push_back(c);
    }
  }
  if (shortEntries.empty()) shortEntries = lowBytes;
  const auto stretches = [&](std::size_t length) {
    std::string text;
    while (text.size() < length) {
      const std::string& from = random() % 2 == 0 ? lowBytes : shortEntries;
      const std::size_t stretch = random() % 4 == 0 ? 64 + random() % 100 : 1 + random() % 20;
      for (std::size_t k = 0; k < stretch && text.size() < length; ++k)
        text.push_back(from[random() % from.size()]);
    }
    return text;
  };
  std::vector<std::string> inputs;
  for (const std::size_t length :
       {std::size_t{63}, std::size_t{64}, std::size_t{130}, std::size_t{1000}, std::size_t{4099}})
    inputs.push_back(stretches(length));
  inputs.emplace_back(200, 'a');
  inputs.emplace_back(200, shortEntries.back());
  for (const char odd :
       {longEntries.empty() ? 'x' : longEntries.front(), longEntries.empty() ? 'y' : longEntries.back(), '\0'}) {
    for (const std::size_t at :
         {std::size_t{0}, std::size_t{15}, std::size_t{16}, std::size_t{63}, std::size_t{64}, std::size_t{100},
          std::size_t{127}, std::size_t{191}, std::size_t{200}}) {
      std::string text = stretches(210);
      text[at] = odd;
      inputs.push_back(text);
    }
  }
  return inputs;
}

// Every kernel this machine runs, on every table of its kind, against the
// Every kernel this machine runs, on every table of its kind, against the
// per-byte definition: all 256 byte values, lengths around the kernels' own
// steps of 8 and 32 bytes, and random inputs; out of place, guarded for
// writes beyond the room it may use, and in place where the kernel allows;
// general tables on text-like inputs as well.
TEST(Kernels, MatchThePerByteDefinition) {
  std::vector<std::size_t> lengths = {0,  1,  2,  7,  8,  9,  15,  16,  17,  31,   32,  33,
                                      63, 64, 65, 95, 96, 97, 255, 256, 257, 1000, 4099};
  std::mt19937 random(2024);
  for (const Kernel& kernel : substitution::availableKernels()) {
    for (const TableCase& c : tableCases()) {
      if (c.kind != kernel.kind) continue;
      const SubstitutionTable table = c.make();
      const KernelTable kernelTable = substitution::makeKernelTable(table);
      std::vector<std::string> inputs;
      inputs.reserve(lengths.size() + 5);
      for (const std::size_t length : lengths) inputs.push_back(randomBytes(random, length));
      std::string everyValue;
      for (int round = 0; round < 3; ++round) {
        for (int b = 0; b < 256; ++b) everyValue.push_back(static_cast<char>(round == 1 ? 255 - b : b));
      }
      inputs.push_back(everyValue);
      // Runs of one value, so that a whole 32-byte step is kept or deleted.
      for (const int value : {int{'\r'}, int{'A'}, 0, 255})
        inputs.push_back(std::string(100, static_cast<char>(value)) + everyValue);
      if (c.kind == TableKind::general) {
        for (std::string& text : textLikeInputs(table, random)) inputs.push_back(std::move(text));
      }
      for (const std::string& input : inputs) {
        const std::string expected = perByteOutput(input, table);
        const std::size_t room = input.size() * kernelTable.longest + substitution::kOutputSlack;
        const std::size_t kGuard = 64;
        std::string out(room + kGuard, '\x5a');
        const std::size_t size = kernel.run(reinterpret_cast<const unsigned char*>(input.data()), input.size(),
                                            reinterpret_cast<unsigned char*>(out.data()), kernelTable);
        ASSERT_EQ(out.substr(0, size), expected) << kernel.name << ", " << c.name << ", length " << input.size();
        ASSERT_EQ(out.substr(room), std::string(kGuard, '\x5a'))
            << kernel.name << ", " << c.name << ": wrote past its room";
        if (kernel.kind != TableKind::general) {
          std::string inPlace = input;
          auto* const bytes = reinterpret_cast<unsigned char*>(inPlace.data());
          const std::size_t inPlaceSize = kernel.run(bytes, inPlace.size(), bytes, kernelTable);
          ASSERT_EQ(inPlace.substr(0, inPlaceSize), expected)
              << kernel.name << ", " << c.name << " in place, length " << input.size();
        }
      }
    }
  }
}

}  // namespace
