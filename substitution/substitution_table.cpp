/*
 * Keeps one entry per byte value in a fixed array, in which the identity is an entry of length 1
 * that holds the byte itself.
 */
#include "substitution/substitution_table.h"

#include <algorithm>
#include <cassert>

namespace substitution {

void SubstitutionTable::reset() {
  for (std::size_t b = 0; b < kByteValues; ++b) {
    entries_[b] = Entry{};
    entries_[b].text[0] = static_cast<unsigned char>(b);
    entries_[b].length = 1;
  }
}

void SubstitutionTable::set(unsigned char source, const unsigned char* bytes, std::size_t count) {
  assert(count <= kMaxReplacement);
  Entry entry;
  std::copy(bytes, bytes + count, entry.text.begin());
  // All `count` bytes are copied, but the length ends at the first zero: x, zero, y gives 1.
  // Without a zero, find returns the end and the length is `count`.
  entry.length = static_cast<std::uint16_t>(std::find(bytes, bytes + count, 0) - bytes);
  entries_[source] = entry;
}

bool SubstitutionTable::isIdentity() const {
  for (std::size_t b = 0; b < kByteValues; ++b) {
    if (entries_[b].length != 1 || entries_[b].text[0] != b) return false;
  }
  return true;
}

std::size_t SubstitutionTable::longestEntry() const {
  std::size_t longest = 0;
  for (const Entry& entry : entries_) longest = std::max<std::size_t>(longest, entry.length);
  return longest;
}

}  // namespace substitution
