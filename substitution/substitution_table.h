// The substitution table: for each of the 256 byte values, the string of 0 to
// 20 bytes that replaces it in the output. The settings reader fills it; the
// transcoder applies it. It has a fixed size and never allocates.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string_view>

namespace substitution {

constexpr std::size_t kByteValues = 256;
constexpr std::size_t kMaxReplacement = 20;

struct Entry {
  // Room for a zero byte after the last one, whatever the length.
  std::array<unsigned char, kMaxReplacement + 1> text{};
  std::uint16_t length = 0;  // 0 to kMaxReplacement

  // The replacement's `length` bytes, as text.
  std::string_view bytes() const { return {reinterpret_cast<const char*>(text.data()), length}; }
};

class SubstitutionTable {
 public:
  // Starts in the identity state.
  SubstitutionTable() { reset(); }

  // Every entry to the identity: byte b becomes the single byte b (0 as well).
  void reset();

  // The entry for `source` becomes the `count` bytes of `bytes`, and its
  // length the number of them before the first zero byte. Replaces any
  // earlier entry for `source` whole. The reader of the settings file keeps
  // replacements to kMaxReplacement bytes, the format's rule.
  // Requires: `count` <= kMaxReplacement (checked in debug builds).
  void set(unsigned char source, const unsigned char* bytes, std::size_t count);

  const Entry& lookup(unsigned char byte) const { return entries_[byte]; }

  // True when every entry is the identity.
  bool isIdentity() const;
  // The longest entry's length (0 when every byte is deleted).
  std::size_t longestEntry() const;

 private:
  std::array<Entry, kByteValues> entries_;
};

}  // namespace substitution
