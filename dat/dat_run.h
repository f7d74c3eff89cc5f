// quillix-dat, the settings-file toolkit: the first word names the
// subcommand, the rest are its own.
#pragma once

#include <string>
#include <vector>

#include "dat/subcommand.h"

namespace dat {

std::string programHelpText();

// The version and the licence, two lines: what --version and -V write.
std::string versionText();

// Runs the subcommand that `words` (the arguments after the program name)
// name. Writes its texts to the console and returns the exit status.
ExitStatus runDat(const std::vector<std::string>& words);

}  // namespace dat
