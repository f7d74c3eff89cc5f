#include "settings/settings_reader.h"

#include <array>

namespace settings {
namespace {

constexpr int kEnd = -1;
constexpr int kError = -2;
constexpr unsigned char kLineFeed = '\n';

// Byte-at-a-time reading over a buffered source, with one byte of look-ahead.
// A watched reader also counts where it is, for the observer.
template <bool kWatched>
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
    if (byte >= 0) {
      ++position_;
      if constexpr (kWatched) {
        ++offset_;
        if (byte == kLineFeed) ++lineFeeds_;
      }
    }
    return byte;
  }

  // The offset of the next byte, and the number of LFs taken so far.
  std::uint64_t offset() const { return offset_; }
  std::uint64_t lineFeeds() const { return lineFeeds_; }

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
  std::uint64_t offset_ = 0;
  std::uint64_t lineFeeds_ = 0;
  bool failed_ = false;
  bool ended_ = false;
};

// The reader itself. Unwatched, with no observer, it does no more than
// quillix needs; watched, `observer` is told what it reads.
template <bool kWatched>
SettingsResult readSettings(platform::ByteSource& settingsFile, substitution::SubstitutionTable& table,
                            SettingsObserver* observer) {
  ByteReader<kWatched> reader(settingsFile);
  std::uint64_t lineNumber = 1;
  // The place of the next byte.
  const auto place = [&]() { return FilePlace{reader.lineFeeds() + 1, lineNumber, reader.offset()}; };
  EndRead end;
  const auto result = [&](SettingsResult outcome) {
    if constexpr (kWatched) observer->finished(outcome, end);
    return outcome;
  };
  const auto finished = [&](int byte) {
    if (byte == kError) return result({SettingsOutcome::readFailed, lineNumber});
    return result({});
  };

  // The preamble, up to and including the first '='.
  for (;;) {
    const int byte = reader.next();
    if (byte == kEnd) return result({SettingsOutcome::noDelimiterDefinition, lineNumber});
    if (byte == kError) return finished(byte);
    if (byte == kLineFeed) ++lineNumber;
    if (byte == '=') {
      if constexpr (kWatched) {
        end.place = place();
        --end.place.offset;  // of the '=' just read, which is no LF
      }
      break;
    }
  }

  const int delimiter = reader.next();
  table.reset();
  if constexpr (kWatched) {
    if (delimiter != kError) {
      observer->definitionRead(
          {end.place, delimiter == kEnd, static_cast<unsigned char>(delimiter < 0 ? 0 : delimiter)});
    }
  }
  if (delimiter < 0) return finished(delimiter);

  // The entry line read last, told to the observer once its line is skipped.
  EntryRead entry;
  bool pending = false;
  for (;;) {
    // Skip the rest of the line: the definition line's tail the first time,
    // afterwards the closing delimiter and comment of an entry line.
    int byte = 0;
    do {
      byte = reader.next();
      if constexpr (kWatched) {
        if (byte >= 0 && pending) {
          if (entry.afterCount < entry.after.size()) {
            entry.after[entry.afterCount++] = static_cast<unsigned char>(byte);
          }
          if (byte == delimiter) ++entry.delimitersSkipped;
        }
        if (byte == kEnd && pending) observer->entryRead(entry);
      }
      if (byte < 0) return finished(byte);
    } while (byte != kLineFeed);
    ++lineNumber;
    if constexpr (kWatched) {
      if (pending) observer->entryRead(entry);
      pending = false;
      end.place = place();
    }

    const int source = reader.next();
    if (source < 0) return finished(source);
    const int opening = reader.next();
    if (opening == kError) return finished(opening);
    if (opening != delimiter) {
      if constexpr (kWatched) {
        end.first = static_cast<unsigned char>(source);
        end.hasSecond = opening != kEnd;
        end.second = static_cast<unsigned char>(opening < 0 ? 0 : opening);
      }
      return result({SettingsOutcome::badLine, lineNumber});
    }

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
    if constexpr (kWatched) {
      entry = EntryRead{};
      entry.place = end.place;
      entry.source = static_cast<unsigned char>(source);
      entry.taken = replacement;
      entry.takenCount = count;
      entry.end = ahead == kEnd        ? EntryRead::End::endOfFile
                  : ahead == delimiter ? EntryRead::End::delimiter
                                       : EntryRead::End::limit;
      for (std::size_t i = 0; i < count; ++i) {
        if (replacement[i] == kLineFeed) ++entry.lineEndsTaken;
        if (replacement[i] == 0) entry.heldZero = true;
      }
      pending = true;
    }
    if (ahead == kEnd) {
      if constexpr (kWatched) observer->entryRead(entry);
      return result({});
    }
  }
}

}  // namespace

SettingsResult loadSettings(platform::ByteSource& settingsFile, substitution::SubstitutionTable& table,
                            SettingsObserver* observer) {
  if (observer == nullptr) return readSettings<false>(settingsFile, table, nullptr);
  return readSettings<true>(settingsFile, table, observer);
}

}  // namespace settings
