// The forms in which `quillix-dat stats` reports: lines for a person, one
// JSON object a file for programs, and bare names for xargs.
#pragma once

#include <array>
#include <string>
#include <string_view>

#include "dat/table_stats.h"

namespace dat {

// The lines of one file's report, each led by the file's name (as
// quotedName gives it) the way compilers name a place.
std::string statsText(std::string_view file, const FileStats& stats);

// What a report on several files closes with: the sums over the files, and
// each byte that the table does not mention over all of them.
struct StatsTotal {
  std::uint64_t files = 0;   // every file named, read or not
  std::uint64_t unread = 0;  // those of them that could not be read
  std::uint64_t bytesIn = 0;
  std::uint64_t bytesOut = 0;
  std::uint64_t wouldChange = 0;
  // Of a report on the way back (stats --undo): the files the undo cannot
  // read whole, on which a run would fail.
  bool undo = false;
  std::uint64_t wouldFail = 0;
  // An unmentioned byte over all files: its count, the files that hold it,
  // and its first place in the first of them.
  struct Unmentioned {
    std::uint64_t count = 0;
    std::uint64_t files = 0;
    std::string firstFile;  // empty for a byte no file holds
    BytePlace first;
  };
  std::array<Unmentioned, substitution::kByteValues> unmentioned{};
  // Adds the stats of the file named `file` (as messages name it).
  void add(std::string_view file, const FileStats& stats);
  // Counts a file that could not be read.
  void addUnread();
};
// One line for each unmentioned byte, in byte order, then the sums (the
// files that could not be read among them, where there are any); a name
// as quotedName gives it.
std::string totalText(const StatsTotal& total);
// One JSON object on one line: {"total":{...}}.
std::string totalJson(const StatsTotal& total);

// One JSON object on one line. The name's bytes that are not UTF-8 are
// written as U+FFFD, so the line is valid JSON whatever the name holds.
std::string statsJson(std::string_view file, const FileStats& stats);

// `text` as a JSON string, quotes included.
std::string jsonString(std::string_view text);

}  // namespace dat
