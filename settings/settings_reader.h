// The settings file reader. A settings file is read once, byte by byte, with
// no translation: everything up to the first '=' is a preamble, the byte
// after that '=' is the delimiter, the rest of that line is ignored, and each
// later line "S<d>replacement<d>comment" makes the byte S become the
// replacement (0 to 20 bytes). Only LF ends a line; CR is an ordinary byte.
#pragma once

#include <cstdint>

#include "platform/byte_io.h"
#include "substitution/substitution_table.h"

namespace settings {

enum class SettingsOutcome {
  ok,
  noDelimiterDefinition,  // no '=' anywhere in the file
  badLine,                // an entry line's second byte is not the delimiter
  readFailed,             // the file reported a read error
};

struct SettingsResult {
  SettingsOutcome outcome = SettingsOutcome::ok;
  // For badLine: the number, from 1, of the malformed line, counting every LF
  // the reader took as a line end (an LF that served as the delimiter, as a
  // source byte, as an opening delimiter or inside a replacement is not one).
  std::uint64_t lineNumber = 0;
};

// Reads `settingsFile` from its current position to the end, or to the first
// failure, into `table`. On ok the table holds the identity with every entry
// line applied in file order (a later line for a byte wins). After a failure
// the table is half-filled and must not be used.
SettingsResult loadSettings(platform::ByteSource& settingsFile, substitution::SubstitutionTable& table);

}  // namespace settings
