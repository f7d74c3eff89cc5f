/*
 * Turns a settings file, whether named, read from standard input or looked up by its switch digit,
 * into a TableFile. openTable() and lookUpTable() differ in how they come to the bytes; both then
 * hand an open source to readTable(), which runs the check and sorts its result into ok, refused
 * or unreadable. Failures travel as a finished message in the returned value, which refuse() later
 * prints and turns into an exit status.
 */
#include "dat/table_file.h"

#include <algorithm>

#include "platform/host/console.h"
#include "platform/host/file.h"
#include "platform/host/process.h"
#include "settings/settings_lookup.h"

namespace dat {
namespace {

// Reads the open settings file as check does: a file quillix would refuse is
// refused with the error check finds in it.
TableFile readTable(platform::ByteSource& file, const std::string& name, const FindingHandler& onFinding) {
  const ExaminedSettings examined = examineSettings(file, onFinding);
  TableFile read;
  read.facts.name = name;
  // Set before the early returns, so a refused file still carries its warning count.
  read.warnings = examined.warnings;
  if (examined.result.outcome == settings::SettingsOutcome::readFailed) {
    read.outcome = TableFile::Outcome::unreadable;
    read.message = cannotReadText(name);
    return read;
  }
  if (examined.error) {
    read.outcome = TableFile::Outcome::refused;
    read.message = findingText(name, *examined.error);
    return read;
  }
  // Reached only on ok: after either return above, the facts hold just the name and an empty line
  // record.
  read.facts.table = examined.table;
  for (std::size_t b = 0; b < substitution::kByteValues; ++b) {
    read.facts.line[b] = examined.entryLine[b];
    read.facts.mentioned[b] = examined.entryLine[b] != 0;
  }
  if (examined.hasDelimiter) read.delimiter = examined.delimiter;
  return read;
}

TableFile unreadable(const std::string& name, std::string message) {
  TableFile failed;
  failed.outcome = TableFile::Outcome::unreadable;
  failed.facts.name = name;
  failed.message = std::move(message);
  return failed;
}

}  // namespace

// Only the exact name matches: "./-" opens a file called "-".
bool isStandardInput(const std::string& name) { return name == "-"; }

std::string shownName(const std::string& name) { return isStandardInput(name) ? "<stdin>" : name; }

bool standardInputTwice(const std::vector<std::string>& names) {
  return std::count_if(names.begin(), names.end(), isStandardInput) > 1;
}

platform::Result<std::size_t> StandardInput::read(unsigned char* buffer, std::size_t capacity) {
  return platform::readStandardInput(buffer, capacity);
}

ExitStatus TableFile::status() const {
  switch (outcome) {
    case Outcome::ok:
      break;
    case Outcome::refused:
      return ExitStatus::refused;
    case Outcome::unreadable:
      return ExitStatus::unreadable;
  }
  return ExitStatus::success;
}

ExitStatus TableFile::refuse() const {
  platform::writeStandardError(message);
  return status();
}

TableFile openTable(const std::string& name, const FindingHandler& onFinding) {
  if (isStandardInput(name)) {
    StandardInput input;
    return readTable(input, shownName(name), onFinding);
  }
  platform::Result<platform::File> file = platform::openForReading(name);
  // Must precede any use of file.value, which holds an open file only on success.
  if (!file.status.ok()) return unreadable(name, cannotOpenText(name, file.status));
  return readTable(file.value, name, onFinding);
}

TableFile lookUpTable(char digit, const std::string& programPath) {
  settings::SettingsLookup found = settings::locateSettingsFile(digit, programPath);
  if (!found.status.ok()) {
    return unreadable(found.bareName, "quillix-dat: a run with /" + std::string(1, digit) + " would find no " +
                                          found.bareName + ", neither here nor beside quillix\n");
  }
  // The empty handler means warnings are counted but not reported one by one.
  return readTable(found.file, found.path, {});
}

// For example, /1 with one --table gives 1 + 1 = 2, so true; either alone gives 1.
bool tableGivenTwice(const SubcommandLine& line) { return line.count("--table") + (line.digit ? 1 : 0) > 1; }

TableFile chosenTable(const std::optional<std::string>& tableName, std::optional<char> digit) {
  // A name wins over a digit here without complaint; tableGivenTwice() is what detects both.
  return tableName ? openTable(*tableName) : lookUpTable(digit.value_or('0'), platform::programPath());
}

}  // namespace dat
