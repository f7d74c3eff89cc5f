// The command line of one subcommand: its options and its operands.
#pragma once

#include <string>
#include <vector>

#include "platform/status.h"

namespace dat {

struct SubcommandLine {
  bool help = false;
  std::vector<std::string> options;   // the options given, as typed, from those allowed
  std::vector<std::string> operands;  // every other word, in order
  std::string problem;                // empty, or what is wrong, one line without a line end
};

// Splits `words`: -h and --help ask for help; a word in `allowed` (matched
// whole, or up to its '=' for an allowed word that ends in '=') is an
// option; "--" ends the options, so that a name after it may begin with '-';
// "-" alone is an operand. Any other word that begins with '-' is a problem.
SubcommandLine parseSubcommandLine(const std::vector<std::string>& words, const std::vector<std::string>& allowed);

// "quillix-dat: cannot open NAME: REASON" and a line end, the reason in the
// words of the message texts (lower case), or the host's where it is none of
// the common ones.
std::string cannotOpenText(const std::string& name, const platform::Status& status);

}  // namespace dat
