// quillix-dat, the settings-file toolkit: the first word names the
// subcommand, the rest are its own.
#pragma once

#include <string>
#include <vector>

namespace dat {

// Statuses that every subcommand shares; each subcommand's own statuses lie
// below them.
enum class DispatchStatus {
  success = 0,
  usage = 64,              // bad arguments to a subcommand, or no subcommand word after options
  unknownSubcommand = 65,  // the first word names no subcommand
  outputFailed = 74,       // what was written to standard output did not reach it
};

std::string programHelpText();

// Runs the subcommand that `words` (the arguments after the program name)
// name. Writes its texts to the console and returns the exit status.
int runDat(const std::vector<std::string>& words);

}  // namespace dat
