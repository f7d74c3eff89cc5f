/*
 * Turns bytes, names and table entries into readable text, and reads hex digits and locale values.
 * The functions for names and UTF-8 text walk their input one character at a time: utf8Sequence
 * checks and measures it, codePoint decodes it, and a length of 0 means that the first byte starts
 * no well-formed character. What may then show as it is differs, with a wider ban in printableText
 * than in quotedName. The remaining functions treat each byte by itself, and describeEntry
 * combines both kinds.
 */
#include "dat/byte_text.h"

#include <cctype>
#include <cstdint>

#include "platform/host/process.h"

namespace dat {
namespace {

// The code point of the well-formed sequence of `length` bytes at the start
// of `text`.
std::uint32_t codePoint(std::string_view text, std::size_t length) {
  // The step through unsigned char matters where char is signed: 0xC3 would otherwise widen to
  // 0xFFFFFFC3.
  const auto byte = [&](std::size_t i) { return static_cast<std::uint32_t>(static_cast<unsigned char>(text[i])); };
  if (length == 1) return byte(0);
  // Keeps the lead byte's payload: the mask is 0x1F for two bytes, 0x0F for three, 0x07 for four.
  // E2 82 AC gives 0x2, then 0x82, then 0x20AC.
  std::uint32_t point = byte(0) & (0x7Fu >> length);
  for (std::size_t i = 1; i < length; ++i) point = (point << 6) | (byte(i) & 0x3F);
  return point;
}

// Characters that show nothing, or move or reorder the text around them:
// controls, format characters, line and paragraph separators, and
// noncharacters.
bool invisible(std::uint32_t point) {
  // The last term matches the final two code points of every plane, such as U+FFFE and U+1FFFF.
  return point < 0x20 || (point >= 0x7F && point <= 0x9F) || point == 0xAD ||
         (point >= 0x200B && point <= 0x200F) || (point >= 0x2028 && point <= 0x202E) ||
         (point >= 0x2060 && point <= 0x206F) || point == 0xFEFF || (point >= 0xFFF9 && point <= 0xFFFB) ||
         (point >= 0xFDD0 && point <= 0xFDEF) || (point & 0xFFFE) == 0xFFFE;
}

// How many bytes at the start of `text` a name shows escaped: those of a
// control character or a line or paragraph separator, or one byte that is
// not well-formed UTF-8; 0 where the character shows as it is.
std::size_t escapedLength(std::string_view text) {
  const std::size_t length = utf8Sequence(text);
  // Just one byte is given up, so a good character right after a malformed byte is still found.
  if (length == 0) return 1;
  const std::uint32_t point = codePoint(text, length);
  const bool control = point < 0x20 || (point >= 0x7F && point <= 0x9F);
  // Narrower than invisible(): a zero-width space in a name stays as it is. U+0085 is the bytes C2
  // 85, so 2 is returned and both are escaped.
  return control || point == 0x2028 || point == 0x2029 ? length : 0;
}

// A byte inside $'...': the shell's name for it, or three octal digits.
void appendEscaped(std::string& text, unsigned char byte) {
  text += '\\';
  // These are the codes 7 to 13, and the letters stand in the same order: '\n' is 10, index 3,
  // 'n'.
  if (byte >= '\a' && byte <= '\r') {
    text += "abtnvfr"[byte - '\a'];
    return;
  }
  // The top two bits, then three, then three: 0xE9 gives 351.
  text += static_cast<char>('0' + (byte >> 6));
  text += static_cast<char>('0' + ((byte >> 3) & 7));
  text += static_cast<char>('0' + (byte & 7));
}

}  // namespace

// The length of the well-formed UTF-8 sequence at the start of `text`, or 0.
std::size_t utf8Sequence(std::string_view text) {
  if (text.empty()) return 0;
  const auto byte = [&](std::size_t i) { return static_cast<unsigned char>(text[i]); };
  // The bounds test makes a sequence cut short by the end of the text fail, and lets the code
  // below read byte(1) once continuation(1) holds.
  const auto continuation = [&](std::size_t i) { return i < text.size() && (byte(i) & 0xC0) == 0x80; };
  const unsigned char lead = byte(0);
  if (lead < 0x80) return 1;
  // C0 and C1 are left out because they could only begin overlong forms of ASCII; like a stray
  // continuation byte, they reach the final return 0.
  if (lead >= 0xC2 && lead <= 0xDF) return continuation(1) ? 2 : 0;
  if (lead >= 0xE0 && lead <= 0xEF) {
    if (!continuation(1) || !continuation(2)) return 0;
    const unsigned char second = byte(1);
    if (lead == 0xE0 && second < 0xA0) return 0;   // overlong
    if (lead == 0xED && second >= 0xA0) return 0;  // a surrogate
    return 3;
  }
  if (lead >= 0xF0 && lead <= 0xF4) {
    if (!continuation(1) || !continuation(2) || !continuation(3)) return 0;
    const unsigned char second = byte(1);
    if (lead == 0xF0 && second < 0x90) return 0;   // overlong
    if (lead == 0xF4 && second >= 0x90) return 0;  // past U+10FFFF
    return 4;
  }
  return 0;
}

bool localeTakesUtf8(std::string_view all, std::string_view ctype, std::string_view lang) {
  // The choice is made before the character set is looked at: LC_ALL=POSIX gives false even when
  // LANG is en_US.UTF-8.
  const std::string_view locale = !all.empty() ? all : !ctype.empty() ? ctype : lang;
  const std::size_t dot = locale.find('.');
  if (dot == std::string_view::npos) return false;
  std::string_view codeset = locale.substr(dot + 1);
  codeset = codeset.substr(0, codeset.find('@'));
  std::string name;
  for (const char c : codeset) {
    // Dropping hyphens and case lets "UTF-8", "Utf-8" and "utf8" all match the one spelling below.
    if (c != '-') name += static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  }
  return name == "utf8";
}

bool standardOutputTakesUtf8() {
  return localeTakesUtf8(platform::environmentVariable("LC_ALL"), platform::environmentVariable("LC_CTYPE"),
                         platform::environmentVariable("LANG"));
}

std::optional<std::string> printableText(const std::string& bytes) {
  bool beyondAscii = false;
  for (std::string_view rest = bytes; !rest.empty();) {
    const std::size_t length = utf8Sequence(rest);
    // The length is tested first because codePoint needs a well-formed sequence, and removing 0
    // bytes would never end the loop.
    if (length == 0 || invisible(codePoint(rest, length))) return std::nullopt;
    beyondAscii = beyondAscii || length > 1;
    rest.remove_prefix(length);
  }
  if (!beyondAscii) return std::nullopt;
  return bytes;
}

std::string quotedName(std::string_view name) {
  bool plain = !name.empty();
  // At a malformed byte the step removes nothing, but `plain` is false by then and ends the loop.
  for (std::string_view rest = name; plain && !rest.empty(); rest.remove_prefix(utf8Sequence(rest))) {
    plain = escapedLength(rest) == 0;
  }
  if (plain) return std::string(name);
  // From here on a quote is open at the start of each turn, a plain one or, while escaping,
  // $'...', so the single closing quote at the end fits both.
  std::string text = "'";
  bool escaping = false;  // within a $'...' run
  while (!name.empty()) {
    if (const std::size_t escaped = escapedLength(name)) {
      // Closes the plain run and opens an escaped one; neighbouring escapes share it. A name that
      // begins with an escape therefore starts with an empty pair: "\n" gives ''$'\n'.
      if (!escaping) text += "'$'";
      escaping = true;
      for (const char c : name.substr(0, escaped)) appendEscaped(text, static_cast<unsigned char>(c));
      name.remove_prefix(escaped);
      continue;
    }
    // Not 0 here, since escapedLength would have claimed a malformed byte, so each turn shortens
    // the name.
    const std::size_t length = utf8Sequence(name);
    if (name[0] == '\'') {
      // Ends either run, and opens a plain one after the quote.
      text += "'\\''";
    } else {
      // Closes the $'...' run and opens a plain one for this character.
      if (escaping) text += "''";
      text.append(name.substr(0, length));
    }
    escaping = false;
    name.remove_prefix(length);
  }
  return text + "'";
}

std::string hexValue(unsigned char byte) { return "0x" + hexByte(byte); }

std::optional<unsigned char> hexByteValue(std::string_view digits) {
  // The limit of two digits keeps the value within a byte.
  if (digits.empty() || digits.size() > 2) return std::nullopt;
  unsigned byte = 0;
  for (const char c : digits) {
    const auto digit = static_cast<unsigned char>(c);
    if (digit >= '0' && digit <= '9') {
      byte = byte * 16 + (digit - '0');
    } else if ((digit | 0x20) >= 'a' && (digit | 0x20) <= 'f') {
      // Setting bit 0x20 folds capitals onto small letters: 'F' (0x46) becomes 'f' (0x66), which
      // gives 15.
      byte = byte * 16 + ((digit | 0x20) - 'a' + 10);
    } else {
      return std::nullopt;
    }
  }
  return static_cast<unsigned char>(byte);
}

std::string hexByteRuns(const std::vector<unsigned char>& bytes) {
  std::string text;
  for (std::size_t i = 0; i < bytes.size();) {
    // `end` stops one past a run of bytes that each exceed the last by one. The sum is an int, so
    // 0xFF is not continued by 0x00.
    std::size_t end = i + 1;
    while (end < bytes.size() && bytes[end] == bytes[end - 1] + 1) ++end;
    // A pair is listed singly: 01 02 stays " 01 02", while 01 02 03 becomes " 01-03".
    if (end - i >= 3) {
      text += ' ' + hexByte(bytes[i]) + '-' + hexByte(bytes[end - 1]);
      i = end;
    } else {
      for (; i < end; ++i) text += ' ' + hexByte(bytes[i]);
    }
  }
  return text;
}

std::string briefByte(unsigned char byte) {
  // The lower bound leaves out the blank, which comes out as 0x20 here but as ' ' in shownByte.
  if (byte > 0x20 && byte < 0x7F) return std::string("'") + static_cast<char>(byte) + "'";
  return hexValue(byte);
}

std::string shownByte(unsigned char byte) {
  if (byte == '\'') return "\"'\" (" + hexValue(byte) + ")";
  if (byte >= 0x20 && byte < 0x7F)
    return std::string("'") + static_cast<char>(byte) + "' (" + hexValue(byte) + ")";
  switch (byte) {
    case 0x00:
      return hexValue(byte) + " (NUL)";
    case 0x09:
      return hexValue(byte) + " (TAB)";
    case 0x0A:
      return hexValue(byte) + " (LF)";
    case 0x0D:
      return hexValue(byte) + " (CR)";
    case 0x1A:
      return hexValue(byte) + " (Ctrl-Z)";
    default:
      return hexValue(byte);
  }
}

std::string quotedBytes(const std::string& bytes) {
  std::string text = "\"";
  for (const char c : bytes) {
    const auto byte = static_cast<unsigned char>(c);
    switch (byte) {
      case '\r':
        text += "\\r";
        break;
      case '\n':
        text += "\\n";
        break;
      case '\t':
        text += "\\t";
        break;
      case '"':
      case '\\':
        text += '\\';
        text += c;
        break;
      default:
        if (byte >= 0x20 && byte < 0x7F) {
          text += c;
        } else {
          text += "\\x" + hexByte(byte);
        }
    }
  }
  return text + "\"";
}

std::string describeEntry(const substitution::Entry& entry, unsigned char byte, bool asText) {
  // Must precede the comparison: a deleted byte has no replacement byte to compare.
  if (entry.length == 0) return "deleted";
  if (entry.length == 1 && entry.text[0] == byte) return "unchanged";
  const std::string bytes(entry.bytes());
  std::string text = quotedBytes(bytes) + " (" + hexBytes(bytes) + ")";
  if (asText) {
    if (const std::optional<std::string> shown = printableText(bytes)) text += " " + *shown;
  }
  return text;
}

}  // namespace dat
