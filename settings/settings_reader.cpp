#include "settings/settings_reader.h"

#include <array>

namespace settings {
namespace {

constexpr int kEnd = -1;
constexpr int kError = -2;
constexpr unsigned char kLineFeed = '\n';

// Byte-at-a-time reading over a buffered source, with one byte of look-ahead.
class ByteReader {
 public:
  explicit ByteReader(platform::ByteSource& source) : source_(source) {}

  // The next byte without taking it; kEnd or kError when there is none.
  int peek() {
    if (position_ == filled_ && !refill()) return failed_ ? kError : kEnd;
    return buffer_[position_];
  }

  int next() {
    const int byte = peek();
    if (byte >= 0) ++position_;
    return byte;
  }

 private:
  bool refill() {
    if (failed_ || ended_) return false;
    const platform::Result<std::size_t> got = source_.read(buffer_.data(), buffer_.size());
    if (!got.status.ok()) {
      failed_ = true;
      return false;
    }
    position_ = 0;
    filled_ = got.value;
    ended_ = got.value == 0;
    return !ended_;
  }

  platform::ByteSource& source_;
  std::array<unsigned char, 4096> buffer_{};
  std::size_t position_ = 0;
  std::size_t filled_ = 0;
  bool failed_ = false;
  bool ended_ = false;
};

}  // namespace

SettingsResult loadSettings(platform::ByteSource& settingsFile, substitution::SubstitutionTable& table) {
  ByteReader reader(settingsFile);
  std::uint64_t lineNumber = 1;
  const auto finished = [&](int byte) -> SettingsResult {
    if (byte == kError) return {SettingsOutcome::readFailed, lineNumber};
    return {};
  };

  // The preamble, up to and including the first '='.
  for (;;) {
    const int byte = reader.next();
    if (byte == kEnd) return {SettingsOutcome::noDelimiterDefinition, lineNumber};
    if (byte == kError) return finished(byte);
    if (byte == kLineFeed) ++lineNumber;
    if (byte == '=') break;
  }

  const int delimiter = reader.next();
  table.reset();
  if (delimiter < 0) return finished(delimiter);

  for (;;) {
    // Skip the rest of the line: the definition line's tail the first time,
    // afterwards the closing delimiter and comment of an entry line.
    int byte = 0;
    do {
      byte = reader.next();
      if (byte < 0) return finished(byte);
    } while (byte != kLineFeed);
    ++lineNumber;

    const int source = reader.next();
    if (source < 0) return finished(source);
    const int opening = reader.next();
    if (opening == kError) return finished(opening);
    if (opening != delimiter) return {SettingsOutcome::badLine, lineNumber};

    // The replacement ends before the next delimiter byte (left for the skip),
    // after its 20th byte, or at the end of the file. Line ends inside it are
    // part of it.
    std::array<unsigned char, substitution::kMaxReplacement> replacement{};
    std::size_t count = 0;
    int ahead = 0;
    while (count < replacement.size()) {
      ahead = reader.peek();
      if (ahead < 0 || ahead == delimiter) break;
      replacement[count++] = static_cast<unsigned char>(reader.next());
    }
    if (ahead == kError) return finished(ahead);
    table.set(static_cast<unsigned char>(source), replacement.data(), count);
    if (ahead == kEnd) return {};
  }
}

}  // namespace settings
