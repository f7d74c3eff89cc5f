// The settings generator's command line:
//   quillix-dat make [--strict] FROM TO FILE
#pragma once

#include <string>
#include <vector>

namespace dat {

struct CommandLine {
  enum class Kind { run, help, bad };
  Kind kind = Kind::bad;
  bool strict = false;  // fail, writing nothing, when a byte cannot be converted
  std::string from;
  std::string to;
  std::string outputName;
  std::string problem;  // for bad: what is wrong, one line without a line end
};

// Options (-s or --strict, -h or --help) may come anywhere; "--" ends them,
// so that a name after it may begin with '-'. Exactly three other words are
// needed: the two set names and the output file's name. No words at all, or
// a help option, gives help.
CommandLine parseCommandLine(const std::vector<std::string>& words);

}  // namespace dat
