#include "dat/settings_check.h"

#include <algorithm>
#include <vector>

#include "dat/byte_text.h"

namespace dat {
namespace {

constexpr unsigned char kLineFeed = '\n';
constexpr unsigned char kCarriageReturn = '\r';

// The settings file as the reader takes it, watched on the way: where its
// first '=' stands (line and column, as an editor counts them), how it
// begins, and its latest bytes, so that the hints of an error can look at
// the bytes around the line that the reader stopped at, which it has read
// ahead of in its buffer (or not yet read at all).
class WatchedSource final : public platform::ByteSource {
 public:
  explicit WatchedSource(platform::ByteSource& source) : source_(source) {}

  platform::Result<std::size_t> read(unsigned char* buffer, std::size_t capacity) override {
    platform::Result<std::size_t> got = source_.read(buffer, capacity);
    if (got.status.ok()) keep(buffer, got.value);
    return got;
  }

  // The byte at `offset` from the first, reading on where the reader has
  // not come so far; nothing past the end, after a failure or where it is
  // no longer kept.
  std::optional<unsigned char> byteAt(std::uint64_t offset) {
    while (offset >= total_ && !ended_) {
      std::array<unsigned char, 64> more{};
      const platform::Result<std::size_t> got = source_.read(more.data(), more.size());
      if (!got.status.ok() || got.value == 0) {
        ended_ = true;
        break;
      }
      keep(more.data(), got.value);
    }
    if (offset >= total_ || offset < total_ - recent_.size()) return std::nullopt;
    return recent_[recent_.size() - (total_ - offset)];
  }

  // The first bytes of the file, up to three.
  const std::string& start() const { return start_; }
  std::uint64_t definitionLine() const { return definitionLine_; }
  std::uint64_t definitionColumn() const { return definitionColumn_; }

 private:
  static constexpr std::size_t kKept = 8192;

  void keep(const unsigned char* bytes, std::size_t count) {
    for (std::size_t i = 0; i < count; ++i) {
      if (start_.size() < 3 && total_ + i < 3) start_ += static_cast<char>(bytes[i]);
      if (definitionLine_ != 0) continue;
      if (bytes[i] == kLineFeed) {
        ++lineFeeds_;
        lineStart_ = total_ + i + 1;
      } else if (bytes[i] == '=') {
        definitionLine_ = lineFeeds_ + 1;
        definitionColumn_ = total_ + i - lineStart_ + 1;
      }
    }
    recent_.insert(recent_.end(), bytes, bytes + count);
    if (recent_.size() > kKept) recent_.erase(recent_.begin(), recent_.end() - kKept);
    total_ += count;
  }

