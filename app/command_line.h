// The command line: quillix IN [OUT] [/0../9].
#pragma once

#include <string>
#include <vector>

namespace app {

struct CommandLine {
  enum class Kind { run, usage, badSwitch };
  Kind kind = Kind::usage;
  std::string inputName;   // exactly as typed
  std::string outputName;  // as typed, or derived from inputName
  char digit = '0';        // '0' to '9': which settings file
};

// Analyses the words after the program name. No words: usage. One word: the
// input, with the derived output name. Two: the input and either a switch
// ("/" and a digit, anything after the digit ignored) or the output name.
// Three or more: the input, the output (taken as it is, even when it begins
// with '/') and a switch; words after the third are ignored. A word in the
// switch's place that is not "/" and a digit makes the kind badSwitch.
CommandLine parseCommandLine(const std::vector<std::string>& arguments);

// The input name cut at its first '.' (directory part included), with ".qlx"
// appended: "DATA.TXT" gives "DATA.qlx", "A.B.C" gives "A.qlx".
std::string deriveOutputName(const std::string& inputName);

}  // namespace app
