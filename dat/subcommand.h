// What every subcommand of quillix-dat shares: its exit statuses, the one
// rule by which its words are read, and the form of its help and usage
// texts.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "platform/host/status.h"

namespace dat {

// The exit statuses of quillix-dat. 0, 64, 65 and 74 mean the same for every
// subcommand, and so do 2, 3, 5 and 7 for every subcommand that has them; 1,
// 4 and 6 are a subcommand's own, named for each.
enum class ExitStatus {
  success = 0,
  warnings = 1,       // check: only warnings were found
  notFound = 1,       // which: no settings file for the digit
  differ = 1,         // diff: the tables differ
  noInverse = 1,      // invert: the table has no inverse that can be written
  notConverted = 1,   // make --strict: a byte has no equivalent; nothing written
  someFailed = 1,     // convert: a file failed (the others were converted)
  notUndone = 1,      // filter --undo: the input holds what the inverse cannot read
  refused = 2,        // quillix would refuse a settings file
  unreadable = 3,     // a settings file could not be found, opened or read
  unknownSets = 3,    // make: the host cannot convert between the two sets
  fileFailed = 4,     // stats: a FILE could not be read (the others were reported)
  notHeld = 4,        // make: an equivalent that no entry can hold; nothing written
  inputFailed = 4,    // filter: standard input could not be read
  talkFailed = 4,     // git-filter: git's side of the talk broke off, or was not its protocol
  notWritten = 5,     // the file to write could not be created or written
  notSingleByte = 6,  // make: FROM has characters of more than one byte
  cannotUndo = 7,     // --undo: the table's output cannot be read back unambiguously
  usage = 64,         // bad arguments; nothing written
  unknownSubcommand = 65,
  outputFailed = 74,  // what was written to standard output did not reach it
};

// An option that a subcommand takes: `name` ("--strict"), perhaps a short
// `alias` ("-s"); one that takes a value is given it as the next word or
// after '=' ("--controls keep", "--controls=keep").
struct Option {
  std::string name;
  std::string alias;
  // For an option that takes a value, what it needs, as the message says
  // it: "--controls needs a value: keep or convert". Empty for a flag.
  std::string needs;
};

// The words of one subcommand as read.
struct SubcommandLine {
  bool help = false;
  std::optional<char> digit;  // the switch /N, where the subcommand takes one
  struct Given {
    std::string name;  // the option's name, whichever spelling was typed
    std::string value;
  };
  std::vector<Given> options;         // in the order given
  std::vector<std::string> operands;  // every other word, in order
  std::string problem;                // empty, or what is wrong, one line without a line end

  bool given(const std::string& name) const;
  // The value of the last `name` given, or nothing.
  std::optional<std::string> value(const std::string& name) const;
  // How many times `name` was given.
  std::size_t count(const std::string& name) const;
};

class Subcommand {
 public:
  // A subcommand that the program's table lists (dat_run.h), its usage line
  // the table's synopsis. `help` gives what follows that line in the help.
  // With `takesSwitch`, a first word "/N" (N a digit) is the switch.
  Subcommand(const std::string& name, std::vector<Option> options, std::string (*help)(),
             bool takesSwitch = false);
  // The same with the `synopsis` given, what follows the name on the usage
  // line.
  Subcommand(std::string name, std::string synopsis, std::vector<Option> options, std::string (*help)(),
             bool takesSwitch = false);

  // Reads `words`, the words after the subcommand's name, by the rule of
  // every subcommand: options anywhere before "--", which ends them so that
  // a name after it may begin with '-'; "-" alone is an operand; -h and
  // --help ask for help. The first problem, or the help, ends the reading.
  SubcommandLine parse(const std::vector<std::string>& words) const;

  // Reads `words` into `line` as parse does. Where they ask for help, writes
  // the help and returns success; where they hold a problem, refuses them;
  // otherwise returns nothing, for the subcommand to run.
  std::optional<ExitStatus> read(const std::vector<std::string>& words, SubcommandLine& line) const;

  // "Usage: quillix-dat NAME SYNOPSIS" and a line end: the first line of
  // the subcommand's help.
  std::string usageLine() const;
  std::string helpText() const;

  // Writes `problem` and the usage line to standard error; returns usage.
  ExitStatus refuse(const std::string& problem) const;

 private:
  std::string name_;
  std::string synopsis_;
  std::vector<Option> options_;
  std::string (*help_)() = nullptr;
  bool takesSwitch_ = false;
};

// Writes `text` to standard output; returns success.
ExitStatus giveHelp(const std::string& text);

// Writes that what a subcommand wrote to standard output did not reach it,
// with the host's reason from `failure`; returns outputFailed.
ExitStatus reportLost(const platform::Status& failure);

// Why a file could not be had, in the words of every subcommand's texts
// (lower case): "no such file", "permission denied", "is a directory", "not a
// regular file", or the host's own where it is none of these (as the
// reasons of an output's surroundings, "its directory takes no new file:
// ...", "its owner or group cannot be kept", are). convert's reports give
// their reasons in the same words.
std::string reasonText(const platform::Status& status);

// "quillix-dat: cannot open NAME: REASON" and a line end, NAME as
// quotedName gives it, the reason in the words of the message texts (lower
// case), or the host's where it is none of the common ones.
std::string cannotOpenText(const std::string& name, const platform::Status& status);

// "quillix-dat: cannot read NAME" and a line end, NAME as quotedName gives
// it, with `reason` where it is not empty.
std::string cannotReadText(const std::string& name, const std::string& reason = {});

// What a message on a missing file spelled as the switch adds (before its
// line end): the switch counts only as the first word, as in
// "quillix-dat SUBCOMMAND /N ... OPERAND".
std::string switchHint(const std::string& subcommand, const std::string& word, const std::string& operand);

}  // namespace dat
