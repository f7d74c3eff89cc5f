/*
 * Turns a charset mapping into the text of a settings file, built in memory and returned with its
 * delimiter, entry count and the bytes that could not be converted. The mapping is first sorted
 * into entries, unconverted bytes and refusals; a single refusal stops the work before any text is
 * made. The delimiter is chosen next, since it must occur in none of the replacements. The text
 * then follows in the order the format needs: commentary, the definition, and one entry for each
 * byte that changes.
 */
#include "dat/settings_writer.h"

#include <algorithm>
#include <array>

namespace dat {
namespace {

constexpr char kLineFeed = '\n';

std::string hexByte(unsigned char byte) {
  constexpr char kDigits[] = "0123456789ABCDEF";
  // The high four bits give the first digit, the low four the second: 0x0A becomes "0A".
  return {kDigits[byte >> 4], kDigits[byte & 0x0F]};
}

std::string hexBytes(const std::string& bytes) {
  std::string text;
  for (const char c : bytes) {
    if (!text.empty()) text += ' ';
    text += hexByte(static_cast<unsigned char>(c));
  }
  return text;
}

// A charset name as the preamble may show it: no '=' (the first one of the
// file defines the delimiter) and no line ends or other control bytes.
std::string preambleName(std::string name) {
  for (char& c : name) {
    // Where char is signed, a byte from 0x80 up would be negative and pass for a control byte
    // below; the cast keeps such bytes of a name as they are.
    const auto byte = static_cast<unsigned char>(c);
    if (byte == '=' || byte < 0x20 || byte == 0x7F) c = '?';
  }
  return name;
}

// Readable punctuation first, then every other byte that does not end a
// line; the bytes that would be hardest to see in an editor come last.
std::array<unsigned char, kByteValues - 1> delimiterPreference() {
  // One place for each byte value except LF, which add() turns away because it ends a line. add()
  // also skips repeats, so the passes below may overlap without overrunning the array.
  std::array<unsigned char, kByteValues - 1> order{};
  std::array<bool, kByteValues> taken{};
  std::size_t count = 0;
  const auto add = [&](unsigned char byte) {
    if (byte == kLineFeed || taken[byte]) return;
    taken[byte] = true;
    order[count++] = byte;
  };
  for (const char c : std::string("|!#$%&*+/:;@^_~")) add(static_cast<unsigned char>(c));
  for (unsigned b = 0x21; b <= 0x7E; ++b) {
    if (b != '=') add(static_cast<unsigned char>(b));
  }
  for (unsigned b = 0x7F; b <= 0xFF; ++b) add(static_cast<unsigned char>(b));
  for (unsigned b = 0x01; b < 0x20; ++b) {
    if (b != '\r') add(static_cast<unsigned char>(b));
  }
  // The length 4 is needed because the literal begins with a zero byte. Zero stands before space,
  // CR and '=', so these three are reached only when zero is used as well.
  for (const char c : std::string("\0 \r=", 4)) add(static_cast<unsigned char>(c));
  return order;
}

}  // namespace

// Only replacements rule a byte out. A source byte may equal the delimiter, because it is read by
// its position at the start of the entry. With '|' and '!' in use, the choice is '#'.
std::optional<unsigned char> chooseDelimiter(const std::vector<std::string>& replacements) {
  std::array<bool, kByteValues> used{};
  for (const std::string& replacement : replacements) {
    for (const char c : replacement) used[static_cast<unsigned char>(c)] = true;
  }
  for (const unsigned char candidate : delimiterPreference()) {
    if (!used[candidate]) return candidate;
  }
  // Reached only when the replacements between them use every byte value other than LF.
  return std::nullopt;
}

GeneratedSettings writeSettings(const CharsetMapping& mapping, const std::string& from, const std::string& to) {
  GeneratedSettings result;
  std::vector<unsigned char> sources;
  std::vector<std::string> replacements;
  for (std::size_t b = 0; b < kByteValues; ++b) {
    const auto byte = static_cast<unsigned char>(b);
    const ByteConversion& conversion = mapping[b];
    if (conversion.kind != ByteConversion::Kind::converted) {
      result.unconverted.push_back(byte);
      continue;
    }
    // A byte that converts to itself needs no entry, since unlisted bytes are copied unchanged.
    if (conversion.bytes.size() == 1 && static_cast<unsigned char>(conversion.bytes[0]) == byte) continue;
    // Length is tested first, so a replacement that is too long and also holds a zero byte is
    // refused once, as too long.
    if (conversion.bytes.size() > kMaxReplacement) {
      result.refusals.push_back({byte, Refusal::Reason::tooLong, conversion.bytes});
    } else if (conversion.bytes.find('\0') != std::string::npos) {
      result.refusals.push_back({byte, Refusal::Reason::zeroByte, conversion.bytes});
    }
    // The two vectors run in parallel: replacements[i] belongs to sources[i], in ascending byte
    // order. An empty replacement is kept, as an entry that deletes its byte.
    sources.push_back(byte);
    replacements.push_back(conversion.bytes);
  }
  // Tested after the whole loop, so the caller gets every refusal at once; the text stays empty.
  if (!result.refusals.empty()) {
    result.outcome = GeneratedSettings::Outcome::refused;
    return result;
  }
  // Zero is the last resort, and always free: no replacement may hold it.
  result.delimiter = chooseDelimiter(replacements).value_or(0);
  result.entries = sources.size();

  // Nothing before the definition may hold '=': it is all comment.
  std::string& text = result.text;
  text += "; quillix settings file: " + preambleName(from) + " to " + preambleName(to) +
          ", written by quillix-dat make.\n";
  text += "; Save it as quillixN.dat, N a digit from 0 to 9, in the working directory\n";
  text += "; or beside the program, and run: quillix IN OUT /N\n";
  text += "; Bytes not listed below are copied unchanged.\n";
  if (!result.unconverted.empty()) {
    text += "; Left unchanged, for they have no equivalent:";
    for (std::size_t i = 0; i < result.unconverted.size(); ++i) {
      // Sixteen bytes to a line: indexes 0, 16, 32 and so on begin a new comment line, which also
      // ends the heading above.
      text += (i % 16 == 0) ? "\n;  " : " ";
      text += hexByte(result.unconverted[i]);
    }
    text += kLineFeed;
  }
  text += "; Each entry: the byte, the delimiter, the replacement, the delimiter, a\n";
  text += "; comment. Only LF ends a line.\n";
  if (std::find(sources.begin(), sources.end(), kLineFeed) != sources.end()) {
    text += "; The entry for LF (0A) is an empty line, then a line that begins with\n";
    text += "; the delimiter: keep them together.\n";
  }
  // Space, control bytes and those from 0x7F up are hard to recognise in an editor, so the
  // preamble names them in hex.
  if (result.delimiter <= 0x20 || result.delimiter >= 0x7F) {
    text += "; The delimiter is the byte " + hexByte(result.delimiter) + " (hex).\n";
  }
  // This must be the first '=' in the file, for the reader takes the byte right after it as the
  // delimiter.
  text += "delimiter=";
  text += static_cast<char>(result.delimiter);
  text += kLineFeed;
  for (std::size_t i = 0; i < sources.size(); ++i) {
    // Every line before ends in LF, so an LF source byte makes an empty line.
    text += static_cast<char>(sources[i]);
    text += static_cast<char>(result.delimiter);
    text += replacements[i];
    text += static_cast<char>(result.delimiter);
    // After the closing delimiter the rest of the line is comment. With delimiter '|', byte 80
    // becoming E2 82 AC is written as 80 7C E2 82 AC 7C, then "   80 -> E2 82 AC".
    text += "   " + hexByte(sources[i]) +
            (replacements[i].empty() ? std::string(" deleted") : " -> " + hexBytes(replacements[i]));
    text += kLineFeed;
  }
  return result;
}

}  // namespace dat
