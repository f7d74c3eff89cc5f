#include "dat/command_line.h"

namespace dat {

CommandLine parseCommandLine(const std::vector<std::string>& words) {
  CommandLine line;
  if (words.empty()) {
    line.kind = CommandLine::Kind::help;
    return line;
  }
  std::vector<std::string> operands;
  bool optionsEnded = false;
  for (const std::string& word : words) {
    if (optionsEnded || word.size() < 2 || word[0] != '-') {
      operands.push_back(word);
    } else if (word == "--") {
      optionsEnded = true;
    } else if (word == "-s" || word == "--strict") {
      line.strict = true;
    } else if (word == "-h" || word == "--help") {
      line.kind = CommandLine::Kind::help;
      return line;
    } else {
      line.problem = "unknown option " + word;
      return line;
    }
  }
  if (operands.size() != 3) {
    line.problem = "expected FROM TO FILE, got " + std::to_string(operands.size()) + " name" +
                   (operands.size() == 1 ? "" : "s");
    return line;
  }
  line.kind = CommandLine::Kind::run;
  line.from = operands[0];
  line.to = operands[1];
  line.outputName = operands[2];
  return line;
}

}  // namespace dat
