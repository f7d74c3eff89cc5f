/*
 * Checks the settings writer mainly by reading its output back: random entries are written, loaded
 * with the real reader, and compared byte by byte with a table filled directly. Other tests pin
 * the exact text of one small file, the entries that are refused, and the order in which
 * delimiters are chosen.
 */
#include "settings/settings_writer.h"

#include <gtest/gtest.h>

#include <random>

#include "settings/settings_reader.h"
#include "substitution/substitution_table.h"
#include "tests/memory_io.h"

namespace {

using settings::EntryToWrite;
using settings::WrittenSettings;
using substitution::SubstitutionTable;

std::string entryOf(const SubstitutionTable& table, unsigned char byte) {
  const substitution::Entry& entry = table.lookup(byte);
  return std::string(entry.bytes());
}

// Every byte but LF, once each.
std::string allButLineFeed() {
  std::string bytes;
  for (unsigned b = 0; b < 256; ++b) {
    if (b != '\n') bytes.push_back(static_cast<char>(b));
  }
  return bytes;
}

// Random entries that can be written: distinct sources, replacements of 0 to
// 20 bytes without a zero byte, drawn mostly from the bytes that the format
// treats specially ('|', '=', CR, LF) so that the delimiter must move.
std::vector<EntryToWrite> randomEntries(std::mt19937& random) {
  const std::string special = "|=\r\n!#";
  std::vector<unsigned> sources(256);
  for (unsigned b = 0; b < 256; ++b) sources[b] = b;
  // Shuffling all 256 values and taking the first `count` keeps the sources distinct, with LF and
  // the delimiter among the possible ones.
  std::shuffle(sources.begin(), sources.end(), random);
  const std::size_t count = std::uniform_int_distribution<std::size_t>(0, 256)(random);
  std::vector<EntryToWrite> entries;
  for (std::size_t i = 0; i < count; ++i) {
    EntryToWrite entry{static_cast<unsigned char>(sources[i]), {}};
    const std::size_t length = std::uniform_int_distribution<std::size_t>(0, 20)(random);
    for (std::size_t k = 0; k < length; ++k) {
      // One draw in three picks a special byte; the others give 1 to 255, never zero. Zero
      // therefore stays free as a delimiter, and every round must come out ok.
      const bool fromSpecial = std::uniform_int_distribution<int>(0, 2)(random) == 0;
      entry.replacement.push_back(fromSpecial ? special[random() % special.size()]
                                              : static_cast<char>(random() % 255 + 1));
    }
    entries.push_back(entry);
  }
  return entries;
}

TEST(SettingsWriter, WhatItWritesTheReaderReadsBackToTheSameTable) {
  std::mt19937 random(20261222);
  for (int round = 0; round < 300; ++round) {
    const std::vector<EntryToWrite> entries = randomEntries(random);
    // If the '=' of "a=b" reached the file unchanged, the reader would take 'b' as the delimiter.
    const WrittenSettings written =
        settings::writeSettingsFile({"round " + std::to_string(round), "a=b"}, entries);
    ASSERT_EQ(written.outcome, WrittenSettings::Outcome::ok) << round;
    SubstitutionTable expected;
    for (const EntryToWrite& entry : entries) {
      expected.set(entry.source, reinterpret_cast<const unsigned char*>(entry.replacement.data()),
                   entry.replacement.size());
    }
    testing_support::MemorySource source(written.text, 1 + random() % 64);
    SubstitutionTable table;
    // Left-over contents that the load must clear: in a round without an entry for 'q', it has to
    // come back as itself.
    table.set('q', reinterpret_cast<const unsigned char*>("junk"), 4);
    const settings::SettingsResult result = settings::loadSettings(source, table);
    ASSERT_EQ(result.outcome, settings::SettingsOutcome::ok) << round << " line " << result.lineNumber;
    for (unsigned b = 0; b < 256; ++b) {
      ASSERT_EQ(entryOf(table, static_cast<unsigned char>(b)), entryOf(expected, static_cast<unsigned char>(b)))
          << "round " << round << ", byte " << b << ", delimiter " << int{written.delimiter};
    }
  }
}

TEST(SettingsWriter, TheBareLineFeedFormAndThePreamble) {
  // '|' is still the delimiter although it is also a source, since only replacements rule a byte
  // out. The line "||pipe|" reads as source, delimiter, replacement, delimiter.
  const WrittenSettings written =
      settings::writeSettingsFile({"from A=B", "tab\there"}, {{'\n', "\r\n"}, {'|', "pipe"}, {'x', ""}});
  ASSERT_EQ(written.outcome, WrittenSettings::Outcome::ok);
  EXPECT_EQ(written.delimiter, '|');
  EXPECT_EQ(written.text,
            "; from A?B\n"
            "; tab?here\n"
            "; Each entry: the byte, the delimiter, the replacement, the delimiter, a\n"
            "; comment. Only LF ends a line.\n"
            "; The entry for LF (0A) is an empty line, then a line that begins with\n"
            "; the delimiter: keep them together.\n"
            "delimiter=|\n"
            "\n|\r\n|   0A -> 0D 0A\n"
            "||pipe|   7C -> 70 69 70 65\n"
            "x||   78 deleted\n");
}

TEST(SettingsWriter, RefusesWhatTheReaderCannotGiveBack) {
  // Lengths 21 and 20 stand on either side of the limit, so the faults name entries 0 and 2 and
  // pass over 1.
  const WrittenSettings faults = settings::writeSettingsFile(
      {}, {{'a', std::string(21, 'x')}, {'b', std::string(20, 'y')}, {'c', std::string("x\0y", 3)}});
  EXPECT_EQ(faults.outcome, WrittenSettings::Outcome::entryFaults);
  EXPECT_EQ(faults.text, "");
  ASSERT_EQ(faults.faults.size(), 2u);
  EXPECT_EQ(faults.faults[0].entry, 0u);
  EXPECT_EQ(faults.faults[0].fault, settings::EntryFault::tooLong);
  EXPECT_EQ(faults.faults[1].entry, 2u);
  EXPECT_EQ(faults.faults[1].fault, settings::EntryFault::zeroByte);

  // Every byte but LF among the replacements: none is left to be the
  // delimiter. The zero byte among them is itself a fault.
  const std::string all = allButLineFeed();
  std::vector<EntryToWrite> entries;
  // Cuts the 255 bytes into 13 replacements, twelve of 20 bytes and one of 15. None is too long,
  // and the zero byte falls in the first, which gives the single fault expected below.
  for (std::size_t i = 0; i * 20 < all.size(); ++i) {
    entries.push_back({static_cast<unsigned char>('A' + i), all.substr(i * 20, 20)});
  }
  const WrittenSettings full = settings::writeSettingsFile({}, entries);
  EXPECT_EQ(full.outcome, WrittenSettings::Outcome::noFreeDelimiter);
  EXPECT_EQ(full.text, "");
  ASSERT_EQ(full.faults.size(), 1u);
  EXPECT_EQ(full.faults[0].fault, settings::EntryFault::zeroByte);
}

TEST(SettingsDelimiter, TheFirstFreeByteOfTheOrderNeverLF) {
  std::string allButLF;
  std::string allButLFAndEquals;
  for (unsigned b = 0; b < 256; ++b) {
    if (b != '\n') allButLF.push_back(static_cast<char>(b));
    if (b != '\n' && b != '=') allButLFAndEquals.push_back(static_cast<char>(b));
  }
  struct Case {
    std::vector<std::string> replacements;
    std::optional<unsigned char> expected;
  };
  // The order starts with '|', '!', '#', '$', so using up the first three yields '$'. Once all the
  // preferred punctuation is used, the search goes on from 0x21, where '!' is taken and '"' is
  // free. '=' comes after everything else, zero included. The row split at 128 shows that the
  // bytes of all replacements count together.
  const Case cases[] = {
      {{}, '|'},
      {{"a|b"}, '!'},
      {{"|!", "#"}, '$'},
      {{"|!#$%&*+/:;@^_~"}, '"'},
      {{allButLFAndEquals}, '='},
      {{allButLF}, std::nullopt},
      {{allButLF.substr(1)}, 0},
      {{allButLF.substr(0, 128), allButLF.substr(128)}, std::nullopt},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(settings::chooseDelimiter(c.replacements), c.expected) << c.replacements.size();
  }
}

}  // namespace
