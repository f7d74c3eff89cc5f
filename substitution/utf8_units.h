// UTF-8 as Unicode defines its well-formed sequences, for telling where a
// sequence that cannot be read ends: the longest start of a well-formed
// sequence (its maximal subpart), or one byte where none starts.
#pragma once

#include <cstddef>

namespace substitution {

struct Utf8Unit {
  // 1 to 4 bytes: the maximal subpart found, at least the first byte.
  std::size_t length = 1;
  // The subpart is a whole sequence.
  bool whole = false;
  // The bytes ran out before the subpart could end: more of them may make it
  // longer.
  bool cut = false;
};

// The unit that starts at `bytes`, of which `available` (at least one) are
// there.
Utf8Unit utf8Unit(const unsigned char* bytes, std::size_t available);

// True when the `length` bytes are whole well-formed UTF-8 sequences.
bool isUtf8(const unsigned char* bytes, std::size_t length);

}  // namespace substitution
