/*
 * Converts names between UTF-16 and 8-bit strings by way of single code points. Towards bytes,
 * surrogate pairs are joined and then encoded; towards UTF-16, each sequence is checked, decoded
 * and split into a pair where it needs one. Both directions let an unpaired surrogate through as
 * three bytes, which strict UTF-8 would refuse and the round trip depends on.
 */
#include "platform/host/wide_names.h"

namespace platform {
namespace {

constexpr char16_t kReplacement = u'\xFFFD';

bool isHighSurrogate(char32_t unit) { return unit >= 0xD800 && unit <= 0xDBFF; }
bool isLowSurrogate(char32_t unit) { return unit >= 0xDC00 && unit <= 0xDFFF; }

// Surrogates are not singled out: 0xD83D takes the three-byte branch and becomes ED A0 BD.
void appendCodePoint(std::string& out, char32_t point) {
  if (point < 0x80) {
    out.push_back(static_cast<char>(point));
  } else if (point < 0x800) {
    out.push_back(static_cast<char>(0xC0 | (point >> 6)));
    out.push_back(static_cast<char>(0x80 | (point & 0x3F)));
  } else if (point < 0x10000) {
    out.push_back(static_cast<char>(0xE0 | (point >> 12)));
    out.push_back(static_cast<char>(0x80 | ((point >> 6) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (point & 0x3F)));
  } else {
    out.push_back(static_cast<char>(0xF0 | (point >> 18)));
    out.push_back(static_cast<char>(0x80 | ((point >> 12) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | ((point >> 6) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (point & 0x3F)));
  }
}

// U+1F600 less 0x10000 is 0xF600; its upper ten bits, 0x3D, give 0xD83D and its lower ten, 0x200,
// give 0xDE00.
void appendUtf16(std::u16string& out, char32_t point) {
  if (point < 0x10000) {
    out.push_back(static_cast<char16_t>(point));
  } else {
    point -= 0x10000;
    out.push_back(static_cast<char16_t>(0xD800 + (point >> 10)));
    out.push_back(static_cast<char16_t>(0xDC00 + (point & 0x3FF)));
  }
}

}  // namespace

std::string narrowName(std::u16string_view wide) {
  std::string out;
  out.reserve(wide.size());
  for (std::size_t i = 0; i < wide.size(); ++i) {
    const char32_t unit = wide[i];
    // The size is tested before the next unit is read, so a high surrogate at the end is encoded
    // by itself.
    if (isHighSurrogate(unit) && i + 1 < wide.size() && isLowSurrogate(wide[i + 1])) {
      appendCodePoint(out, 0x10000 + ((unit - 0xD800) << 10) + (wide[i + 1] - 0xDC00));
      ++i;
    } else {
      appendCodePoint(out, unit);
    }
  }
  return out;
}

std::u16string wideName(std::string_view narrow) {
  std::u16string out;
  // Enough for any input: a sequence of up to three bytes gives one unit, and one of four gives
  // two.
  out.reserve(narrow.size());
  std::size_t i = 0;
  while (i < narrow.size()) {
    const auto lead = static_cast<unsigned char>(narrow[i]);
    std::size_t length = 0;
    char32_t point = 0;
    char32_t smallest = 0;
    if (lead < 0x80) {
      length = 1;
      point = lead;
    } else if (lead >= 0xC2 && lead <= 0xDF) {
      length = 2;
      point = lead & 0x1Fu;
      smallest = 0x80;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
      length = 3;
      point = lead & 0x0Fu;
      smallest = 0x800;
    } else if (lead >= 0xF0 && lead <= 0xF4) {
      length = 4;
      point = lead & 0x07u;
      smallest = 0x10000;
    }
    // Checking the length first keeps the loop's reads inside the string.
    bool wellFormed = length != 0 && i + length <= narrow.size();
    for (std::size_t k = 1; wellFormed && k < length; ++k) {
      const auto next = static_cast<unsigned char>(narrow[i + k]);
      if ((next & 0xC0) != 0x80) wellFormed = false;
      point = (point << 6) | (next & 0x3Fu);
    }
    // E0 80 AF decodes to 0x2F, below 0x800, and is refused as overlong. Surrogate values pass,
    // since narrowName() writes them.
    if (wellFormed && (point < smallest || point > 0x10FFFF)) wellFormed = false;
    if (!wellFormed) {
      out.push_back(kReplacement);
      // Only one byte is skipped, so the next is tried as a start of its own; a cut E2 82 gives
      // two replacements.
      ++i;
      continue;
    }
    appendUtf16(out, point);
    i += length;
  }
  return out;
}

std::u16string wideConsoleText(std::string_view narrow) {
  const std::u16string wide = wideName(narrow);
  std::u16string out;
  out.reserve(wide.size() + wide.size() / 16);
  for (const char16_t unit : wide) {
    if (unit == u'\n') out.push_back(u'\r');
    out.push_back(unit);
  }
  return out;
}

}  // namespace platform
