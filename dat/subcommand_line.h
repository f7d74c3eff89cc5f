// The command line of one subcommand: its options and its operands.
#pragma once

#include <string>
#include <vector>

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

}  // namespace dat
