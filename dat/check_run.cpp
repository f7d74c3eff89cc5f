/*
 * Examines each named settings file in turn, with findings going to standard output and failures
 * to open or read going to standard error. Help and command line problems end the run before a
 * file is opened. One running status gathers the results of all files and becomes the exit status
 * after the last.
 */
#include "dat/check_run.h"

#include <algorithm>

#include "dat/dat_run.h"
#include "dat/settings_check.h"
#include "dat/subcommand_line.h"
#include "platform/console.h"
#include "platform/file.h"

namespace dat {

std::string checkHelpText() {
  return "Usage: quillix-dat check FILE...\n"
         "Reads each settings FILE as quillix does and reports, one a line, what\n"
         "quillix would refuse (error) or almost certainly misread (warning):\n"
         "  FILE:LINE: error: TEXT     a malformed or blank entry line\n"
         "  FILE: error: TEXT          no delimiter definition\n"
         "  FILE:LINE: warning: TEXT   a replacement that runs on into the next\n"
         "                             entry line, is cut at 20 bytes or at a zero\n"
         "                             byte, or that the file ends in; a byte given twice\n"
         "LINE counts every line end, as an editor does.\n"
         "  -h, --help  show this text\n"
         "Exit status: 0 nothing found (nothing is written), 1 warnings only,\n"
         "2 errors, 3 a file could not be read, 64 bad command line.\n"
         "Example: quillix-dat check quillix2.dat\n";
}

int runCheck(const std::vector<std::string>& words) {
  const SubcommandLine line = parseSubcommandLine(words, {});
  // Help is looked at before the problem, so a line that has both shows the help and succeeds.
  if (line.help) {
    platform::writeStandardOutput(checkHelpText());
    return static_cast<int>(CheckStatus::clean);
  }
  // A problem found by the parser is kept; the missing FILE is named only when there is no other.
  std::string problem = line.problem;
  if (problem.empty() && line.operands.empty()) problem = "expected FILE";
  if (!problem.empty()) {
    platform::writeStandardError("quillix-dat: " + problem +
                                 "\nUsage: quillix-dat check FILE... (--help tells more)\n");
    return static_cast<int>(DispatchStatus::usage);
  }

  CheckStatus worst = CheckStatus::clean;
  // Relies on CheckStatus rising with severity: files that give warnings (1), unreadable (3) and
  // clean (0) end at 3, in whatever order they come.
  const auto worsen = [&](CheckStatus status) { worst = std::max(worst, status); };
  for (const std::string& name : line.operands) {
    platform::Result<platform::File> file = platform::openForReading(name);
    if (!file.status.ok()) {
      platform::writeStandardError(cannotOpenText(name, file.status));
      worsen(CheckStatus::unreadable);
      // A file that cannot be opened does not stop the run; the files after it are still checked.
      continue;
    }
    const ExaminedSettings examined = examineSettings(
        file.value, [&](const Finding& finding) { platform::writeStandardOutput(findingText(name, finding)); });
    // Three separate tests, not a chain, because one file can have warnings, an error and a failed
    // read together; worsen keeps the worst.
    if (examined.warnings != 0) worsen(CheckStatus::warnings);
    if (examined.error) worsen(CheckStatus::errors);
    if (examined.result.outcome == settings::SettingsOutcome::readFailed) {
      platform::writeStandardError("quillix-dat: cannot read " + name + "\n");
      worsen(CheckStatus::unreadable);
    }
  }
  return static_cast<int>(worst);
}

}  // namespace dat
