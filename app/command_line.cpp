/*
 * Goes by the number of words, filling a CommandLine that starts out as usage. Only with exactly
 * two words does the second one's first character decide between a switch and an output name.
 */
#include "app/command_line.h"

#include <optional>

#include "settings/settings_switch.h"

namespace app {

std::string deriveOutputName(const std::string& inputName) {
  // Without a '.', find returns npos and substr keeps the whole name: "DATA" gives "DATA.qlx".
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
    } else if (const std::optional<char> digit = settings::switchDigit(second, settings::SwitchForm::leading)) {
      line.outputName = deriveOutputName(line.inputName);
      line.digit = *digit;
    } else {
      line.kind = CommandLine::Kind::badSwitch;
    }
    return line;
  }
  const std::optional<char> digit = settings::switchDigit(arguments[2], settings::SwitchForm::leading);
  if (!digit) {
    // The output name stays empty here, so a caller must look at the kind before using the names.
    line.kind = CommandLine::Kind::badSwitch;
    return line;
  }
  line.outputName = second;
  line.digit = *digit;
  return line;
}

}  // namespace app
