/*
 * Reports which settings file a run with a given digit would use, by asking the lookup itself
 * rather than repeating its rules. runWhich reads the words, settles on one digit or all ten, and
 * calls settings::locateSettingsFile for each. unreadableFiles then goes through the lookup's
 * candidates again to explain those passed over, and whichLine puts the findings into words
 * without touching a file. The lines are gathered in one string and written together before the
 * status is returned.
 */
#include "dat/which.h"

#include "dat/byte_text.h"
#include "platform/host/console.h"
#include "platform/host/file.h"
#include "platform/host/process.h"
#include "settings/settings_lookup.h"
#include "settings/settings_switch.h"

namespace dat {
namespace {

// The status a run of quillix ends with when neither place has its settings
// file (app::RunStatus::settingsFailed).
constexpr int kQuillixFindsNone = 251;

std::string help() {
  return "Tells which settings file a run of quillix with the switch /N (N a digit,\n"
         "0 without a switch) would use if started in the working directory:\n"
         "quillixN.dat or QUILLIXN.DAT there, else the same beside quillix (the\n"
         "directory quillix-dat is installed in), and whether the run would first\n"
         "write the notice that the working directory has none. Without N, the\n"
         "ten digits, one a line. A file that is there but cannot be read (quillix\n"
         "passes over it) is named with the reason.\n"
         "  -h, --help  show this text\n"
         "Exit status: 0 found (without N: always), 1 not found (quillix would end\n"
         "with " +
         std::to_string(kQuillixFindsNone) +
         "), 64 bad command line.\n"
         "Example: quillix-dat which 2\n";
}

// Built at the first call and shared by the later ones, so reading the words and refusing them use
// the same description.
const Subcommand& which() {
  static const Subcommand subcommand("which", {}, help);
  return subcommand;
}

// The files that the lookup for `digit` tried before `used` (all it tried
// when `used` is empty) and passed over though they exist: one that it may
// not read or cannot open. A directory of the name is no file, and is not
// named.
std::vector<std::string> unreadableFiles(char digit, const std::string& programPath, const std::string& used) {
  std::vector<std::string> unreadable;
  for (const std::string& path : settings::lookupCandidates(digit, programPath)) {
    if (path == used) break;
    const platform::Result<platform::File> file = platform::openForReading(path);
    const platform::ErrorKind kind = file.status.kind();
    // Any other outcome adds nothing to the list, an opening that succeeds included.
    if (kind == platform::ErrorKind::accessDenied || kind == platform::ErrorKind::openFailed) {
      unreadable.push_back(quotedName(path) + " cannot be read: " + reasonText(file.status));
    }
  }
  return unreadable;
}

}  // namespace

// An empty `path` means that nothing was found, and `noticeDue` then plays no part. For a path
// found, `noticeDue` alone decides which place is named: false gives the working directory, true
// the one beside quillix.
std::string whichLine(char digit, const std::string& path, bool noticeDue, const std::string& programDirectory,
                      const std::vector<std::string>& unreadable) {
  std::string line = std::string("/") + digit + ": ";
  if (path.empty()) {
    // The directory without its last separator, unless that is all of it.
    std::string directory = programDirectory;
    // "/opt/quillix/" is shown as "/opt/quillix", while "/" stays whole; the size test also keeps
    // back() from being called on an empty string.
    if (directory.size() > 1 && (directory.back() == '/' || directory.back() == '\\')) directory.pop_back();
    line += directory.empty()
                ? "none found in the working directory (where quillix is, the host does not tell)"
                : "none found in the working directory or in " + quotedName(directory) + " (beside quillix)";
    line += ": quillix would write the notice, then end with status " + std::to_string(kQuillixFindsNone);
  } else if (!noticeDue) {
    line += quotedName(path) + ", in the working directory";
  } else {
    line += quotedName(path) + ", beside quillix, after the notice that the working directory has none";
  }
  // Two reasons A and B come out as " (A; B)"; the bracket is closed below under the same
  // condition that opened it, a list that is not empty.
  for (std::size_t i = 0; i < unreadable.size(); ++i) line += (i == 0 ? " (" : "; ") + unreadable[i];
  return line + (unreadable.empty() ? "\n" : ")\n");
}

ExitStatus runWhich(const std::vector<std::string>& words) {
  SubcommandLine line;
  // A status returned here ends the run at once; `line` is used only when there is none.
  if (const std::optional<ExitStatus> ended = which().read(words, line)) return *ended;
  if (line.operands.size() > 1) return which().refuse("expected at most one N");
  // The ten digits are the default; a single operand replaces them with its own digit.
  std::string digits = "0123456789";
  if (line.operands.size() == 1) {
    // The switch's spelling is welcome too.
    const std::optional<char> digit = settings::switchDigit(line.operands[0], settings::SwitchForm::wholeOrBare);
    if (!digit) return which().refuse("N must be a digit from 0 to 9, not '" + line.operands[0] + "'");
    digits = std::string(1, *digit);
  }

  // Asked once, so that every digit is looked up against the same program directory.
  const std::string programPath = platform::programPath();
  bool allFound = true;
  std::string answer;
  for (const char digit : digits) {
    const settings::SettingsLookup lookup = settings::locateSettingsFile(digit, programPath);
    const bool found = lookup.status.ok();
    allFound = allFound && found;
    // After a failed lookup the path is forced to be empty, because whichLine and unreadableFiles
    // both read an empty name as nothing found.
    const std::string path = found ? lookup.path : std::string();
    answer += whichLine(digit, path, lookup.noticeDue, settings::directoryPrefix(programPath),
                        unreadableFiles(digit, programPath, path));
  }
  platform::writeStandardOutput(answer);
  // With ten digits the size alone gives success, whatever was missing; `allFound` matters for a
  // single digit.
  return allFound || digits.size() > 1 ? ExitStatus::success : ExitStatus::notFound;
}

}  // namespace dat
