/*
 * Stateless answers to small DOS questions: each function works from its arguments alone, so calls
 * may come in any order. Text is scanned once from left to right, and DOS's binary records are
 * read byte by byte at fixed offsets. sameOpenFile reads up to offset 2Ah, which both nonzero
 * sizes from fileTableEntrySize cover. consoleChunk is meant for a loop: the caller drops the
 * consumed bytes from the text and calls again.
 */
#include "platform/dos/dos_rules.h"

#include <algorithm>

namespace platform::dos {

std::vector<std::string> splitCommandTail(std::string_view tail) {
  std::vector<std::string> words;
  const std::size_t end = tail.find('\r');
  if (end != std::string_view::npos) tail = tail.substr(0, end);
  std::size_t i = 0;
  while (i < tail.size()) {
    while (i < tail.size() && (tail[i] == ' ' || tail[i] == '\t')) ++i;
    const std::size_t start = i;
    while (i < tail.size() && tail[i] != ' ' && tail[i] != '\t') ++i;
    // Blanks at the end leave start and i both at the tail's size; without this test "A " would
    // give an extra empty word.
    if (i > start) words.emplace_back(tail.substr(start, i - start));
  }
  return words;
}

namespace {

bool holds(std::string_view set, char c) { return set.find(c) != std::string_view::npos; }

}  // namespace

bool hasWildcard(std::string_view name) {
  return std::ranges::any_of(name, [](char c) { return c == '?' || c == '*'; });
}

bool isFatFileName(std::string_view name) {
  std::size_t start = 0;
  for (std::size_t i = 0; i < name.size(); ++i) {
    // The last separator wins: "A:\DIR.X\OUT.TXT" gives start 9, so the dot in DIR.X is not
    // counted below.
    if (holds("\\/:", name[i])) start = i + 1;
  }
  name.remove_prefix(start);
  bool dotSeen = false;
  for (std::size_t i = 0; i < name.size(); ++i) {
    const char c = name[i];
    if (c == '.') {
      if (i == 0 || dotSeen) return false;
      dotSeen = true;
    } else if (static_cast<unsigned char>(c) < 0x20 || holds("\"*+,/:;<=>?[\\]|", c)) {
      return false;
    }
  }
  return !name.empty();
}

std::size_t fileTableEntrySize(unsigned dosMajor, unsigned dosMinor) {
  if (dosMajor >= 4) return 0x3b;
  if (dosMajor == 3 && dosMinor >= 10) return 0x35;
  return 0;
}

bool sameOpenFile(const unsigned char* first, const unsigned char* second, unsigned dosMajor) {
  const auto word = [](const unsigned char* entry, std::size_t at) {
    return static_cast<unsigned>(entry[at] | (entry[at + 1] << 8));
  };
  if (dosMajor < 3) return false;
  for (const unsigned char* entry : {first, second}) {
    if (word(entry, 0x00) == 0) return false;                  // not in use
    // Bit 7 of the bytes at 05h and 06h. The other bits are not compared, so one file opened
    // through two drive letters can still match.
    if ((word(entry, 0x05) & 0x8080) != 0) return false;       // a device, or a redirector's
    if (entry[0x20] == 0 || entry[0x20] == ' ') return false;  // no name
  }
  // The drive parameter block's far address, the directory entry's sector
  // and its index, the name in the entry's 11 bytes.
  const std::size_t sector = dosMajor >= 4 ? 0x1b : 0x1d;
  // Either way the sector ends at 1Eh, just before the index at 1Fh.
  const std::size_t sectorBytes = dosMajor >= 4 ? 4 : 2;
  const auto same = [first, second](std::size_t at, std::size_t size) {
    for (std::size_t i = at; i < at + size; ++i) {
      if (first[i] != second[i]) return false;
    }
    return true;
  };
  return same(0x07, 4) && same(sector, sectorBytes) && same(0x1f, 1) && same(0x20, 11);
}

ErrorKind openErrorKind(std::uint16_t code) {
  switch (code) {
    case 0x02:
    case 0x03:
    case 0x0f:
      return ErrorKind::notFound;
    case 0x05:
    case 0x0c:
    case 0x13:
    case 0x20:
      return ErrorKind::accessDenied;
    default:
      return ErrorKind::openFailed;
  }
}

std::string errorDetail(std::uint16_t code) { return "DOS error " + std::to_string(code); }

std::size_t consoleChunk(std::string_view text, std::size_t& consumed, char* out, std::size_t room) {
  std::size_t put = 0;
  consumed = 0;
  for (const char c : text) {
    const std::size_t need = c == '\n' ? 2 : 1;
    // With room 3, "ab\n" stops at put 2, since 2 + 2 > 3; the line end stays unconsumed and opens
    // the next chunk.
    if (put + need > room) break;
    if (c == '\n') out[put++] = '\r';
    out[put++] = c;
    ++consumed;
  }
  return put;
}

}  // namespace platform::dos
