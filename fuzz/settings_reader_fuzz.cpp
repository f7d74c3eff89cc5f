// Any bytes as a settings file. Besides not crashing, the reader must agree
// with a plain model of the format written directly from its description,
// and what must always hold holds: every entry 0 to 20 bytes long, the
// identity for every byte that no entry line could have spoken for, and a bad
// line never past the file's own line count.
#include <algorithm>
#include <array>
#include <cstdint>
#include <string>

#include "fuzz/fuzz_check.h"
#include "settings/settings_reader.h"
#include "tests/memory_io.h"

namespace {

using fuzzing::check;
using settings::SettingsOutcome;

struct Model {
  SettingsOutcome outcome = SettingsOutcome::ok;
  std::uint64_t lineNumber = 0;
  std::array<std::string, 256> entries;
};

// The format, over the whole file at once, by positions.
Model readModel(const std::string& file) {
  Model model;
  for (std::size_t b = 0; b < 256; ++b) model.entries[b] = std::string(1, static_cast<char>(b));
  const std::size_t equals = file.find('=');
  if (equals == std::string::npos) {
    model.outcome = SettingsOutcome::noDelimiterDefinition;
    return model;
  }
  std::uint64_t line = 1 + static_cast<std::uint64_t>(
                               std::count(file.begin(), file.begin() + static_cast<std::ptrdiff_t>(equals), '\n'));
  if (equals + 1 == file.size()) return model;
  const char delimiter = file[equals + 1];
  std::size_t at = equals + 2;
  for (;;) {
    const std::size_t lineEnd = file.find('\n', at);
    if (lineEnd == std::string::npos) return model;
    ++line;
    at = lineEnd + 1;
    if (at == file.size()) return model;  // no source byte
    const auto source = static_cast<unsigned char>(file[at]);
    if (at + 1 == file.size() || file[at + 1] != delimiter) {
      model.outcome = SettingsOutcome::badLine;
      model.lineNumber = line;
      return model;
    }
    const std::size_t start = at + 2;
    const std::size_t stop = std::min({file.find(delimiter, start), start + 20, file.size()});
    const std::string replacement = file.substr(start, stop - start);
    model.entries[source] = replacement.substr(0, replacement.find('\0'));
    at = stop;
  }
}

std::string entryText(const substitution::Entry& entry) { return std::string(entry.bytes()); }

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const unsigned char* data, std::size_t size) {
  const std::string file(reinterpret_cast<const char*>(data), size);
  const Model model = readModel(file);

  // Once whole, once in small pieces: the reader's buffering must not show.
  substitution::SubstitutionTable table;
  testing_support::MemorySource whole(file);
  const settings::SettingsResult result = settings::loadSettings(whole, table);
  substitution::SubstitutionTable pieceTable;
  testing_support::MemorySource pieces(file, 1 + size % 7);
  const settings::SettingsResult pieceResult = settings::loadSettings(pieces, pieceTable);

  // A file that fails two thirds of the way through never ends, so the
  // reader either stops at a bad line it has already seen, exactly as on the
  // whole file, or reports the failure.
  substitution::SubstitutionTable failingTable;
  testing_support::MemorySource failing(file, 1 + size % 5, size * 2 / 3);
  const settings::SettingsResult failed = settings::loadSettings(failing, failingTable);
  check(failed.outcome == SettingsOutcome::readFailed ||
            (failed.outcome == SettingsOutcome::badLine && failed.lineNumber == model.lineNumber &&
             model.outcome == SettingsOutcome::badLine),
        "a failing read is reported unless a bad line came first");

  check(result.outcome == model.outcome, "the outcome is the model's");
  check(pieceResult.outcome == result.outcome, "the outcome does not depend on the read sizes");
  const std::uint64_t lines = 1 + static_cast<std::uint64_t>(std::count(file.begin(), file.end(), '\n'));
  if (result.outcome == SettingsOutcome::badLine) {
    check(result.lineNumber == model.lineNumber, "the bad line is the model's");
    check(pieceResult.lineNumber == result.lineNumber, "the bad line does not depend on the read sizes");
    check(result.lineNumber >= 2 && result.lineNumber <= lines, "the bad line is within the file");
  }
  if (result.outcome != SettingsOutcome::ok) return 0;

  // A source byte always directly follows an LF: a byte that never does keeps
  // its identity, whatever the rest of the file says.
  std::array<bool, 256> mayBeSource{};
  for (std::size_t i = 1; i < size; ++i) {
    if (data[i - 1] == '\n') mayBeSource[data[i]] = true;
  }
  for (std::size_t b = 0; b < 256; ++b) {
    const substitution::Entry& entry = table.lookup(static_cast<unsigned char>(b));
    check(entry.length <= substitution::kMaxReplacement, "every entry is 0 to 20 bytes");
    check(entryText(entry).find('\0') == std::string::npos || (b == 0 && entryText(entry) == std::string(1, '\0')),
          "only the identity entry of 0 holds a zero byte");
    check(entryText(entry) == model.entries[b], "every entry is the model's");
    check(entryText(pieceTable.lookup(static_cast<unsigned char>(b))) == entryText(entry),
          "the entries do not depend on the read sizes");
    if (!mayBeSource[b])
      check(entry.length == 1 && entry.text[0] == b, "a byte no line spoke for is the identity");
  }
  return 0;
}
