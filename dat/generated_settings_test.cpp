/*
 * Checks the generated settings files mostly by a round trip: a mapping is turned into text, the
 * real settings reader loads that text, and the table it gives is compared with the mapping for
 * all 256 bytes. Other tests look at the text itself, at the refusals and at the choice of
 * delimiter. The mappings start from the identity with a few bytes changed, so what a test does
 * not name is expected to be copied.
 */
#include "dat/generated_settings.h"

#include <gtest/gtest.h>

#include "settings/settings_reader.h"
#include "substitution/substitution_table.h"
#include "tests/memory_io.h"

namespace {

using dat::ByteConversion;
using dat::CharsetMapping;
using dat::GeneratedSettings;

std::string entryOf(const substitution::SubstitutionTable& table, unsigned char byte) {
  const substitution::Entry& entry = table.lookup(byte);
  return std::string(entry.bytes());
}

// What quillix will do with each byte: what the real reader makes of the text.
void expectReaderApplies(const GeneratedSettings& settings, const CharsetMapping& mapping, const char* what) {
  // A failed assertion here leaves this helper alone, so the caller's loop goes on to its next
  // case; `what` tells which case it was.
  ASSERT_EQ(settings.outcome, GeneratedSettings::Outcome::ok) << what;
  testing_support::MemorySource source(settings.text, 7);
  substitution::SubstitutionTable table;
  const settings::SettingsResult result = settings::loadSettings(source, table);
  ASSERT_EQ(result.outcome, settings::SettingsOutcome::ok) << what << " line " << result.lineNumber;
  for (unsigned b = 0; b < 256; ++b) {
    const ByteConversion& conversion = mapping[b];
    // Bytes without an equivalent must come through as themselves. A deleted byte is of the
    // converted kind with no bytes, so for it the empty string is expected.
    const std::string expected = conversion.kind == ByteConversion::Kind::converted
                                     ? conversion.bytes
                                     : std::string(1, static_cast<char>(b));
    EXPECT_EQ(entryOf(table, static_cast<unsigned char>(b)), expected) << what << ", byte " << b;
  }
}

CharsetMapping with(std::initializer_list<std::pair<unsigned char, std::string>> changes) {
  CharsetMapping mapping = dat::identityMapping();
  // Just the bytes are replaced and the kind stays that of the identity mapping, so an empty
  // string here means deletion, not a missing equivalent. Tests that want the latter set the kind
  // themselves.
  for (const auto& [byte, bytes] : changes) mapping[byte].bytes = bytes;
  return mapping;
}

TEST(GeneratorSettings, TheRealReaderAppliesEveryMapping) {
  CharsetMapping everyByteChanges = dat::identityMapping();
  for (unsigned b = 0; b < 256; ++b) {
    // Both formulas give 1 to 255, as no entry can hold a zero byte: byte 0 becomes 02 01, and
    // byte 254 becomes 01 and then 248. Two bytes can't equal the one they replace, so no entry is
    // left out. The first bytes alone run through all values from 1 to 255, which leaves zero as
    // the one possible delimiter.
    everyByteChanges[b].bytes = {static_cast<char>((b + 1) % 255 + 1), static_cast<char>(b * 7 % 255 + 1)};
  }
  CharsetMapping highBytesUnconverted = with({{'a', "b"}});
  for (unsigned b = 0x80; b < 0x100; ++b) {
    // Mixes two kinds of missing equivalent, as 80 hex (128) leaves 2 and is unrepresentable while
    // 81 hex (129) divides by 3 and is undefined. Both must end as no entry.
    highBytesUnconverted[b] = {
        b % 3 == 0 ? ByteConversion::Kind::undefined : ByteConversion::Kind::unrepresentable, ""};
  }
  struct Case {
    const char* what = "";
    CharsetMapping mapping;
  };
  const Case cases[] = {
      {"identity: no entries", dat::identityMapping()},
      {"CR deleted, LF kept", with({{'\r', ""}})},
      {"LF itself recoded, with LF in replacements", with({{'\n', "\r\n"}, {'\r', "\n"}, {'x', "\n\n"}})},
      {"LF deleted", with({{'\n', ""}})},
      {"the usual delimiter in replacements", with({{'a', "|"}, {'b', "||!"}, {'c', "#|#"}})},
      {"the delimiter's own entry", with({{'|', "pipe"}})},
      {"'=' and zero as source bytes", with({{'=', "=="}, {0, "^@"}, {0x1A, "^Z"}})},
      {"20-byte and empty replacements",
       with({{'a', std::string(20, 'A')}, {'b', ""}, {0xFF, "12345678901234567890"}})},
      {"every byte changes", everyByteChanges},
      {"unconverted bytes stay", highBytesUnconverted},
  };
  for (const Case& c : cases) {
    expectReaderApplies(dat::generateSettings(c.mapping, "FROM", "TO"), c.mapping, c.what);
  }
}

TEST(GeneratorSettings, OneLinePerChangedByteAfterAPreambleWithoutEquals) {
  const CharsetMapping mapping = with({{'\r', ""}, {'\n', "<LF>"}, {0x80, "\xC3\x87"}});
  const GeneratedSettings settings = dat::generateSettings(mapping, "A=B\nC", "UTF-8");
  EXPECT_EQ(settings.entries, 3u);
  EXPECT_EQ(settings.delimiter, '|');
  const std::size_t definition = settings.text.find("delimiter=|\n");
  ASSERT_NE(definition, std::string::npos);
  // The word before the sign has nine letters, so this is the sign of the definition itself, and
  // the one in the name "A=B\nC" must have been written as a question mark.
  EXPECT_EQ(settings.text.find('='), definition + 9) << settings.text;
  EXPECT_NE(settings.text.find("A?B?C to UTF-8"), std::string::npos) << settings.text;
  // Entries come in byte order, though CR was given before LF above. The entry for LF starts with
  // a raw LF, which looks like an empty line in the file but is the source byte.
  EXPECT_EQ(settings.text.substr(definition),
            "delimiter=|\n"
            "\n|<LF>|   0A -> 3C 4C 46 3E\n"
            "\r||   0D deleted\n"
            "\x80|\xC3\x87|   80 -> C3 87\n");
}

TEST(GeneratorSettings, UnconvertedBytesAreListedAndGetNoEntry) {
  CharsetMapping mapping = with({{0x80, "x"}});
  mapping[0x81] = {ByteConversion::Kind::undefined, ""};
  mapping[0xC3] = {ByteConversion::Kind::incomplete, ""};
  const GeneratedSettings settings = dat::generateSettings(mapping, "F", "T");
  EXPECT_EQ(settings.unconverted, (std::vector<unsigned char>{0x81, 0xC3}));
  EXPECT_EQ(settings.entries, 1u);
  // The second space after the semicolon is the one put before each byte of a row.
  EXPECT_NE(settings.text.find("no equivalent:\n;  81 C3\n"), std::string::npos) << settings.text;
  expectReaderApplies(settings, mapping, "unconverted");
}

TEST(GeneratorSettings, RefusesWhatNoEntryCanHold) {
  // Twenty bytes is the limit: 'a' is one over it and 'c' is just at it, so 'c' is not among the
  // three refusals. The lengths are passed for the strings with zero bytes, which would otherwise
  // end at the first one. Byte 0 has two zero bytes but is listed once.
  const CharsetMapping mapping = with({{'a', std::string(21, 'x')},
                                       {'b', std::string("x\0y", 3)},
                                       {'c', std::string(20, 'y')},
                                       {0, std::string(2, '\0')}});
  const GeneratedSettings settings = dat::generateSettings(mapping, "F", "T");
  EXPECT_EQ(settings.outcome, GeneratedSettings::Outcome::entryFaults);
  // One entry that can't be written withholds the whole text, although 'c' alone would have
  // fitted.
  EXPECT_EQ(settings.text, "");
  ASSERT_EQ(settings.refusals.size(), 3u);
  EXPECT_EQ(settings.refusals[0].byte, 0);
  EXPECT_EQ(settings.refusals[0].fault, settings::EntryFault::zeroByte);
  EXPECT_EQ(settings.refusals[1].byte, 'a');
  EXPECT_EQ(settings.refusals[1].fault, settings::EntryFault::tooLong);
  EXPECT_EQ(settings.refusals[2].byte, 'b');
  EXPECT_EQ(settings.refusals[2].fault, settings::EntryFault::zeroByte);
}

TEST(GeneratorDelimiter, ZeroServesWhenEveryOtherByteIsTaken) {
  // Thirteen entries of up to 20 bytes use every byte value but LF and zero,
  // which no replacement can hold.
  CharsetMapping mapping = dat::identityMapping();
  std::string pool;
  for (unsigned b = 1; b < 256; ++b) {
    if (b != '\n') pool.push_back(static_cast<char>(b));
  }
  // The pool has 254 bytes, so the pieces go to 'A' to 'M': twelve of 20 bytes and a last one of
  // 14.
  for (std::size_t i = 0; i * 20 < pool.size(); ++i) mapping['A' + i].bytes = pool.substr(i * 20, 20);
  const GeneratedSettings settings = dat::generateSettings(mapping, "F", "T");
  EXPECT_EQ(settings.delimiter, 0);
  // The text sought stops before the delimiter, a zero byte that would end the literal.
  EXPECT_NE(settings.text.find("; The delimiter is the byte 00 (hex).\ndelimiter="), std::string::npos);
  expectReaderApplies(settings, mapping, "zero as the delimiter");
}

}  // namespace
