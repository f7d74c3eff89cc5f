/*
 * Opens a settings file by path or by switch digit and runs examineSettings over it, giving back
 * either the table with its entry lines or an outcome with a message ready to print. Both ways in
 * end in readTable once a file is open; when none is, they build the unreadable result themselves.
 * The table and lines are filled in only on ok, so the outcome has to be checked first.
 */
#include "dat/table_loading.h"

#include "dat/settings_check.h"
#include "dat/subcommand_line.h"
#include "platform/file.h"
#include "settings/settings_lookup.h"

namespace dat {
namespace {

// Reads the open settings file as check does: a file quillix would refuse is
// refused with the first error check finds in it.
LoadedTable readTable(platform::File& file, const std::string& name) {
  const ExaminedSettings examined = examineSettings(file);
  LoadedTable loaded;
  loaded.facts.name = name;
  // Only ok leaves the switch and reaches the copying below; the other outcomes return with the
  // table as it was default-made.
  switch (examined.result.outcome) {
    case settings::SettingsOutcome::ok:
      break;
    case settings::SettingsOutcome::readFailed:
      loaded.outcome = LoadedTable::Outcome::unreadable;
      loaded.message = "quillix-dat: cannot read " + name + "\n";
      return loaded;
    case settings::SettingsOutcome::noDelimiterDefinition:
    case settings::SettingsOutcome::badLine:
      loaded.outcome = LoadedTable::Outcome::refused;
      // The error is optional and must not be dereferenced when absent; the message then stays
      // empty.
      if (examined.error) loaded.message = findingText(name, *examined.error);
      return loaded;
  }
  loaded.facts.table = examined.table;
  for (std::size_t b = 0; b < substitution::kByteValues; ++b) {
    loaded.facts.line[b] = examined.entryLine[b];
    // An entry line of 0 means the byte has no entry.
    loaded.facts.mentioned[b] = examined.entryLine[b] != 0;
  }
  return loaded;
}

}  // namespace

LoadedTable loadTable(const std::string& path) {
  platform::Result<platform::File> file = platform::openForReading(path);
  if (!file.status.ok()) {
    LoadedTable failed;
    failed.outcome = LoadedTable::Outcome::unreadable;
    failed.message = cannotOpenText(path, file.status);
    return failed;
  }
  return readTable(file.value, path);
}

LoadedTable lookUpTable(char digit, const std::string& programPath) {
  settings::SettingsLookup found = settings::locateSettingsFile(digit, programPath);
  if (!found.status.ok()) {
    LoadedTable failed;
    failed.outcome = LoadedTable::Outcome::unreadable;
    failed.message = "quillix-dat: a run with /" + std::string(1, digit) + " would find no " + found.bareName +
                     ", neither here nor beside quillix\n";
    return failed;
  }
  return readTable(found.file, found.path);
}

}  // namespace dat
