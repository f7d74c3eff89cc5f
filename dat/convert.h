// quillix-dat convert: many files converted by one process, each exactly as
// `quillix FILE OUT /N` converts it, into a new tree or in place.
#pragma once

#include <string>
#include <vector>

namespace dat {

// Exit statuses of convert; 64 is a bad command line and 74 a report that
// could not be written, as for every subcommand.
enum class ConvertStatus {
  success = 0,     // every entry converted, unchanged or skipped
  failed = 1,      // some entry failed (the others were converted)
  refused = 2,     // quillix would refuse the settings file; nothing written
  unreadable = 3,  // the settings file cannot be found or read; nothing written
  usage = 64,      // a malformed command line, or outputs that would be inputs
};

std::string convertHelpText();

// The report's closing line: "N files: C converted, U unchanged, S skipped,
// F failed" and a line end.
std::string convertSummaryText(std::size_t converted, std::size_t unchanged, std::size_t skipped,
                               std::size_t failed);

// `words` are the words after "convert".
ConvertStatus runConvert(const std::vector<std::string>& words);

}  // namespace dat
