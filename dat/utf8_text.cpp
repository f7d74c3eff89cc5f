/*
 * Checks UTF-8 without decoding it, as a small state machine. A lead byte sets how many
 * continuation bytes are due and the range of the first; each continuation byte is then held
 * against that range. This state lives in the object, so a sequence may start in one call of feed
 * and end in a later one.
 */
#include "dat/utf8_text.h"

#include <cstring>

namespace dat {
namespace {

constexpr std::uint64_t kHighBits = 0x8080808080808080u;

}  // namespace

bool Utf8Check::feed(std::span<const unsigned char> bytes) {
  if (!valid_) return false;
  const unsigned char* p = bytes.data();
  const unsigned char* const end = p + bytes.size();
  while (p != end) {
    if (needed_ == 0) {
      // Between sequences, ASCII goes eight bytes at a time.
      while (end - p >= 8) {
        std::uint64_t word = 0;
        // Copied because `p` may stand at any address, aligned or not.
        std::memcpy(&word, p, sizeof word);
        if ((word & kHighBits) != 0) break;
        p += 8;
      }
      if (p == end) break;
      const unsigned char lead = *p++;
      if (lead < 0x80) continue;
      low_ = 0x80;
      high_ = 0xBF;
      if (lead >= 0xC2 && lead <= 0xDF) {
        needed_ = 1;
      } else if (lead >= 0xE0 && lead <= 0xEF) {
        needed_ = 2;
        if (lead == 0xE0) low_ = 0xA0;   // else overlong
        if (lead == 0xED) high_ = 0x9F;  // else a surrogate
      } else if (lead >= 0xF0 && lead <= 0xF4) {
        needed_ = 3;
        if (lead == 0xF0) low_ = 0x90;   // else overlong
        if (lead == 0xF4) high_ = 0x8F;  // else past U+10FFFF
      } else {
        valid_ = false;
        return false;
      }
      continue;
    }
    const unsigned char next = *p++;
    if (next < low_ || next > high_) {
      valid_ = false;
      return false;
    }
    // E0 A0 80 shows why: A0 is held against A0..BF, but 80 needs the full range again.
    low_ = 0x80;
    high_ = 0xBF;
    if (--needed_ == 0) ++multiByte_;
  }
  return true;
}

}  // namespace dat
