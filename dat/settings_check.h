// What quillix-dat check finds in a settings file, and the table that show
// draws: the file is read by quillix's own reader, and what it tells as it
// reads gives the place and the shape of every entry line.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>

#include "platform/host/byte_io.h"
#include "settings/settings_reader.h"
#include "substitution/substitution_table.h"

namespace dat {

struct Finding {
  enum class Severity {
    error,    // quillix refuses the file
    warning,  // quillix accepts it, but almost certainly reads it otherwise than meant
  };
  enum class Kind {
    malformedLine,
    blankLine,
    noDefinition,
    ranOn,              // a replacement ran on through a line end into an entry line
    cutAtLimit,         // a replacement longer than 20 bytes
    cutAtZero,          // a zero byte ended a replacement
    givenTwice,         // a byte given an entry again
    endsInReplacement,  // the file ends before a replacement's closing delimiter
  };
  Severity severity = Severity::warning;
  Kind kind = Kind::malformedLine;
  // The line as an editor shows it (every LF counted), from 1; 0 for a
  // finding about the whole file.
  std::uint64_t line = 0;
  std::string text;  // lower case, no line end
};

// A settings file as quillix reads it.
struct ExaminedSettings {
  settings::SettingsResult result;
  substitution::SubstitutionTable table;
  // For each byte, the editor's line of the entry that quillix applies to it
  // (the last one); 0 for a byte that has no entry line.
  std::array<std::uint64_t, substitution::kByteValues> entryLine{};
  bool hasDelimiter = false;
  unsigned char delimiter = 0;
  std::uint64_t warnings = 0;    // how many warnings were found
  std::optional<Finding> error;  // the error, when quillix refuses the file
};

// Told of each finding, in the order of the file, as it is found (a file can
// hold millions of them, so none is kept).
using FindingHandler = std::function<void(const Finding&)>;

// Reads `file` as quillix does and tells `onFinding`, when given, what is
// wrong with it. A read failure gives result.outcome readFailed, with the
// findings up to it told.
ExaminedSettings examineSettings(platform::ByteSource& file, const FindingHandler& onFinding = {});

// One finding as editors read it: "FILE:LINE: error: TEXT" (no LINE for a
// finding about the whole file), ended by a line end; FILE is `fileName` as
// quotedName gives it.
std::string findingText(const std::string& fileName, const Finding& finding);

}  // namespace dat
