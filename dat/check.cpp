#include "dat/check.h"

#include <algorithm>

#include "dat/table_file.h"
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
         "  -h, --help  show this text\n"
         "Exit status: 0 nothing found (nothing is written), 1 warnings only,\n"
         "2 errors, 3 a file could not be read, 64 bad command line.\n"
         "Example: quillix-dat check quillix2.dat\n";
}

const Subcommand& check() {
  static const Subcommand subcommand("check", {}, help);
  return subcommand;
}

}  // namespace

ExitStatus runCheck(const std::vector<std::string>& words) {
  SubcommandLine line;
  if (const std::optional<ExitStatus> ended = check().read(words, line)) return *ended;
  if (line.operands.empty()) return check().refuse("expected FILE");
  if (standardInputTwice(line.operands)) return check().refuse(kStandardInputOnce);

  ExitStatus worst = ExitStatus::success;
  const auto worsen = [&](ExitStatus status) { worst = std::max(worst, status); };
  for (const std::string& name : line.operands) {
    const TableFile file = openTable(name, [&](const Finding& finding) {
      platform::writeStandardOutput(findingText(shownName(name), finding));
    });
    if (file.warnings != 0) worsen(ExitStatus::warnings);
    // The findings, the error among them, are written; a file that could
    // not be read is said on standard error.
    if (file.outcome == TableFile::Outcome::unreadable) platform::writeStandardError(file.message);
    worsen(file.status());
  }
  return worst;
}

}  // namespace dat
