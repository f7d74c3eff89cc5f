#include "dat/dat_run.h"

#include "dat/check.h"
#include "dat/convert.h"
#include "dat/diff.h"
#include "dat/git_filter.h"
#include "dat/invert.h"
#include "dat/make.h"
#include "dat/show.h"
#include "dat/stats.h"
#include "dat/which.h"
#include "platform/host/console.h"

namespace dat {

std::string programHelpText() {
  return "Usage: quillix-dat SUBCOMMAND [ARGUMENTS]\n"
         "The companion of quillix: writes and examines its settings files.\n"
         "  make FROM TO FILE  write a settings file that recodes one character set\n"
         "                     to another\n"
         "  check FILE...      report what quillix would refuse or misread in a\n"
         "                     settings file\n"
         "  show FILE          show the table a settings file gives, byte by byte\n"
         "  which [N]          tell which settings file quillix /N would use here\n"
         "  stats [/N] FILE... tell what a run would do to each FILE, writing nothing\n"
         "  invert FILE [OUT]  write the settings file that undoes FILE's conversion\n"
         "  diff A B           list the bytes on which two settings files differ\n"
         "  convert [/N] (--into DIR | --in-place) PATH...\n"
         "                     convert many files, each as quillix would\n"
         "  git-filter [/N]    be git's filter process: a repository in the code page,\n"
         "                     its working tree converted\n"
         "Each subcommand's --help tells more (quillix-dat check --help).\n"
         "  -h, --help         show this text\n"
         "Exit status: each subcommand's own (see its --help), and for all of them\n"
         "64 bad arguments, 65 an unknown subcommand, 74 standard output could not\n"
         "be written.\n";
}

namespace {

struct Entry {
  const char* name;
  ExitStatus (*run)(const std::vector<std::string>& words);
};

// Every subcommand, by the name that calls it.
constexpr Entry kSubcommands[] = {
    {"make", runMake},   {"check", runCheck},     {"show", runShow},
    {"which", runWhich}, {"stats", runStats},     {"invert", runInvert},
    {"diff", runDiff},   {"convert", runConvert}, {"git-filter", runGitFilter},
};

}  // namespace

ExitStatus runDat(const std::vector<std::string>& words) {
  if (words.empty() || words[0] == "-h" || words[0] == "--help") return giveHelp(programHelpText());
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
