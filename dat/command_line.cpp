/*
 * Goes through the words once, setting options and collecting the rest as operands, then checks
 * the operands. The result starts as bad and turns to run only at the end, so an early return with
 * a problem needs to set no kind. The first help option or bad word decides: -x -h is bad, -h -x
 * is help.
 */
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
  for (std::size_t i = 0; i < words.size(); ++i) {
    const std::string& word = words[i];
    // The length test comes first, so word[0] is read only when it exists, and a lone - counts as
    // a name.
    if (optionsEnded || word.size() < 2 || word[0] != '-') {
      operands.push_back(word);
    } else if (word == "--") {
      optionsEnded = true;
    } else if (word == "-s" || word == "--strict") {
      line.strict = true;
    } else if (word == "-t" || word == "--translit") {
      line.transliterate = true;
    } else if (word == "--controls" || word.starts_with("--controls=")) {
      std::string value;
      if (word != "--controls") {
        value = word.substr(word.find('=') + 1);
      } else if (i + 1 < words.size()) {
        // Takes the next word whatever it looks like: --controls --strict is refused for the value
        // '--strict'.
        value = words[++i];
      } else {
        line.problem = "--controls needs a value: keep or convert";
        return line;
      }
      if (value != "keep" && value != "convert") {
        line.problem = "--controls takes keep or convert, not '" + value + "'";
        return line;
      }
      line.keepControls = value == "keep";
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
  // Only the two set names are held to these rules; the third operand is a file name and may hold
  // '/'.
  for (std::size_t i = 0; i < 2; ++i) {
    if (operands[i].empty()) {
      // iconv would take it for the locale's own set, Windows for none.
      line.problem = std::string(i == 0 ? "FROM" : "TO") + " is empty: name a character set";
      return line;
    }
    // iconv would read "//TRANSLIT" or "//IGNORE" after a name as an option
    // of its own, by the C locale's rules, behind --translit's back.
    if (operands[i].find('/') != std::string::npos) {
      line.problem = "'" + operands[i] + "': a set name holds no '/' (--translit transliterates)";
      return line;
    }
  }
  line.kind = CommandLine::Kind::run;
  line.from = operands[0];
  line.to = operands[1];
  line.outputName = operands[2];
  return line;
}

}  // namespace dat