  platform::ByteSource& source_;
  std::vector<unsigned char> recent_;  // the last bytes read, up to kKept
  std::uint64_t total_ = 0;            // every byte read so far
  bool ended_ = false;
  std::string start_;
  std::uint64_t lineFeeds_ = 0;  // before the first '='
  std::uint64_t lineStart_ = 0;
  std::uint64_t definitionLine_ = 0;  // 0 until the first '=' is read
  std::uint64_t definitionColumn_ = 0;
};

// The length of the UTF-8 character that `lead` begins, or 0 for a byte
// that begins none of several bytes.
std::size_t utf8Length(unsigned char lead) {
  if (lead >= 0xC2 && lead <= 0xDF) return 2;
  if (lead >= 0xE0 && lead <= 0xEF) return 3;
  if (lead >= 0xF0 && lead <= 0xF4) return 4;
  return 0;
}

// One entry line, as the reader read it: the table's entry for `source`
// became the bytes taken, up to the first zero byte among them.
struct EntryLine {
  std::uint64_t line = 0;  // the editor's line of the source byte
  unsigned char source = 0;
  std::array<unsigned char, substitution::kMaxReplacement> taken{};
  std::size_t takenCount = 0;
  enum class End {
    delimiter,  // the next byte was the delimiter
    limit,      // the 20th byte was taken; what followed to the line end was skipped
    endOfFile,  // the file ended: there was no closing delimiter
  };
  End end = End::delimiter;
  std::size_t lineEndsTaken = 0;  // LFs among the bytes taken (the line ran on)
  bool heldZero = false;          // a zero byte among the bytes taken cut the entry there
  // The first bytes that the reader skipped after the replacement, up to its
  // line end (the LF included): up to two of them, none when the file ended.
  std::array<unsigned char, 2> after{};
  std::size_t afterCount = 0;
  // How many of the bytes skipped after the replacement, up to its line end,
  // are the delimiter (a closing delimiter is one).
  std::size_t delimitersSkipped = 0;
};

// Would the line that the replacement swallowed have been an entry line: a
// byte, the delimiter, a replacement and its closing delimiter? That line
// begins after the last LF taken; the bytes taken after that LF hold no
// delimiter, so at most one of them can be the line's first byte. Without
// the closing delimiter the line is taken for a replacement that holds a
// line end on purpose.
bool swallowedAnEntryLine(const EntryLine& entry, unsigned char delimiter) {
  std::size_t lastLineFeed = entry.takenCount;
  while (lastLineFeed > 0 && entry.taken[lastLineFeed - 1] != kLineFeed) --lastLineFeed;
  const std::size_t onThatLine = entry.takenCount - lastLineFeed;
  const bool opensNext = entry.afterCount >= 1 && entry.after[0] == delimiter;
  const bool opensSecond = entry.afterCount == 2 && entry.after[1] == delimiter;
  const std::size_t closing = entry.delimitersSkipped;
  switch (entry.end) {
    case EntryLine::End::endOfFile:
      return false;
    case EntryLine::End::delimiter:
      // The delimiter that ended the replacement opens the swallowed entry,
      // or is its source byte.
      if (onThatLine == 1) return closing >= 2;
      return onThatLine == 0 && opensSecond && closing >= 3;
    case EntryLine::End::limit:
      if (onThatLine == 1) return opensNext && closing >= 2;
      return onThatLine == 0 && opensSecond && closing >= (opensNext ? 3u : 2u);
  }
  return false;
}

// Did the 20-byte limit drop bytes that the line meant for the replacement?
// A line end right after the 20th byte (LF, or CR LF) drops nothing.
bool cutAtLimit(const EntryLine& entry, unsigned char delimiter) {
  if (entry.end != EntryLine::End::limit || entry.afterCount == 0) return false;
  const unsigned char next = entry.after[0];
  if (next == delimiter || next == kLineFeed) return false;
  return !(next == kCarriageReturn && entry.afterCount == 2 && entry.after[1] == kLineFeed);
}

// Watches the reader: it counts every LF it is told of, which gives the
// editor's line of each place beside the reader's own count, gathers each
// entry line up to its line end and judges it there.
class Examiner {
 public:
  Examiner(ExaminedSettings& examined, const FindingHandler& onFinding, WatchedSource& source)
      : examined_(examined), onFinding_(onFinding), source_(source) {}

  void lineEndCounted() {
    ++lineFeeds_;
    if (!pending_) return;
    keepAfter(kLineFeed);
    judge();
  }

  void definitionFound(std::uint64_t /*offset*/, int delimiter) {
    examined_.hasDelimiter = delimiter != settings::kEndOfFile;
    if (!examined_.hasDelimiter) return;
    examined_.delimiter = static_cast<unsigned char>(delimiter);
    if (delimiter == kLineFeed) ++lineFeeds_;
  }

  void skipped(unsigned char byte) {
    if (!pending_) return;
    keepAfter(byte);
    if (byte == examined_.delimiter) ++entry_.delimitersSkipped;
  }

  void entryBegun(std::uint64_t offset, unsigned char source, int opening) {
    entryOffset_ = offset;
    entry_ = EntryLine{};
    entry_.line = lineFeeds_ + 1;
    entry_.source = source;
    opening_ = opening;
    if (source == kLineFeed) ++lineFeeds_;
    if (opening == kLineFeed) ++lineFeeds_;
  }

