// quillix-dat check FILE...: reports what quillix would refuse or misread
// in each settings file, one finding a line.
#pragma once

#include <string>
#include <vector>

namespace dat {

enum class CheckStatus {
  clean = 0,       // nothing found; nothing written
  warnings = 1,    // only warnings
  errors = 2,      // quillix would refuse a file
  unreadable = 3,  // a file could not be opened or read
};

std::string checkHelpText();

// Checks each file named in `words` (the words after "check"); returns the
// exit status: the worst of the files' (unreadable over errors over
// warnings), or the shared usage status.
int runCheck(const std::vector<std::string>& words);

}  // namespace dat
