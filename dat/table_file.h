// A settings file that a subcommand works on, opened by name or looked up
// as quillix looks it up, and read through quillix's own reader as check
// reads it: the one way every subcommand comes to a table.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "dat/settings_check.h"
#include "dat/subcommand.h"
#include "dat/table_facts.h"

namespace dat {

// The name "-" stands for standard input, wherever a subcommand reads a file.
bool isStandardInput(const std::string& name);
// The name as messages give it: "<stdin>" for "-", the name itself otherwise.
std::string shownName(const std::string& name);
// True when "-" stands more than once among `names`: standard input can be
// read only once.
bool standardInputTwice(const std::vector<std::string>& names);
// The refusal of a command line that names "-" twice.
inline constexpr const char* kStandardInputOnce = "standard input (-) can be read only once";

// Standard input as a source of bytes (platform::readStandardInput).
class StandardInput final : public platform::ByteSource {
 public:
  platform::Result<std::size_t> read(unsigned char* buffer, std::size_t capacity) override;
};

struct TableFile {
  enum class Outcome {
    ok,
    refused,     // quillix would refuse the file: `message` is check's error
    unreadable,  // not found, not a file, or a read failed: `message` says so
  };
  Outcome outcome = Outcome::ok;
  TableFacts facts;                        // the name always, the table and its lines on ok
  std::optional<unsigned char> delimiter;  // where the file defines one
  std::uint64_t warnings = 0;              // how many check found
  std::string message;                     // a whole line, for standard error

  // refused or unreadable for a table that cannot be used, else success.
  ExitStatus status() const;
  // For a table that cannot be used: writes `message` to standard error and
  // returns status().
  ExitStatus refuse() const;
};

// True when the command line gives the table more than once: the switch /N
// and --table, or --table twice.
bool tableGivenTwice(const SubcommandLine& line);
// The refusal of such a command line.
inline constexpr const char* kTableOnce = "give the table once: a switch /N or --table FILE";

// The settings file named `name`, standard input for "-" (then named
// "<stdin>" in `facts` and in every message). `onFinding`, when given, is
// told each finding of check as it is found, the error included.
TableFile openTable(const std::string& name, const FindingHandler& onFinding = {});

// The settings file that a run with the switch /`digit` would use, looked
// up as quillix looks it up from the working directory, with `programPath`
// standing for quillix's own path (it is installed beside this program).
TableFile lookUpTable(char digit, const std::string& programPath);

// The table that a subcommand's command line chooses: the settings file
// `tableName`, where --table gave one, else the one that a run with the
// switch /`digit` (/0 where none was given) would use, beside this program.
TableFile chosenTable(const std::optional<std::string>& tableName, std::optional<char> digit);

}  // namespace dat
