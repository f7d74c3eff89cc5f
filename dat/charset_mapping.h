// What each of the 256 byte values of one character set becomes in another,
// as the host's own tables say (platform/toolkit/charset.h): the table that make
// turns into a settings file.
#pragma once

#include <array>
#include <cstddef>
#include <optional>
#include <string>

#include "platform/host/status.h"
#include "platform/toolkit/charset.h"
#include "substitution/substitution_table.h"

namespace dat {

using substitution::kByteValues;

struct ByteConversion {
  using Kind = platform::ByteOutcome;  // on converted, `bytes` holds the equivalent
  Kind kind = Kind::converted;
  std::string bytes;
};

using CharsetMapping = std::array<ByteConversion, kByteValues>;

// The mapping under which every byte stays itself.
inline CharsetMapping identityMapping() {
  CharsetMapping mapping;
  for (std::size_t b = 0; b < kByteValues; ++b) mapping[b].bytes.assign(1, static_cast<char>(b));
  return mapping;
}

struct MappingOptions {
  bool transliterate = false;  // take the host's approximation where the target lacks a character
  bool keepControls = false;   // leave 0x00-0x1F and 0x7F as they are, whatever the tables say
};

// Converts each byte value on its own, from a fresh conversion state, from
// the set named `from` to the set named `to` (names as the host knows them,
// such as "CP437" or "UTF-8"). A byte the host cannot convert is marked
// undefined, unrepresentable or incomplete, never an error; with
// keepControls the control bytes convert to themselves.
// Fails with notFound when the host cannot convert from `from` to `to`;
// detail() then names the pair and gives the host's reason.
platform::Result<CharsetMapping> mapCharsets(const std::string& from, const std::string& to,
                                             const MappingOptions& options);

// The first byte that is no character of its own in the set that `mapping`
// converts from (it begins a multi-byte sequence or changes a state), or
// nothing when each byte is one character.
std::optional<unsigned char> firstIncompleteByte(const CharsetMapping& mapping);

}  // namespace dat