  void replacementTaken(const unsigned char* bytes, std::size_t count) {
    std::copy(bytes, bytes + count, entry_.taken.begin());
    entry_.takenCount = count;
    for (std::size_t i = 0; i < count; ++i) {
      if (bytes[i] == kLineFeed) ++entry_.lineEndsTaken;
      if (bytes[i] == 0) entry_.heldZero = true;
    }
    lineFeeds_ += entry_.lineEndsTaken;
    // Short of the limit, the replacement ended before the delimiter, unless
    // the file ended: then no byte follows it.
    entry_.end = count == substitution::kMaxReplacement ? EntryLine::End::limit : EntryLine::End::endOfFile;
    pending_ = true;
  }

  void finish(const settings::SettingsResult& result) {
    examined_.result = result;
    switch (result.outcome) {
      case settings::SettingsOutcome::ok:
        if (pending_) judge();
        break;
      case settings::SettingsOutcome::readFailed:
        break;
      case settings::SettingsOutcome::noDelimiterDefinition:
        found({Finding::Severity::error, Finding::Kind::noDefinition, 0,
               "no delimiter definition: the file holds no '='"});
        break;
      case settings::SettingsOutcome::badLine:
        badLine(result.lineNumber);
        break;
    }
  }

 private:
  void keepAfter(unsigned char byte) {
    if (entry_.end == EntryLine::End::endOfFile) entry_.end = EntryLine::End::delimiter;
    if (entry_.afterCount < entry_.after.size()) entry_.after[entry_.afterCount++] = byte;
  }

  // The entry line read last, now that its line has ended.
  void judge() {
    pending_ = false;
    const EntryLine& entry = entry_;
    const std::string source = shownByte(entry.source);
    const std::uint64_t line = entry.line;
    std::uint64_t& previous = examined_.entryLine[entry.source];
    if (previous != 0) {
      warn(Finding::Kind::givenTwice, line,
           source + " is given again: this entry replaces the one on line " + std::to_string(previous));
    }
    previous = line;

    const unsigned char delimiter = examined_.delimiter;
    const bool ranOn = entry.lineEndsTaken > 0 && swallowedAnEntryLine(entry, delimiter);
    if (ranOn) {
      warn(Finding::Kind::ranOn, line,
           "no closing delimiter: the replacement for " + source +
               " runs on through the line end and takes in line " + std::to_string(line + entry.lineEndsTaken) +
               ", which is then no entry");
    } else if (cutAtLimit(entry, delimiter)) {
      warn(Finding::Kind::cutAtLimit, line,
           "the replacement for " + source + " is cut at " + std::to_string(substitution::kMaxReplacement) +
               " bytes; the rest of the line is ignored");
    }
    if (entry.heldZero) {
      std::size_t kept = 0;
      while (entry.taken[kept] != 0) ++kept;
      warn(Finding::Kind::cutAtZero, line,
           "the replacement for " + source + " holds a zero byte, which ends it: " +
               (kept == 0   ? std::string("the byte is deleted")
                : kept == 1 ? std::string("only its first byte is used")
                            : "only its first " + std::to_string(kept) + " bytes are used"));
    }
    if (entry.afterCount == 0) {
      warn(Finding::Kind::endsInReplacement, line,
           "the file ends inside the replacement for " + source + ", before its closing delimiter");
    }
  }

  // The entry line begun last is a bad one; quillix names it `readerLine`.
  void badLine(std::uint64_t readerLine) {
    const unsigned char first = entry_.source;
    const bool hasSecond = opening_ != settings::kEndOfFile;
    const auto second = static_cast<unsigned char>(hasSecond ? opening_ : 0);
    const bool blank = first == kLineFeed || (first == kCarriageReturn && second == kLineFeed);
    const std::string delimiter =
        "the delimiter " + shownByte(examined_.delimiter) + ", the byte after the first '=' (line " +
        std::to_string(source_.definitionLine()) + ", column " + std::to_string(source_.definitionColumn()) + ")";
    std::string text;
    if (blank) {
      text = "blank line: every line after the definition is read as an entry";
    } else if (!hasSecond) {
      text = "malformed entry line: the file ends after " + shownByte(first) + ", where " + delimiter +
             " should follow";
    } else {
      text = "malformed entry line: " + shownByte(first) + " is followed by " + shownByte(second) + ", not by " +
             delimiter;
    }
    if (readerLine != entry_.line) text += " (quillix reports it as line " + std::to_string(readerLine) + ")";
    text += hint(first, second, blank);
    found({Finding::Severity::error, blank ? Finding::Kind::blankLine : Finding::Kind::malformedLine, entry_.line,
           text});
  }

