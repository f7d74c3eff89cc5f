// quillix-dat check FILE...: reports what quillix would refuse or misread
// in each settings file, one finding a line.
#pragma once

#include <string>
#include <vector>

#include "dat/subcommand.h"

namespace dat {

// Checks each file named in `words` (the words after "check"). The status
// is the worst of the files' (unreadable over refused over warnings), or
// success when nothing was found.
ExitStatus runCheck(const std::vector<std::string>& words);

}  // namespace dat
