#include "substitution/utf8_units.h"

namespace substitution {

Utf8Unit utf8Unit(const unsigned char* bytes, std::size_t available) {
  const unsigned char lead = bytes[0];
  Utf8Unit unit;
  if (lead < 0x80) {
    unit.whole = true;
    return unit;
  }
  // The length of the sequence a lead byte starts, and the range its second
  // byte must fall in (the later ones are 80 to BF).
  std::size_t length = 0;
  unsigned char low = 0x80;
  unsigned char high = 0xBF;
  if (lead >= 0xC2 && lead <= 0xDF) {
    length = 2;
  } else if (lead >= 0xE0 && lead <= 0xEF) {
    length = 3;
    if (lead == 0xE0) low = 0xA0;
    if (lead == 0xED) high = 0x9F;
  } else if (lead >= 0xF0 && lead <= 0xF4) {
    length = 4;
    if (lead == 0xF0) low = 0x90;
    if (lead == 0xF4) high = 0x8F;
  } else {
    return unit;  // a continuation byte, C0, C1 or F5 to FF: no sequence starts
  }
  for (std::size_t i = 1; i < length; ++i) {
    if (i == available) {
      unit.cut = true;
      return unit;
    }
    const unsigned char next = bytes[i];
    if (next < low || next > high) return unit;
    low = 0x80;
    high = 0xBF;
    ++unit.length;
  }
  unit.whole = true;
  return unit;
}

bool isUtf8(const unsigned char* bytes, std::size_t length) {
  std::size_t i = 0;
  while (i < length) {
    const Utf8Unit unit = utf8Unit(bytes + i, length - i);
    if (!unit.whole) return false;
    i += unit.length;
  }
  return true;
}

}  // namespace substitution
