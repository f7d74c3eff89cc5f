// Any bytes as a settings file for quillix-dat check. Besides not crashing:
// watching the reader changes nothing of what it reads; an error is found
// exactly when quillix refuses the file, and it is the last finding; every
// finding is on a line of the file, at or after the line quillix names; and
// the table of every file that quillix accepts, written out again by the
// settings writer, reads back to the same table.
#include <algorithm>
#include <string>
#include <vector>

#include "dat/settings_check.h"
#include "fuzz/fuzz_check.h"
#include "settings/settings_reader.h"
#include "settings/settings_writer.h"
#include "tests/memory_io.h"

namespace {

using fuzzing::check;
using settings::SettingsOutcome;

// Copies the bytes out, so that entries are compared by content and can be kept in a list.
std::string entryText(const substitution::Entry& entry) { return std::string(entry.bytes()); }

// Two tables are the same when all 256 byte values have equal entries. The counter is wider than a
// byte because an unsigned char would wrap from 255 to 0 and never end the loop.
bool sameTable(const substitution::SubstitutionTable& a, const substitution::SubstitutionTable& b) {
  for (unsigned byte = 0; byte < 256; ++byte) {
    const auto b8 = static_cast<unsigned char>(byte);
    if (entryText(a.lookup(b8)) != entryText(b.lookup(b8))) return false;
  }
  return true;
}

}  // namespace

// Each input is read twice, once by loadSettings and once by examineSettings, and the two results
// are compared. A table that was accepted is then written out and read back. Any broken property
// aborts inside check, so later steps may rely on the earlier ones.
extern "C" int LLVMFuzzerTestOneInput(const unsigned char* data, std::size_t size) {
  const std::string file(reinterpret_cast<const char*>(data), size);
  testing_support::MemorySource plainSource(file);
  substitution::SubstitutionTable plain;
  const settings::SettingsResult result = settings::loadSettings(plainSource, plain);

  // The second argument follows the input's size and runs from 1 to 5: a size of 7 gives 1 + 7 % 5
  // = 3. The outcome must still match that of the source built without it.
  testing_support::MemorySource watchedSource(file, 1 + size % 5);
  std::vector<dat::Finding> findings;
  const dat::ExaminedSettings examined =
      dat::examineSettings(watchedSource, [&](const dat::Finding& finding) { findings.push_back(finding); });
  check(examined.result.outcome == result.outcome, "an observer does not change the outcome");
  check(examined.result.lineNumber == result.lineNumber, "an observer does not change the bad line");

  // One more than the line ends, so an empty file has one line and "a\nb\n" has three: the place
  // after the last line end counts too.
  const auto lines = 1 + static_cast<std::uint64_t>(std::count(file.begin(), file.end(), '\n'));
  const bool refused = result.outcome != SettingsOutcome::ok;
  std::size_t errors = 0;
  for (const dat::Finding& finding : findings) {
    check(finding.line <= lines, "a finding is on a line of the file");
    check((finding.line == 0) == (finding.kind == dat::Finding::Kind::noDefinition),
          "only the missing definition has no line");
    if (finding.severity == dat::Finding::Severity::error) ++errors;
  }
  check(errors == (refused ? 1u : 0u), "one error exactly when quillix refuses the file");
  check(examined.error.has_value() == refused, "the error is kept exactly when quillix refuses the file");
  check(examined.warnings == findings.size() - errors, "every warning is counted");
  if (refused) {
    // back() needs a list that is not empty, which the count of exactly one error above has
    // established.
    check(findings.back().severity == dat::Finding::Severity::error, "the error is the last finding");
  }
  if (result.outcome == SettingsOutcome::badLine) {
    const dat::Finding& error = findings.back();
    check(error.line >= result.lineNumber, "quillix's count is never above the editor's");
    const bool noted =
        error.text.find("quillix reports it as line " + std::to_string(result.lineNumber)) != std::string::npos;
    check(noted == (error.line != result.lineNumber), "the text gives quillix's line when it differs");
  }
  // A refused file ends here, since what follows compares and rewrites the table of an accepted
  // one.
  if (refused) return 0;
  check(sameTable(examined.table, plain), "an observer does not change the table");

  std::vector<settings::EntryToWrite> entries;
  for (unsigned byte = 0; byte < 256; ++byte) {
    const auto b8 = static_cast<unsigned char>(byte);
    const std::string becomes = entryText(plain.lookup(b8));
    // Bytes that become themselves are left out: 0x41 becoming "A" gives no entry, 0x41 becoming
    // "x" does. An empty entry differs from its byte as well and so is written. The comparison
    // below then also proves that a byte left out reads back as itself.
    if (becomes != std::string(1, static_cast<char>(b8))) entries.push_back({b8, becomes});
  }
  const settings::WrittenSettings written = settings::writeSettingsFile({"again"}, entries);
  check(written.outcome == settings::WrittenSettings::Outcome::ok, "every table quillix reads can be written");
  testing_support::MemorySource again(written.text, 3);
  substitution::SubstitutionTable reread;
  // This call also fills `reread`, so it has to come before the comparison of the tables.
  check(settings::loadSettings(again, reread).outcome == SettingsOutcome::ok, "the written file is accepted");
  check(sameTable(reread, plain), "the written file gives the same table");
  testing_support::MemorySource againWatched(written.text);
  // Takes a new source over the same text, as `again` has already been read by loadSettings.
  const dat::ExaminedSettings rechecked = dat::examineSettings(againWatched);
  check(rechecked.warnings == 0 && !rechecked.error, "the written file is clean");
  return 0;
}
