// The settings file reader. A settings file is read once, byte by byte, with
// no translation: everything up to the first '=' is a preamble, the byte
// after that '=' is the delimiter, the rest of that line is ignored, and each
// later line "S<d>replacement<d>comment" makes the byte S become the
// replacement (0 to 20 bytes). Only LF ends a line; CR is an ordinary byte.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

#include "platform/host/byte_io.h"
#include "substitution/substitution_table.h"

namespace settings {

enum class SettingsOutcome {
  ok,
  noDelimiterDefinition,  // no '=' anywhere in the file
  badLine,                // an entry line's second byte is not the delimiter
  readFailed,             // the file reported a read error
};

struct SettingsResult {
  SettingsOutcome outcome = SettingsOutcome::ok;
  // For badLine: the number, from 1, of the malformed line, counting every LF
  // the reader took as a line end (an LF that served as the delimiter, as a
  // source byte, as an opening delimiter or inside a replacement is not one).
  std::uint64_t lineNumber = 0;
};

// Reads `settingsFile` from its current position to the end, or to the first
// failure, into `table`. On ok the table holds the identity with every entry
// line applied in file order (a later line for a byte wins). After a failure
// the table is half-filled and must not be used.
SettingsResult loadSettings(platform::ByteSource& settingsFile, substitution::SubstitutionTable& table);

// Where a byte is expected, the file may have ended instead.
constexpr int kEndOfFile = -1;

// What readSettings tells a watcher as it reads, in file order. A watcher
// has these members; loadSettings's, which is told nothing, shows them.
struct NoWatcher {
  // An LF taken as a line end: one in the preamble, or the one that ends a
  // skip to the next line.
  void lineEndCounted() {}
  // The first '=' of the file, at `offset` from its first byte, and the byte
  // after it: the delimiter, or kEndOfFile.
  void definitionFound(std::uint64_t /*offset*/, int /*delimiter*/) {}
  // A byte of the rest of a line, skipped on the way to its LF.
  void skipped(unsigned char /*byte*/) {}
  // The first two bytes of an entry line: the source byte, at `offset`, and
  // the byte after it (kEndOfFile where the file ends). When `opening` is
  // not the delimiter, the line is a bad one and the reading ends there.
  void entryBegun(std::uint64_t /*offset*/, unsigned char /*source*/, int /*opening*/) {}
  // The `count` bytes taken as the replacement of the entry begun last.
  void replacementTaken(const unsigned char* /*bytes*/, std::size_t /*count*/) {}
};

// loadSettings, telling `watcher` what it reads. It returns what
// loadSettings returns, and fills the table as loadSettings does.
template <typename Watcher>
SettingsResult readSettings(platform::ByteSource& settingsFile, substitution::SubstitutionTable& table,
                            Watcher& watcher);

namespace detail {

constexpr int kReadError = -2;

// Byte-at-a-time reading over a buffered source, with one byte of look-ahead.
class ByteReader {
 public:
  explicit ByteReader(platform::ByteSource& source) : source_(source) {}

  // The next byte without taking it; kEndOfFile or kReadError when there is none.
  int peek() {
    if (position_ == filled_ && !refill()) return failed_ ? kReadError : kEndOfFile;
    return buffer_[position_];
  }

  int next() {
    const int byte = peek();
    if (byte >= 0) ++position_;
    return byte;
  }

  // The offset from the first byte of the next byte to be taken.
  std::uint64_t offset() const { return before_ + position_; }

 private:
  bool refill();

  platform::ByteSource& source_;
  std::array<unsigned char, 4096> buffer_{};
  std::size_t position_ = 0;
  std::size_t filled_ = 0;
  std::uint64_t before_ = 0;  // the bytes of earlier buffers
  bool failed_ = false;
  bool ended_ = false;
};

}  // namespace detail

template <typename Watcher>
SettingsResult readSettings(platform::ByteSource& settingsFile, substitution::SubstitutionTable& table,
                            Watcher& watcher) {
  constexpr int kLineFeed = '\n';
  constexpr int kReadError = detail::kReadError;
  detail::ByteReader reader(settingsFile);
  std::uint64_t lineNumber = 1;
  const auto result = [&](SettingsOutcome outcome) { return SettingsResult{outcome, lineNumber}; };
  // Where the file may end, a failing read is still a failure.
  const auto ended = [&](int byte) {
    return result(byte == kReadError ? SettingsOutcome::readFailed : SettingsOutcome::ok);
  };

  // The preamble, up to and including the first '='; its LFs end lines.
  int byte = reader.next();
  for (; byte != '='; byte = reader.next()) {
    if (byte == kEndOfFile) return result(SettingsOutcome::noDelimiterDefinition);
    if (byte == kReadError) return result(SettingsOutcome::readFailed);
    if (byte == kLineFeed) {
      ++lineNumber;
      watcher.lineEndCounted();
    }
  }
  const std::uint64_t definitionOffset = reader.offset() - 1;

  // The delimiter: the byte right after that '='.
  const int delimiter = reader.next();
  if (delimiter == kReadError) return result(SettingsOutcome::readFailed);
  watcher.definitionFound(definitionOffset, delimiter);

  table.reset();
  if (delimiter == kEndOfFile) return result(SettingsOutcome::ok);

  for (;;) {
    // Skip to the next line: the rest of the definition line the first
    // time, afterwards the closing delimiter and comment of an entry line.
    for (byte = reader.next(); byte != kLineFeed; byte = reader.next()) {
      if (byte < 0) return ended(byte);
      watcher.skipped(static_cast<unsigned char>(byte));
    }
    ++lineNumber;
    watcher.lineEndCounted();

    // An entry line: its source byte, then the delimiter.
    const std::uint64_t sourceOffset = reader.offset();
    const int source = reader.next();
    if (source < 0) return ended(source);
    const int opening = reader.next();
    if (opening == kReadError) return result(SettingsOutcome::readFailed);
    watcher.entryBegun(sourceOffset, static_cast<unsigned char>(source), opening);
    if (opening != delimiter) return result(SettingsOutcome::badLine);

    // The replacement ends before the next delimiter byte, which stays for
    // the skip, after its 20th byte, or at the end of the file. Line ends
    // among its bytes are part of it.
    std::array<unsigned char, substitution::kMaxReplacement> replacement{};
    std::size_t count = 0;
    int ahead = 0;
    while (count < replacement.size()) {
      ahead = reader.peek();
      if (ahead < 0 || ahead == delimiter) break;
      replacement[count++] = static_cast<unsigned char>(reader.next());
    }
    if (ahead == kReadError) return result(SettingsOutcome::readFailed);
    table.set(static_cast<unsigned char>(source), replacement.data(), count);
    watcher.replacementTaken(replacement.data(), count);

    if (ahead == kEndOfFile) return result(SettingsOutcome::ok);
  }
}

}  // namespace settings
