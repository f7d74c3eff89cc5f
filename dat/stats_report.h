// The forms in which `quillix-dat stats` reports: lines for a person, one
// JSON object a file for programs, and bare names for xargs.
#pragma once

#include <string>
#include <string_view>

#include "dat/table_stats.h"

namespace dat {

// The lines of one file's report, each led by the file's name the way
// compilers name a place.
std::string statsText(std::string_view file, const FileStats& stats);

// The closing line of a report on several files.
struct StatsTotal {
  std::uint64_t files = 0;
  std::uint64_t bytesIn = 0;
  std::uint64_t bytesOut = 0;
  std::uint64_t wouldChange = 0;
  void add(const FileStats& stats);
};
std::string totalText(const StatsTotal& total);

// One JSON object on one line. The name's bytes that are not UTF-8 are
// written as U+FFFD, so the line is valid JSON whatever the name holds.
std::string statsJson(std::string_view file, const FileStats& stats);

// `text` as a JSON string, quotes included.
std::string jsonString(std::string_view text);

}  // namespace dat
