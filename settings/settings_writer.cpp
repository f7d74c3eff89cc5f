#include "settings/settings_writer.h"

#include <algorithm>
#include <array>

#include "substitution/substitution_table.h"

namespace settings {
namespace {

using substitution::kByteValues;
using substitution::kMaxReplacement;

constexpr char kLineFeed = '\n';

// A preamble line as a comment may hold it: no '=' (the first one of the
// file defines the delimiter) and no line ends or other control bytes.
std::string commentText(std::string line) {
  for (char& c : line) {
    const auto byte = static_cast<unsigned char>(c);
    if (byte == '=' || byte < 0x20 || byte == 0x7F) c = '?';
  }
  return line;
}

// Readable punctuation first, then every other byte that does not end a
// line; the bytes that would be hardest to see in an editor come last.
std::array<unsigned char, kByteValues - 1> delimiterPreference() {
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
  for (const char c : std::string("\0 \r=", 4)) add(static_cast<unsigned char>(c));
  return order;
}

}  // namespace

std::string hexBytes(const std::string& bytes) {
  std::string text;
  for (const char c : bytes) {
    if (!text.empty()) text += ' ';
    text += hexByte(static_cast<unsigned char>(c));
  }
  return text;
}

char hexDigit(unsigned value) { return "0123456789ABCDEF"[value & 0x0F]; }

std::string hexByte(unsigned char byte) { return {hexDigit(byte / 16u), hexDigit(byte)}; }

EntryFault entryFault(const std::string& replacement) {
  if (replacement.size() > kMaxReplacement) return EntryFault::tooLong;
  if (replacement.find('\0') != std::string::npos) return EntryFault::zeroByte;
  return EntryFault::none;
}

std::optional<unsigned char> chooseDelimiter(const std::vector<std::string>& replacements) {
  std::array<bool, kByteValues> used{};
  for (const std::string& replacement : replacements) {
    for (const char c : replacement) used[static_cast<unsigned char>(c)] = true;
  }
  for (const unsigned char candidate : delimiterPreference()) {
    if (!used[candidate]) return candidate;
  }
  return std::nullopt;
}

WrittenSettings writeSettingsFile(const std::vector<std::string>& preamble,
                                  const std::vector<EntryToWrite>& entries) {
  WrittenSettings result;
  std::vector<std::string> replacements;
  bool lineFeedEntry = false;
  for (std::size_t i = 0; i < entries.size(); ++i) {
    const EntryFault fault = entryFault(entries[i].replacement);
    if (fault != EntryFault::none) result.faults.push_back({i, fault});
    replacements.push_back(entries[i].replacement);
    lineFeedEntry = lineFeedEntry || entries[i].source == kLineFeed;
  }
  // Zero is free whenever every entry can be written (no replacement then
  // holds it), so only entries that cannot be written can take the last byte.
  const std::optional<unsigned char> delimiter = chooseDelimiter(replacements);
  if (!delimiter || !result.faults.empty()) {
    result.outcome = delimiter ? WrittenSettings::Outcome::entryFaults : WrittenSettings::Outcome::noFreeDelimiter;
    return result;
  }
  result.delimiter = *delimiter;

  // Nothing before the definition may hold '=': it is all comment.
  std::string& text = result.text;
  for (const std::string& line : preamble) text += "; " + commentText(line) + kLineFeed;
  text += "; Each entry: the byte, the delimiter, the replacement, the delimiter, a\n";
  text += "; comment. Only LF ends a line.\n";
  if (lineFeedEntry) {
    text += "; The entry for LF (0A) is an empty line, then a line that begins with\n";
    text += "; the delimiter: keep them together.\n";
  }
  if (result.delimiter <= 0x20 || result.delimiter >= 0x7F) {
    text += "; The delimiter is the byte " + hexByte(result.delimiter) + " (hex).\n";
  }
  text += "delimiter=";
  text += static_cast<char>(result.delimiter);
  text += kLineFeed;
  for (const EntryToWrite& entry : entries) {
    // Every line before ends in LF, so an LF source byte makes an empty line.
    text += static_cast<char>(entry.source);
    text += static_cast<char>(result.delimiter);
    text += entry.replacement;
    text += static_cast<char>(result.delimiter);
    // A comment that held the delimiter would read, to a reader of the
    // file, as one more entry's delimiters.
    const std::string comment =
        "   " + hexByte(entry.source) +
        (entry.replacement.empty() ? std::string(" deleted") : " -> " + hexBytes(entry.replacement));
    if (comment.find(static_cast<char>(result.delimiter)) == std::string::npos) text += comment;
    text += kLineFeed;
  }
  return result;
}

}  // namespace settings
