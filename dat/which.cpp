#include "dat/which.h"

#include "platform/console.h"
#include "platform/process.h"
#include "settings/settings_lookup.h"

namespace dat {
namespace {

std::string help() {
  return "Tells which settings file a run of quillix with the switch /N (N a digit,\n"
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

const Subcommand& which() {
  static const Subcommand subcommand("which", "[N]", {}, help);
  return subcommand;
}

}  // namespace

std::string whichLine(char digit, const std::string& path, bool noticeDue) {
  std::string line = std::string("/") + digit + ": ";
  if (path.empty()) return line + "none found: quillix would write the notice, then end with status 251\n";
  line += path;
  if (!noticeDue) return line + ", in the working directory\n";
  return line + ", beside quillix, after the notice that the working directory has none\n";
}

ExitStatus runWhich(const std::vector<std::string>& words) {
  SubcommandLine line;
  if (const std::optional<ExitStatus> ended = which().read(words, line)) return *ended;
  if (line.operands.size() > 1) return which().refuse("expected at most one N");
  std::string digits = "0123456789";
  if (line.operands.size() == 1) {
    // The switch's spelling is welcome too.
    std::string word = line.operands[0];
    if (word.size() == 2 && word[0] == '/') word.erase(0, 1);
    if (word.size() != 1 || word[0] < '0' || word[0] > '9') {
      return which().refuse("N must be a digit from 0 to 9, not '" + line.operands[0] + "'");
    }
    digits = word;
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
  return allFound || digits.size() > 1 ? ExitStatus::success : ExitStatus::notFound;
}

}  // namespace dat
