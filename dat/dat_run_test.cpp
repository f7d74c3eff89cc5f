/*
 * Compares the program's whole help text with one literal, so that a synopsis, a summary or the
 * column width cannot change in the subcommand table, nor a subcommand be added or moved there,
 * without this literal changing too.
 */
#include "dat/dat_run.h"

#include <gtest/gtest.h>

namespace {

// The list is made from the table: a head that reaches the text's column
// puts its text on the next line, and every further line of a text starts
// in that column.
TEST(ProgramHelp, ListsEverySubcommandInOneColumn) {
  // The entry for stats is the tightest that stays on one line: two spaces of indent and the 18
  // characters of "stats [/N] FILE..." make 20, one short of the 21 that come before the text, so
  // a single space parts them. The head of convert is longer than that and sends its text to the
  // next line. Where the table has no shorter synopsis, as for which, the full one stands here, so
  // a longer usage line there also alters this text.
  EXPECT_EQ(dat::programHelpText(),
            "Usage: quillix-dat SUBCOMMAND [ARGUMENTS]\n"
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
            "  filter [/N]        convert standard input to standard output, as quillix\n"
            "                     would a file\n"
            "  git-filter [/N]    be git's filter process: a repository in the code page,\n"
            "                     its working tree converted\n"
            "Each subcommand's --help tells more (quillix-dat check --help).\n"
            "  -h, --help         show this text\n"
            "  -V, --version      show the version and the licence\n"
            "Exit status: each subcommand's own (see its --help), and for all of them\n"
            "64 bad arguments, 65 an unknown subcommand, 74 standard output could not\n"
            "be written.\n");
}

}  // namespace
