// What each of the 256 byte values of one character set becomes in another:
// the table that the settings generator turns into a settings file.
#pragma once

#include <array>
#include <cstddef>
#include <string>

#include "substitution/substitution_table.h"

namespace dat {

using substitution::kByteValues;

struct ByteConversion {
  enum class Kind {
    converted,        // `bytes` holds the byte's equivalent (possibly empty)
    undefined,        // the byte is not a character of the source set
    unrepresentable,  // the character has no equivalent in the target set
    incomplete,       // the byte only begins a multi-byte sequence of the source set
  };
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

}  // namespace dat
