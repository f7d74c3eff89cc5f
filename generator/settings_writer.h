// Turns a CharsetMapping into the text of a quillix settings file: a comment
// preamble, the delimiter definition, and one entry line per byte that
// changes. Every line ends in a bare LF, so that LF itself can have an entry
// (an empty line, then a line that begins with the delimiter).
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <vector>

#include "generator/charset_mapping.h"
#include "substitution/substitution_table.h"

namespace generator {

// The most bytes one entry can replace a byte with: the reader's limit.
using substitution::kMaxReplacement;

// The delimiter for a file whose entries have these replacements: the first
// byte of a fixed order of preference ('|' first, readable punctuation next,
// LF never) that occurs in none of them. Nothing when every candidate occurs.
std::optional<unsigned char> chooseDelimiter(const std::vector<std::string>& replacements);

// A byte whose equivalent no entry can hold.
struct Refusal {
  enum class Reason { tooLong, zeroByte };
  unsigned char byte = 0;
  Reason reason = Reason::tooLong;
  std::string replacement;
};

struct GeneratedSettings {
  enum class Outcome {
    ok,
    refused,  // some replacements cannot be written: see `refusals`
  };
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
// them is written as '?', so the first '=' of the file is the definition's).
// A byte that converts to itself gets no entry. Fails with refused when a
// converted byte's equivalent is longer than kMaxReplacement or holds a zero
// byte (which would cut the replacement short), with every such byte listed.
GeneratedSettings writeSettings(const CharsetMapping& mapping, const std::string& from, const std::string& to);

}  // namespace generator
