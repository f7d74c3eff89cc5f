// Reads the settings file that a subcommand works on, through the reader
// that quillix uses, into the table and the lines its entries stand on.
#pragma once

#include <string>

#include "dat/table_facts.h"

namespace dat {

struct LoadedTable {
  enum class Outcome {
    ok,
    refused,     // quillix would refuse the file: `message` is check's first error
    unreadable,  // not found, not a file, or a read failed: `message` says so
  };
  Outcome outcome = Outcome::ok;
  TableFacts facts;
  std::string message;  // a whole line, for standard error
};

// The settings file named `path`.
LoadedTable loadTable(const std::string& path);

// The settings file that a run with the switch /`digit` would use, looked
// up as quillix looks it up from the working directory, with `programPath`
// standing for quillix's own path (it is installed beside this program).
LoadedTable lookUpTable(char digit, const std::string& programPath);

}  // namespace dat
