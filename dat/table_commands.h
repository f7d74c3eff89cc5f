// The subcommands that tell what a table will do before a run: stats (a dry
// run over files), invert (the table that undoes a table) and diff (where two
// tables differ).
#pragma once

#include <string>
#include <vector>

namespace dat {

// Exit statuses of these subcommands; 64 is a bad command line, as for
// every subcommand.
enum class TableStatus {
  success = 0,     // stats: every file reported; invert: written; diff: the same
  differ = 1,      // diff: the tables differ; invert: the table has no inverse
  refused = 2,     // a settings file that quillix would refuse
  unreadable = 3,  // a settings file not found or not readable
  fileFailed = 4,  // stats: a FILE could not be read (the others were reported)
  notWritten = 5,  // invert: OUT could not be written
  usage = 64,
};

std::string statsHelpText();
std::string invertHelpText();
std::string diffHelpText();

// `words` are the words after the subcommand's name. stats looks the table
// of /N up as quillix would, quillix being installed beside this program.
TableStatus runStats(const std::vector<std::string>& words);
TableStatus runInvert(const std::vector<std::string>& words);
TableStatus runDiff(const std::vector<std::string>& words);

}  // namespace dat
