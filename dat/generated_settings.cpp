/*
 * Sorts the 256 bytes of a mapping into those that need an entry, those that stay as they are and
 * those without an equivalent, then has the settings writer make the file from the entries and a
 * preamble. The writer's verdict becomes the result's, with its faults turned from entry numbers
 * back into bytes.
 */
#include "dat/generated_settings.h"

#include "settings/settings_writer.h"
#include "substitution/substitution_table.h"

namespace dat {

GeneratedSettings generateSettings(const CharsetMapping& mapping, const std::string& from, const std::string& to,
                                   const std::vector<std::string>& notes) {
  GeneratedSettings result;
  std::vector<settings::EntryToWrite> entries;
  for (std::size_t b = 0; b < kByteValues; ++b) {
    const auto byte = static_cast<unsigned char>(b);
    const ByteConversion& conversion = mapping[b];
    if (conversion.kind != ByteConversion::Kind::converted) {
      result.unconverted.push_back(byte);
      continue;
    }
    // A deleted byte has an empty replacement, so it fails the size test and gets its entry. The
    // cast matters from 80 up, where a signed char would not equal the byte.
    if (conversion.bytes.size() == 1 && static_cast<unsigned char>(conversion.bytes[0]) == byte) continue;
    entries.push_back({byte, conversion.bytes});
  }

  std::vector<std::string> preamble = {
      "quillix settings file: " + from + " to " + to + ", written by quillix-dat make.",
      "Save it as quillixN.dat, N a digit from 0 to 9, in the working directory",
      "or beside the program, and run: quillix IN OUT /N",
      "Bytes not listed below are copied unchanged.",
  };
  preamble.insert(preamble.begin() + 1, notes.begin(), notes.end());
  if (!result.unconverted.empty()) {
    preamble.emplace_back("Left unchanged, for they have no equivalent:");
    for (std::size_t i = 0; i < result.unconverted.size(); ++i) {
      // A new row starts at 0, 16, 32 and so on, so 17 bytes give rows of 16 and 1. The row begun
      // at 0 also keeps the first bytes off the heading.
      if (i % 16 == 0) preamble.emplace_back();
      preamble.back() += ' ';
      preamble.back() += settings::hexByte(result.unconverted[i]);
    }
  }
  const settings::WrittenSettings written = settings::writeSettingsFile(preamble, entries);
  // A fault names its entry by position, so the entries must keep their order from the writer's
  // call to here.
  for (const settings::WrittenSettings::Fault& fault : written.faults) {
    const settings::EntryToWrite& entry = entries[fault.entry];
    result.refusals.push_back({entry.source, fault.fault, entry.replacement});
  }
  result.outcome = written.outcome;
  if (written.outcome == settings::WrittenSettings::Outcome::ok) {
    result.text = written.text;
    result.delimiter = written.delimiter;
    result.entries = entries.size();
  }
  return result;
}

}  // namespace dat
