#include "dat/dat_run.h"

#include <string_view>

#include "app/version.h"
#include "dat/check.h"
#include "dat/convert.h"
#include "dat/diff.h"
#include "dat/filter.h"
#include "dat/git_filter.h"
#include "dat/invert.h"
#include "dat/make.h"
#include "dat/show.h"
#include "dat/stats.h"
#include "dat/which.h"
#include "platform/host/console.h"

namespace dat {
namespace {

struct Entry {
  std::string_view name;
  // What follows "quillix-dat NAME" on the subcommand's usage line.
  std::string_view synopsis;
  // The shorter one that the program's help lists, where it is shorter.
  std::string_view listed;
  // What the program's help says of it, its lines apart by '\n'.
  std::string_view summary;
  ExitStatus (*run)(const std::vector<std::string>& words);
};

// Every subcommand, by the name that calls it, in the order the help lists
// them.
constexpr Entry kSubcommands[] = {
    {"make", "[OPTIONS] FROM TO FILE", "FROM TO FILE",
     "write a settings file that recodes one character set\nto another", runMake},
    {"check", "FILE...", "", "report what quillix would refuse or misread in a\nsettings file", runCheck},
    {"show", "[--color=WHEN] FILE", "FILE", "show the table a settings file gives, byte by byte", runShow},
    {"which", "[N]", "", "tell which settings file quillix /N would use here", runWhich},
    {"stats", "[/N | --table SETTINGS] [--json | --changed [-0]] FILE...", "[/N] FILE...",
     "tell what a run would do to each FILE, writing nothing", runStats},
    {"invert", "SETTINGS [OUT]", "FILE [OUT]", "write the settings file that undoes FILE's conversion", runInvert},
    {"diff", "A B", "", "list the bytes on which two settings files differ", runDiff},
    {"convert", "[/N | --table SETTINGS] (--into DIR | --in-place) [OPTION...] [--] PATH...",
     "[/N] (--into DIR | --in-place) PATH...", "convert many files, each as quillix would", runConvert},
    {"filter", "[/N | --table SETTINGS]", "[/N]",
     "convert standard input to standard output, as quillix\nwould a file", runFilter},
    {"git-filter", "[/N | --table SETTINGS]", "[/N]",
     "be git's filter process: a repository in the code page,\nits working tree converted", runGitFilter},
};

// One entry of the help's list: `head` from the third column, `text` from
// the 22nd, on a line below the head where the head reaches that far, and
// each further line of it as far in.
std::string listed(std::string_view head, std::string_view text) {
  constexpr std::size_t kTextColumn = 21;
  std::string lines = "  ";
  lines += head;
  if (lines.size() < kTextColumn) {
    lines.append(kTextColumn - lines.size(), ' ');
  } else {
    lines += '\n';
    lines.append(kTextColumn, ' ');
  }
  for (const char c : text) {
    lines += c;
    if (c == '\n') lines.append(kTextColumn, ' ');
  }
  return lines + '\n';
}

}  // namespace

std::string programHelpText() {
  std::string text =
      "Usage: quillix-dat SUBCOMMAND [ARGUMENTS]\n"
      "The companion of quillix: writes and examines its settings files.\n";
  for (const Entry& entry : kSubcommands) {
    const std::string_view synopsis = entry.listed.empty() ? entry.synopsis : entry.listed;
    text += listed(std::string(entry.name) + " " + std::string(synopsis), entry.summary);
  }
  return text + "Each subcommand's --help tells more (quillix-dat check --help).\n" +
         listed("-h, --help", "show this text") + listed("-V, --version", "show the version and the licence") +
         "Exit status: each subcommand's own (see its --help), and for all of them\n"
         "64 bad arguments, 65 an unknown subcommand, 74 standard output could not\n"
         "be written.\n";
}

std::string listedSynopsis(std::string_view name) {
  for (const Entry& entry : kSubcommands) {
    if (entry.name == name) return std::string(entry.synopsis);
  }
  return {};
}

std::string versionText() {
  std::string_view version = app::kVersion;
  // The banner's version keeps the old program's full stop; this line is
  // read by scripts.
  if (!version.empty() && version.back() == '.') version.remove_suffix(1);
  return "quillix-dat " + std::string(version) +
         "\nCopyright 2026 the quillix developers. No licence has been granted yet: all rights are reserved.\n";
}

ExitStatus runDat(const std::vector<std::string>& words) {
  if (words.empty() || words[0] == "-h" || words[0] == "--help") return giveHelp(programHelpText());
  if (words[0] == "-V" || words[0] == "--version") return giveHelp(versionText());
  const std::string& subcommand = words[0];
  const std::vector<std::string> rest(words.begin() + 1, words.end());
  for (const Entry& entry : kSubcommands) {
    if (subcommand == entry.name) return entry.run(rest);
  }
  const bool option = !subcommand.empty() && subcommand[0] == '-';
  const std::string problem = option ? "unknown option " + subcommand : "unknown subcommand '" + subcommand + "'";
  platform::writeStandardError("quillix-dat: " + problem +
                               "\nUsage: quillix-dat SUBCOMMAND [ARGUMENTS] (--help lists them)\n");
  return option ? ExitStatus::usage : ExitStatus::unknownSubcommand;
}

}  // namespace dat
