// The settings generator's command line:
//   quillix-dat make [--strict] [--translit] [--controls keep|convert] FROM TO FILE
#pragma once

#include <string>
#include <vector>

namespace dat {

struct CommandLine {
  enum class Kind { run, help, bad };
  Kind kind = Kind::bad;
  bool strict = false;         // fail, writing nothing, when a byte cannot be converted
  bool transliterate = false;  // take the host's approximation where TO lacks a character
  bool keepControls = false;   // leave 0x00-0x1F and 0x7F as they are
  std::string from;
  std::string to;
  std::string outputName;
  std::string problem;  // for bad: what is wrong, one line without a line end
};

// Options (-s or --strict, -t or --translit, --controls keep or convert,
// also written --controls=keep, -h or --help) may come anywhere; "--" ends them,
// so that a name after it may begin with '-'. Exactly three other words are
// needed: the two set names (not empty, without '/') and the output file's
// name. No words at all, or a help option, gives help.
CommandLine parseCommandLine(const std::vector<std::string>& words);

}  // namespace dat
