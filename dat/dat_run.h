// quillix-dat, the settings-file toolkit: the first word names the
// subcommand, the rest are its own.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "dat/subcommand.h"

namespace dat {

// The program's help, its list of subcommands made from the table of them
// that runDat dispatches by.
std::string programHelpText();

// What the usage line of the subcommand `name` gives after its name, from
// the same table; empty for a name the table lacks.
std::string listedSynopsis(std::string_view name);

// The version and the licence, two lines: what --version and -V write.
std::string versionText();

// Runs the subcommand that `words` (the arguments after the program name)
// name. Writes its texts to the console and returns the exit status.
ExitStatus runDat(const std::vector<std::string>& words);

}  // namespace dat
