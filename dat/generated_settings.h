// Turns a CharsetMapping into the text of a quillix settings file, through
// the settings file writer: a preamble that names the two sets and the bytes
// left unchanged, then one entry line per byte that changes.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

#include "dat/charset_mapping.h"
#include "settings/settings_writer.h"

namespace dat {

// A byte whose equivalent no entry can hold, and why.
struct Refusal {
  unsigned char byte = 0;
  settings::EntryFault fault = settings::EntryFault::tooLong;
  std::string replacement;
};

struct GeneratedSettings {
  // As the writer's: entryFaults where some replacements cannot be written
  // (see `refusals`), noFreeDelimiter where they hold every byte but LF.
  using Outcome = settings::WrittenSettings::Outcome;
  Outcome outcome = Outcome::ok;
  std::string text;  // the file's bytes, on ok
  unsigned char delimiter = 0;
  std::size_t entries = 0;
  // Bytes the mapping could not convert, in byte order: the file leaves them
  // unchanged (they get no entry). Filled whatever the outcome.
  std::vector<unsigned char> unconverted;
  std::vector<Refusal> refusals;  // in byte order
};

// Builds the settings file that makes quillix apply `mapping`. `from` and
// `to` name the two sets in the preamble only (any '=' or control byte in
// them is written as '?', so the first '=' of the file is the definition's);
// `notes` are more lines of the preamble, after the one that names them.
// A byte that converts to itself gets no entry. Fails with entryFaults when
// a converted byte's equivalent is longer than an entry can hold or holds a
// zero byte (which would cut the replacement short), with every such byte
// listed, and with noFreeDelimiter as the writer does.
GeneratedSettings generateSettings(const CharsetMapping& mapping, const std::string& from, const std::string& to,
                                   const std::vector<std::string>& notes = {});

}  // namespace dat
