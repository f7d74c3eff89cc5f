#include "dat/byte_text.h"

namespace dat {

std::string hexValue(unsigned char byte) { return "0x" + hexByte(byte); }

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

std::string describeEntry(const substitution::Entry& entry, unsigned char byte) {
  if (entry.length == 0) return "deleted";
  if (entry.length == 1 && entry.text[0] == byte) return "unchanged";
  const std::string bytes(reinterpret_cast<const char*>(entry.text.data()), entry.length);
  return quotedBytes(bytes) + " (" + hexBytes(bytes) + ")";
}

}  // namespace dat
