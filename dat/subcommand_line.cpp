/*
 * Sorts words in one pass into options, operands, a wish for help and a problem, using a plain
 * list of allowed spellings. The pass runs to the end whatever it meets, so help and problem can
 * both be set, and the caller must decide which counts.
 */
#include "dat/subcommand_line.h"

#include <algorithm>

namespace dat {
namespace {

bool isAllowed(const std::string& word, const std::vector<std::string>& allowed) {
  // An allowed "--form=" matches "--form=x" and a bare "--form=", but not "--form".
  return std::ranges::any_of(allowed, [&](const std::string& option) {
    return option == word || (!option.empty() && option.back() == '=' && word.starts_with(option));
  });
}

}  // namespace

SubcommandLine parseSubcommandLine(const std::vector<std::string>& words,
                                   const std::vector<std::string>& allowed) {
  SubcommandLine line;
  bool optionsEnded = false;
  for (const std::string& word : words) {
    if (optionsEnded || word.size() < 2 || word[0] != '-') {
      line.operands.push_back(word);
    } else if (word == "--") {
      optionsEnded = true;
    } else if (word == "-h" || word == "--help") {
      line.help = true;
    } else if (isAllowed(word, allowed)) {
      // Kept as typed, with any value still attached after its '='.
      line.options.push_back(word);
    } else if (line.problem.empty()) {
      line.problem = "unknown option " + word;
    }
  }
  return line;
}

std::string cannotOpenText(const std::string& name, const platform::Status& status) {
  std::string reason = status.detail();
  switch (status.kind()) {
    case platform::ErrorKind::notFound:
      reason = "no such file";
      break;
    case platform::ErrorKind::accessDenied:
      reason = "permission denied";
      break;
    case platform::ErrorKind::isDirectory:
      reason = "is a directory";
      break;
    default:
      break;
  }
  return "quillix-dat: cannot open " + name + (reason.empty() ? "" : ": " + reason) + "\n";
}

}  // namespace dat
