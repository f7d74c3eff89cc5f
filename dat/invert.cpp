#include "dat/invert.h"

#include "dat/byte_text.h"
#include "dat/settings_output.h"
#include "dat/table_file.h"
#include "dat/table_invert.h"
#include "platform/host/console.h"
#include "platform/host/file.h"
#include "settings/settings_writer.h"
#include "substitution/inverse_table.h"

namespace dat {
namespace {

std::string help() {
  return "Writes the settings file of the reverse conversion to OUT (standard\n"
         "output without OUT, or with -): a file converted by SETTINGS and then by\n"
         "OUT is the file again. SETTINGS must change each byte it changes into\n"
         "one byte, no two into the same one, and none into a byte it leaves as\n"
         "it is; otherwise every reason is listed with its line (or, where bytes\n"
         "become several bytes, one line says so).\n"
         "  -h, --help  show this text\n"
         "Exit status: 0 written, 1 the table has no inverse, 2 quillix would\n"
         "refuse SETTINGS, 3 it cannot be read, 5 OUT cannot be written, 64 bad\n"
         "arguments.\n"
         "Example: quillix-dat invert brackets.dat unbrackets.dat\n";
}

const Subcommand& invert() {
  static const Subcommand subcommand("invert", {}, help);
  return subcommand;
}

void error(const std::string& text) { platform::writeStandardError(text); }

// How many of the bytes that become several bytes the reason names.
constexpr std::size_t kBytesNamed = 3;

// Why a table whose entries make several bytes of one has no inverse: an
// entry turns one byte into bytes, never several into one. One reason for
// all such bytes, naming the first few; nothing after the list, so that
// more can follow it.
std::string severalBytesReason(const TableFacts& facts, const std::vector<InversionProblem>& problems) {
  std::vector<unsigned char> bytes;
  for (const InversionProblem& found : problems) {
    if (found.kind == InversionProblem::Kind::severalBytes) bytes.push_back(found.byte);
  }
  if (bytes.empty()) return {};
  std::string reason = bytes.size() == 1 ? "1 byte becomes" : std::to_string(bytes.size()) + " bytes become";
  reason += " several bytes, which no settings file can turn back into one: ";
  for (std::size_t i = 0; i < bytes.size() && i < kBytesNamed; ++i) {
    if (i > 0) reason += i + 1 == bytes.size() ? " and " : ", ";
    reason += shownByte(bytes[i]) + " on line " + std::to_string(facts.line[bytes[i]]);
  }
  if (bytes.size() > kBytesNamed) reason += " and " + std::to_string(bytes.size() - kBytesNamed) + " more";
  return reason;
}

// Each reason why `facts` has no inverse, one a line.
void reportProblems(const TableFacts& facts, const std::vector<InversionProblem>& problems) {
  for (const InversionProblem& found : problems) {
    const std::string place = facts.placeOf(found.byte) + ": error: " + shownByte(found.byte);
    switch (found.kind) {
      case InversionProblem::Kind::sameTarget:
        error(place + " becomes " + shownByte(found.target) + ", as " + shownByte(found.other) + " does on line " +
              std::to_string(facts.line[found.other]) + "\n");
        break;
      case InversionProblem::Kind::targetUnchanged:
        error(place + " becomes " + shownByte(found.target) + ", which the table leaves as it is\n");
        break;
      case InversionProblem::Kind::deletion:
        error(place + " is deleted: nothing can bring it back\n");
        break;
      case InversionProblem::Kind::severalBytes:
        break;  // told by severalBytesReason, in one line for all
    }
  }
}

}  // namespace

ExitStatus runInvert(const std::vector<std::string>& words) {
  SubcommandLine line;
  if (const std::optional<ExitStatus> ended = invert().read(words, line)) return *ended;
  if (line.operands.empty() || line.operands.size() > 2) {
    return invert().refuse("give SETTINGS and at most one OUT");
  }
  // Written over its own input, the table would be gone whatever came of it.
  if (line.operands.size() == 2 && line.operands[1] != "-" &&
      platform::sameFile(line.operands[0], line.operands[1])) {
    return invert().refuse("OUT is SETTINGS itself (" + quotedName(line.operands[1]) + "): give another name");
  }
  const TableFile table = openTable(line.operands[0]);
  if (table.outcome != TableFile::Outcome::ok) return table.refuse();
  const TableFacts& facts = table.facts;

  const Inversion inversion = invertTable(facts.table);
  // Bytes made several bytes settle it: whatever else the table does, one
  // line says why.
  const std::string severalBytes = severalBytesReason(facts, inversion.problems);
  if (!severalBytes.empty()) {
    // Its output is still read back where no two of its strings collide.
    const std::string wayBack =
        substitution::checkUndo(facts.table).undoable()
            ? "; quillix-dat filter --undo --table " +
                  (isStandardInput(line.operands[0]) ? std::string("SETTINGS") : quotedName(facts.name)) +
                  " reads its output back"
            : std::string();
    error("quillix-dat invert: " + quotedName(facts.name) + " has no inverse: " + severalBytes + wayBack + "\n");
    return ExitStatus::differ;
  }
  if (!inversion.problems.empty()) {
    reportProblems(facts, inversion.problems);
    error("quillix-dat invert: " + quotedName(facts.name) + " has no inverse\n");
    return ExitStatus::noInverse;
  }

  std::vector<settings::EntryToWrite> entries;
  for (const unsigned char byte : inversion.entries) {
    const substitution::Entry& entry = inversion.inverse.lookup(byte);
    entries.push_back({byte, std::string(entry.bytes())});
  }
  const settings::WrittenSettings written =
      settings::writeSettingsFile({"The inverse of " + facts.name + ", written by quillix-dat invert."}, entries);
  if (written.outcome != settings::WrittenSettings::Outcome::ok) {
    error(quotedName(facts.name) +
          ": error: the inverse's replacements hold every byte but LF: no byte is free to be its delimiter\n");
    error("quillix-dat invert: " + quotedName(facts.name) + " has no inverse that can be written\n");
    return ExitStatus::noInverse;
  }
  const std::string out = line.operands.size() == 2 ? line.operands[1] : "-";
  const platform::Status put = writeSettingsOutput(out, written.text);
  if (!put.ok()) {
    error("quillix-dat invert: cannot write " + quotedName(out) + ": " + put.detail() + "\n");
    return ExitStatus::notWritten;
  }
  return ExitStatus::success;
}

}  // namespace dat
