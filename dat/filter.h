// quillix-dat filter [/N | --table SETTINGS]: standard input to standard
// output, byte for byte what quillix writes for a file of the same bytes.
#pragma once

#include <string>
#include <vector>

#include "dat/subcommand.h"

namespace dat {

// Converts standard input to standard output through the table of /N,
// looked up as quillix would (quillix being installed beside this program),
// or the one named by --table; `words` are the words after "filter".
ExitStatus runFilter(const std::vector<std::string>& words);

}  // namespace dat
