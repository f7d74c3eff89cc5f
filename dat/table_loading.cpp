#include "dat/table_loading.h"

#include "platform/file.h"
#include "settings/settings_lookup.h"
#include "settings/settings_reader.h"

namespace dat {
namespace {

// Notes which bytes have entry lines, and where the one that holds stands.
class MentionedBytes final : public settings::SettingsObserver {
 public:
  explicit MentionedBytes(TableFacts& facts) : facts_(facts) {}
  void definitionRead(const settings::DefinitionRead& /*definition*/) override {}
  void entryRead(const settings::EntryRead& entry) override {
    facts_.mentioned[entry.source] = true;
    facts_.line[entry.source] = entry.place.line;
  }
  void finished(const settings::SettingsResult& /*result*/, const settings::EndRead& /*end*/) override {}

 private:
  TableFacts& facts_;
};

LoadedTable readTable(platform::File& file, const std::string& name) {
  LoadedTable loaded;
  loaded.facts.name = name;
  MentionedBytes observer(loaded.facts);
  const settings::SettingsResult result = settings::loadSettings(file, loaded.facts.table, &observer);
  switch (result.outcome) {
    case settings::SettingsOutcome::ok:
      return loaded;
    case settings::SettingsOutcome::readFailed:
      loaded.outcome = LoadedTable::Outcome::unreadable;
      loaded.message = "quillix-dat: cannot read " + name + "\n";
      return loaded;
    case settings::SettingsOutcome::noDelimiterDefinition:
    case settings::SettingsOutcome::badLine:
      break;
  }
  loaded.outcome = LoadedTable::Outcome::refused;
  loaded.message = firstCheckError(name);
  return loaded;
}

}  // namespace

LoadedTable loadTable(const std::string& path) {
  platform::Result<platform::File> file = platform::openForReading(path);
  if (!file.status.ok()) {
    LoadedTable failed;
    failed.outcome = LoadedTable::Outcome::unreadable;
    failed.message = "quillix-dat: cannot open " + path + ": " + file.status.detail() + "\n";
    return failed;
  }
  return readTable(file.value, path);
}

LoadedTable lookUpTable(char digit, const std::string& programPath) {
  settings::SettingsLookup found = settings::locateSettingsFile(digit, programPath);
  if (!found.status.ok()) {
    LoadedTable failed;
    failed.outcome = LoadedTable::Outcome::unreadable;
    failed.message = "quillix-dat: quillix /" + std::string(1, digit) + " would find no settings file (" +
                     found.bareName + ", here or beside quillix)\n";
    return failed;
  }
  return readTable(found.file, found.path);
}

}  // namespace dat
