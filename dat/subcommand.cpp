/*
 * Reads a subcommand's words into a SubcommandLine and builds the messages that subcommands share.
 * A subcommand calls read, which runs parse and then either answers itself, with the help or a
 * refusal, or returns nothing so that the subcommand goes on with the filled line. The option
 * table given to the constructor decides which words are options and which of them take a value.
 */
#include "dat/subcommand.h"

#include <algorithm>
#include <utility>

#include "dat/byte_text.h"
#include "dat/dat_run.h"
#include "platform/host/console.h"
#include "settings/settings_switch.h"

namespace dat {

bool SubcommandLine::given(const std::string& name) const { return count(name) != 0; }

std::optional<std::string> SubcommandLine::value(const std::string& name) const {
  // Searching from the back makes the last one win: --table a --table b gives b. A flag that was
  // given yields an empty string, not nothing.
  const auto last = std::find_if(options.rbegin(), options.rend(), [&](const Given& o) { return o.name == name; });
  if (last == options.rend()) return std::nullopt;
  return last->value;
}

std::size_t SubcommandLine::count(const std::string& name) const {
  return static_cast<std::size_t>(
      std::count_if(options.begin(), options.end(), [&](const Given& o) { return o.name == name; }));
}

Subcommand::Subcommand(const std::string& name, std::vector<Option> options, std::string (*help)(),
                       bool takesSwitch)
    : Subcommand(name, listedSynopsis(name), std::move(options), help, takesSwitch) {}

// `help` is called by helpText without a check, so it must point to a function.
Subcommand::Subcommand(std::string name, std::string synopsis, std::vector<Option> options, std::string (*help)(),
                       bool takesSwitch)
    : name_(std::move(name)),
      synopsis_(std::move(synopsis)),
      options_(std::move(options)),
      help_(help),
      takesSwitch_(takesSwitch) {}

SubcommandLine Subcommand::parse(const std::vector<std::string>& words) const {
  SubcommandLine line;
  std::size_t i = 0;
  // Only the first word can be the switch, and only as '/' and one digit: a
  // later "/5" is a file of that name.
  if (takesSwitch_ && !words.empty()) {
    line.digit = settings::switchDigit(words[0], settings::SwitchForm::whole);
    if (line.digit) i = 1;
  }
  bool optionsEnded = false;
  for (; i < words.size(); ++i) {
    const std::string& word = words[i];
    // The size test makes "-" and an empty word operands.
    if (optionsEnded || word.size() < 2 || word[0] != '-') {
      line.operands.push_back(word);
      continue;
    }
    if (word == "--") {
      optionsEnded = true;
      continue;
    }
    // Tested before the option table, so an entry spelled -h or --help there would not be reached.
    if (word == "-h" || word == "--help") {
      line.help = true;
      return line;
    }
    // "--table=u.dat" splits at 7 into "--table" and "u.dat". Without '=', find gives npos and
    // substr keeps the whole word.
    const std::size_t equals = word.find('=');
    const std::string spelled = word.substr(0, equals);
    const auto option = std::find_if(options_.begin(), options_.end(), [&](const Option& o) {
      return spelled == o.name || (!o.alias.empty() && spelled == o.alias);
    });
    const bool takesValue = option != options_.end() && !option->needs.empty();
    // A flag written with '=' is refused as unknown too, since it has no place for a value.
    if (option == options_.end() || (equals != std::string::npos && !takesValue)) {
      line.problem = "unknown option " + word;
      return line;
    }
    std::string value;
    if (equals != std::string::npos) {
      value = word.substr(equals + 1);
    } else if (takesValue) {
      if (i + 1 == words.size()) {
        line.problem = option->name + " needs " + option->needs;
        return line;
      }
      // The next word is taken whatever it looks like, so "--table -q" gives the value "-q". The
      // increment keeps the loop from reading it again.
      value = words[++i];
    }
    // Stores the name, not the spelling typed, because given, value and count compare names only.
    line.options.push_back({option->name, value});
  }
  return line;
}

std::optional<ExitStatus> Subcommand::read(const std::vector<std::string>& words, SubcommandLine& line) const {
  // Replaces whatever `line` held before. parse returns at the first help or problem, so the two
  // are not set together.
  line = parse(words);
  if (line.help) return giveHelp(helpText());
  if (!line.problem.empty()) return refuse(line.problem);
  return std::nullopt;
}

std::string Subcommand::usageLine() const { return "Usage: quillix-dat " + name_ + " " + synopsis_ + "\n"; }

std::string Subcommand::helpText() const { return usageLine() + help_(); }

ExitStatus Subcommand::refuse(const std::string& problem) const {
  std::string usage = usageLine();
  // Inserts before the final line end, which keeps the hint on the usage line.
  usage.insert(usage.size() - 1, " (--help tells more)");
  platform::writeStandardError("quillix-dat: " + problem + "\n" + usage);
  return ExitStatus::usage;
}

ExitStatus giveHelp(const std::string& text) {
  platform::writeStandardOutput(text);
  return ExitStatus::success;
}

ExitStatus reportLost(const platform::Status& failure) {
  platform::writeStandardError("quillix-dat: cannot write standard output: " + failure.detail() + "\n");
  return ExitStatus::outputFailed;
}

// A kind without words of its own gives the host's detail, which may be empty; cannotOpenText then
// leaves out the colon as well.
std::string reasonText(const platform::Status& status) {
  switch (status.kind()) {
    case platform::ErrorKind::notFound:
      return "no such file";
    case platform::ErrorKind::accessDenied:
      return "permission denied";
    case platform::ErrorKind::isDirectory:
      return "is a directory";
    case platform::ErrorKind::notRegular:
      return "not a regular file";
    default:
      return status.detail();
  }
}

std::string cannotOpenText(const std::string& name, const platform::Status& status) {
  const std::string reason = reasonText(status);
  return "quillix-dat: cannot open " + quotedName(name) + (reason.empty() ? "" : ": " + reason) + "\n";
}

std::string cannotReadText(const std::string& name, const std::string& reason) {
  return "quillix-dat: cannot read " + quotedName(name) + (reason.empty() ? "" : ": " + reason) + "\n";
}

// Starts with a space and has no line end, because it goes inside a message: " (the switch counts
// only as the first word: quillix-dat stats /5 ... f)".
std::string switchHint(const std::string& subcommand, const std::string& word, const std::string& operand) {
  return " (the switch counts only as the first word: quillix-dat " + subcommand + " " + word + " ... " + operand +
         ")";
}

}  // namespace dat
