#include "dat/dat_run.h"

#include "dat/check_run.h"
#include "dat/convert.h"
#include "dat/generator_run.h"
#include "dat/show_run.h"
#include "dat/table_commands.h"
#include "dat/which_run.h"
#include "platform/console.h"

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
         "Each subcommand's --help tells more (quillix-dat check --help).\n"
         "  -h, --help         show this text\n"
         "Exit status: each subcommand's own (see its --help), and for all of them\n"
         "64 bad arguments, 65 an unknown subcommand, 74 standard output could not\n"
         "be written.\n";
}

int runDat(const std::vector<std::string>& words) {
  if (words.empty() || words[0] == "-h" || words[0] == "--help") {
    platform::writeStandardOutput(programHelpText());
    return static_cast<int>(DispatchStatus::success);
  }
  const std::string& subcommand = words[0];
  const std::vector<std::string> rest(words.begin() + 1, words.end());
  if (subcommand == "make") return static_cast<int>(runGenerator(rest));
  if (subcommand == "check") return runCheck(rest);
  if (subcommand == "show") return runShow(rest);
  if (subcommand == "which") return runWhich(rest);
  if (subcommand == "stats") return static_cast<int>(runStats(rest));
  if (subcommand == "invert") return static_cast<int>(runInvert(rest));
  if (subcommand == "diff") return static_cast<int>(runDiff(rest));
  if (subcommand == "convert") return static_cast<int>(runConvert(rest));
  const bool option = !subcommand.empty() && subcommand[0] == '-';
  const std::string problem = option ? "unknown option " + subcommand : "unknown subcommand '" + subcommand + "'";
  platform::writeStandardError("quillix-dat: " + problem +
                               "\nUsage: quillix-dat SUBCOMMAND [ARGUMENTS] (--help lists them)\n");
  return static_cast<int>(option ? DispatchStatus::usage : DispatchStatus::unknownSubcommand);
}

}  // namespace dat
