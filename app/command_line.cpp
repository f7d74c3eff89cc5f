/*
 * The number of words decides which position may hold a switch. An output name that is not given
 * is derived from the input's, and the defaults of CommandLine stand for what the words leave
 * open.
 */
#include "app/command_line.h"

namespace app {
namespace {

bool isSwitch(const std::string& word) {
  return word.size() >= 2 && word[0] == '/' && word[1] >= '0' && word[1] <= '9';
}

}  // namespace

std::string deriveOutputName(const std::string& inputName) {
  // Without a '.', find gives npos and substr keeps the whole name.
  return inputName.substr(0, inputName.find('.')) + ".qlx";
}

CommandLine parseCommandLine(const std::vector<std::string>& arguments) {
  CommandLine line;
  if (arguments.empty()) return line;
  line.kind = CommandLine::Kind::run;
  line.inputName = arguments[0];
  if (arguments.size() == 1) {
    line.outputName = deriveOutputName(line.inputName);
    return line;
  }
  const std::string& second = arguments[1];
  if (arguments.size() == 2) {
    if (second.empty() || second[0] != '/') {
      line.outputName = second;
    } else if (isSwitch(second)) {
      line.outputName = deriveOutputName(line.inputName);
      line.digit = second[1];
    } else {
      line.kind = CommandLine::Kind::badSwitch;
    }
    return line;
  }
  // Checked before the output name is stored, so badSwitch leaves outputName empty.
  if (!isSwitch(arguments[2])) {
    line.kind = CommandLine::Kind::badSwitch;
    return line;
  }
  line.outputName = second;
  line.digit = arguments[2][1];
  return line;
}

}  // namespace app