  // What the bad line most likely is, where its bytes tell: "; " and the
  // hint, or nothing.
  std::string hint(unsigned char first, unsigned char second, bool blank) {
    const unsigned char delimiter = examined_.delimiter;
    if (blank) {
      // An empty line, then a line that begins with the delimiter: the entry
      // for LF, which only bare-LF line ends allow.
      const bool crlf = first == kCarriageReturn;
      if (crlf && source_.byteAt(entryOffset_ + 2) == delimiter) {
        return "; an empty line and a line that begins with the delimiter are the entry for LF only where lines "
               "end in a bare LF, and this file's end in CR LF: save it with LF line ends";
      }
      return {};
    }
    const std::string bom = "\xEF\xBB\xBF";
    const std::string start = source_.start().substr(0, 2);
    if (start == "\xFF\xFE" || start == "\xFE\xFF") {
      return "; the file is UTF-16 (it begins with the byte-order mark " + hexBytes(start) +
             "): save it in the one-byte set of the files it converts";
    }
    if (first == 0xEF && second == 0xBB && source_.byteAt(entryOffset_ + 2) == 0xBF) {
      return "; the line begins with a UTF-8 byte-order mark (EF BB BF): save the file without one";
    }
    const std::size_t length = utf8Length(first);
    if (length == 0 || (second & 0xC0) != 0x80) return {};
    std::string character(1, static_cast<char>(first));
    character += static_cast<char>(second);
    for (std::size_t i = 2; i < length; ++i) {
      const std::optional<unsigned char> next = source_.byteAt(entryOffset_ + i);
      if (!next || (*next & 0xC0) != 0x80) return {};
      character += static_cast<char>(*next);
    }
    std::string text = "; the line begins with a UTF-8 character of " + std::to_string(length) + " bytes (" +
                       hexBytes(character) + "), but a source is one byte";
    if (source_.start() == bom) text += " (the file begins with a UTF-8 byte-order mark)";
    return text + ": save the file in the one-byte set of the files it converts";
  }

  void warn(Finding::Kind kind, std::uint64_t line, std::string text) {
    ++examined_.warnings;
    found({Finding::Severity::warning, kind, line, std::move(text)});
  }

  void found(Finding finding) {
    if (onFinding_) onFinding_(finding);
    if (finding.severity == Finding::Severity::error) examined_.error = std::move(finding);
  }

  ExaminedSettings& examined_;
  const FindingHandler& onFinding_;
  WatchedSource& source_;
  std::uint64_t entryOffset_ = 0;  // of the source byte of the entry line begun last
  std::uint64_t lineFeeds_ = 0;    // every LF read so far
  EntryLine entry_;                // the entry line begun last
  int opening_ = 0;                // the byte after its source byte
  bool pending_ = false;           // its replacement is taken, its line not yet ended
};

}  // namespace

ExaminedSettings examineSettings(platform::ByteSource& file, const FindingHandler& onFinding) {
  ExaminedSettings examined;
  WatchedSource watched(file);
  Examiner examiner(examined, onFinding, watched);
  examiner.finish(settings::readSettings(watched, examined.table, examiner));
  return examined;
}

std::string findingText(const std::string& fileName, const Finding& finding) {
  std::string text = quotedName(fileName) + ":";
  if (finding.line != 0) text += std::to_string(finding.line) + ":";
  text += finding.severity == Finding::Severity::error ? " error: " : " warning: ";
  return text + finding.text + "\n";
}

}  // namespace dat
