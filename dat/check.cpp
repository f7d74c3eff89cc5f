/*
 * Runs each settings file named on the command line through openTable, writes the findings as they
 * are reported, and folds the files' results into one exit status. runCheck first has the
 * Subcommand from check() read the words, which can already end the run, then takes the operands
 * one after another, so a refused or unreadable file does not stop the later ones. With --undo, a
 * file whose outcome is ok also gets a verdict line. That verdict is kept apart from the running
 * worst status and joined to it at the end.
 */
#include "dat/check.h"

#include <algorithm>

#include "dat/byte_text.h"
#include "dat/table_file.h"
#include "dat/undo_table.h"
#include "platform/host/console.h"

namespace dat {
namespace {

std::string help() {
  return "Reads each settings FILE as quillix does and reports, one a line, what\n"
         "quillix would refuse (error) or almost certainly misread (warning):\n"
         "  FILE:LINE: error: TEXT     a malformed or blank entry line\n"
         "  FILE: error: TEXT          no delimiter definition\n"
         "  FILE:LINE: warning: TEXT   a replacement that runs on into the next\n"
         "                             entry line, is cut at 20 bytes or at a zero\n"
         "                             byte, or that the file ends in; a byte given twice\n"
         "LINE counts every line end, as an editor does. FILE - is standard input\n"
         "(named <stdin> in the findings).\n"
         "  --undo      also say, for each FILE quillix would take, whether its\n"
         "              conversion can be undone (filter --undo) and why not:\n"
         "                FILE can be undone\n"
         "                FILE cannot be undone: 0x41 and 0x42 both become \"x\"\n"
         "              no two bytes may become the same string, and no string a\n"
         "              byte becomes (or an unchanged byte) may begin another\n"
         "  -h, --help  show this text\n"
         "Exit status: 0 nothing found (nothing is written), 1 warnings only,\n"
         "2 errors, 3 a file could not be read, 7 with --undo, a file cannot be\n"
         "undone (and none has errors or could not be read), 64 bad command line.\n"
         "Example: quillix-dat check quillix2.dat\n";
}

const Subcommand& check() {
  static const Subcommand subcommand("check", {{"--undo", "", ""}}, help);
  return subcommand;
}

// Whether the table of the file `name` can be undone: "NAME can be undone",
// with the bytes it deletes in parentheses, or conflictsText's line.
std::string undoVerdictText(const std::string& name, const substitution::SubstitutionTable& table,
                            const substitution::UndoCheck& verdict) {
  if (!verdict.undoable()) return conflictsText(name, table, verdict) + "\n";
  const std::string deleted = deletedBytesText(verdict.deleted);
  return quotedName(name) + " can be undone" + (deleted.empty() ? "" : " (" + deleted + ")") + "\n";
}

}  // namespace

ExitStatus runCheck(const std::vector<std::string>& words) {
  SubcommandLine line;
  if (const std::optional<ExitStatus> ended = check().read(words, line)) return *ended;
  if (line.operands.empty()) return check().refuse("expected FILE");
  if (standardInputTwice(line.operands)) return check().refuse(kStandardInputOnce);

  const bool undo = line.given("--undo");
  ExitStatus worst = ExitStatus::success;
  // Keeps the larger of two statuses, so the numeric order of ExitStatus has to be its order of
  // severity. cannotUndo must not go through here: as 7 it would outrank a refused file (2) and an
  // unreadable one (3).
  const auto worsen = [&](ExitStatus status) { worst = std::max(worst, status); };
  // A file that cannot be undone ranks above warnings and below a file
  // refused or not read.
  bool notUndoable = false;
  for (const std::string& name : line.operands) {
    const TableFile file = openTable(name, [&](const Finding& finding) {
      platform::writeStandardOutput(findingText(shownName(name), finding));
    });
    if (file.warnings != 0) worsen(ExitStatus::warnings);
    // The findings, the error among them, are written; a file that could
    // not be read is said on standard error.
    if (file.outcome == TableFile::Outcome::unreadable) platform::writeStandardError(file.message);
    worsen(file.status());
    // The table is consulted only on ok; a file with another outcome gets no verdict line, and its
    // own status speaks for it.
    if (undo && file.outcome == TableFile::Outcome::ok) {
      const substitution::UndoCheck verdict = substitution::checkUndo(file.facts.table);
      platform::writeStandardOutput(undoVerdictText(shownName(name), file.facts.table, verdict));
      if (!verdict.undoable()) notUndoable = true;
    }
  }
  // One file with warnings and one that cannot be undone leave worst at 1, below refused, so the
  // result is 7. With a refused file among them worst is 2, and 2 is returned.
  if (notUndoable && worst < ExitStatus::refused) return ExitStatus::cannotUndo;
  return worst;
}

}  // namespace dat
