// Any list of words on the command line (the input split at each zero byte;
// no input is no words). The analysis must follow the rules: no words gives
// the usage; the first word is the input name; one word derives the output
// name; two words are the input and either a switch or the output name;
// three or more are the input, the output taken as it is and a switch, and
// words after the third change nothing; anything in the switch's place that
// is not '/' and a digit is a bad switch.
#include <string>
#include <vector>

#include "app/command_line.h"
#include "fuzz/fuzz_check.h"

namespace {

using app::CommandLine;
using fuzzing::check;

bool isSwitch(const std::string& word) {
  return word.size() >= 2 && word[0] == '/' && word[1] >= '0' && word[1] <= '9';
}

// The derived name: the input up to its first '.', then ".qlx".
void checkDerived(const std::string& input, const std::string& output) {
  const std::string suffix = ".qlx";
  check(
      output.size() >= suffix.size() && output.compare(output.size() - suffix.size(), suffix.size(), suffix) == 0,
      "a derived name ends in .qlx");
  const std::string stem = output.substr(0, output.size() - suffix.size());
  check(stem.find('.') == std::string::npos, "a derived name's stem holds no '.'");
  check(input.compare(0, stem.size(), stem) == 0, "a derived name's stem begins the input name");
  check(stem.size() == input.size() || input[stem.size()] == '.', "a derived name's stem ends at the first '.'");
}

void checkRun(const CommandLine& line, const std::string& output, char digit) {
  check(line.kind == CommandLine::Kind::run, "the kind is run");
  check(line.outputName == output, "the output name follows the rules");
  check(line.digit == digit, "the digit follows the rules");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const unsigned char* data, std::size_t size) {
  std::vector<std::string> words;
  if (size > 0) {
    words.emplace_back();
    for (std::size_t i = 0; i < size; ++i) {
      if (data[i] == 0) {
        words.emplace_back();
      } else {
        words.back().push_back(static_cast<char>(data[i]));
      }
    }
  }
  const CommandLine line = app::parseCommandLine(words);
  if (words.empty()) {
    check(line.kind == CommandLine::Kind::usage, "no words give the usage");
    return 0;
  }
  check(line.inputName == words[0], "the first word is the input name");
  const std::string derived = app::deriveOutputName(words[0]);
  checkDerived(words[0], derived);
  switch (words.size()) {
    case 1:
      checkRun(line, derived, '0');
      break;
    case 2:
      if (!words[1].empty() && words[1][0] == '/') {
        if (isSwitch(words[1])) {
          checkRun(line, derived, words[1][1]);
        } else {
          check(line.kind == CommandLine::Kind::badSwitch, "a '/' without a digit is a bad switch");
        }
      } else {
        checkRun(line, words[1], '0');
      }
      break;
    default:
      if (isSwitch(words[2])) {
        checkRun(line, words[1], words[2][1]);
      } else {
        check(line.kind == CommandLine::Kind::badSwitch, "a third word that is not a switch is a bad switch");
      }
      if (words.size() > 3) {
        const CommandLine firstThree = app::parseCommandLine({words[0], words[1], words[2]});
        check(firstThree.kind == line.kind && firstThree.inputName == line.inputName &&
                  firstThree.outputName == line.outputName && firstThree.digit == line.digit,
              "words after the third are ignored");
      }
      break;
  }
  return 0;
}
