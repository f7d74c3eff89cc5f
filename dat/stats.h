// quillix-dat stats [/N | --table SETTINGS] [--json | --changed [-0]]
// FILE...: what a run of quillix would do to each FILE, writing nothing.
#pragma once

#include <string>
#include <vector>

#include "dat/subcommand.h"

namespace dat {

// Reports on each file named in `words` (the words after "stats"), through
// the table of /N looked up as quillix would, quillix being installed beside
// this program, or the one named by --table.
ExitStatus runStats(const std::vector<std::string>& words);

}  // namespace dat
