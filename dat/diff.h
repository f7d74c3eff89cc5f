// quillix-dat diff A B: the bytes on which the tables of two settings files
// differ.
#pragma once

#include <string>
#include <vector>

#include "dat/subcommand.h"

namespace dat {

// Compares the tables of the two settings files named in `words` (the words
// after "diff"). The status is differ when they differ, else success.
ExitStatus runDiff(const std::vector<std::string>& words);

}  // namespace dat
