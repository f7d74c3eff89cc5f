/*
 * Answers which settings file each digit would use by running quillix's own lookup and putting the
 * findings into words. runWhich parses the words, narrows ten digits to one when N is given, looks
 * each digit up from the same program path and joins the lines that whichLine builds. Nothing is
 * looked up until the command line has passed its checks, and the answer is written in one piece
 * after the last lookup.
 */
#include "dat/which_run.h"

#include "dat/dat_run.h"
#include "dat/subcommand_line.h"
#include "platform/console.h"
#include "platform/process.h"
#include "settings/settings_lookup.h"

namespace dat {

std::string whichHelpText() {
  return "Usage: quillix-dat which [N]\n"
         "Tells which settings file a run of quillix with the switch /N (N a digit,\n"
         "0 without a switch) would use if started in the working directory:\n"
         "quillixN.dat or QUILLIXN.DAT there, else the same beside quillix (the\n"
         "directory quillix-dat is installed in), and whether the run would first\n"
         "write the notice that the working directory has none. Without N, the\n"
         "ten digits, one a line.\n"
         "  -h, --help  show this text\n"
         "Exit status: 0 found (without N: always), 1 not found (quillix would end\n"
         "with 251), 64 bad command line.\n"
         "Example: quillix-dat which 2\n";
}

// An empty path is tested first, so noticeDue counts only for a file that was found. For example
// '2', "quillix2.dat" and false give "/2: quillix2.dat, in the working directory".
std::string whichLine(char digit, const std::string& path, bool noticeDue) {
  std::string line = std::string("/") + digit + ": ";
  if (path.empty()) return line + "none found: quillix would write the notice, then end with status 251\n";
  line += path;
  if (!noticeDue) return line + ", in the working directory\n";
  return line + ", beside quillix, after the notice that the working directory has none\n";
}

int runWhich(const std::vector<std::string>& words) {
  const SubcommandLine line = parseSubcommandLine(words, {});
  if (line.help) {
    platform::writeStandardOutput(whichHelpText());
    return static_cast<int>(WhichStatus::found);
  }
  std::string problem = line.problem;
  std::string digits = "0123456789";
  if (problem.empty() && line.operands.size() > 1) problem = "expected at most one N";
  if (problem.empty() && line.operands.size() == 1) {
    // The switch's spelling is welcome too.
    std::string word = line.operands[0];
    // Only a two-character word loses its slash: "/2" becomes "2", while "/" and "/12" stay as
    // they are and fail the digit test.
    if (word.size() == 2 && word[0] == '/') word.erase(0, 1);
    if (word.size() != 1 || word[0] < '0' || word[0] > '9') {
      problem = "N must be a digit from 0 to 9, not '" + line.operands[0] + "'";
    }
    digits = word;
  }
  if (!problem.empty()) {
    platform::writeStandardError("quillix-dat: " + problem +
                                 "\nUsage: quillix-dat which [N] (--help tells more)\n");
    return static_cast<int>(DispatchStatus::usage);
  }

  const std::string programPath = platform::programPath();
  bool allFound = true;
  std::string answer;
  for (const char digit : digits) {
    const settings::SettingsLookup lookup = settings::locateSettingsFile(digit, programPath);
    const bool found = lookup.status.ok();
    allFound = allFound && found;
    answer += whichLine(digit, found ? lookup.path : std::string(), lookup.noticeDue);
  }
  platform::writeStandardOutput(answer);
  // More than one digit means that N was not given, and then missing files do not change the
  // status.
  return static_cast<int>(allFound || digits.size() > 1 ? WhichStatus::found : WhichStatus::notFound);
}

}  // namespace dat
