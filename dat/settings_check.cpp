#include "dat/settings_check.h"

#include "settings/settings_writer.h"

namespace dat {
namespace {

using settings::EntryRead;

constexpr unsigned char kLineFeed = '\n';
constexpr unsigned char kCarriageReturn = '\r';

std::string hex(unsigned char byte) { return "0x" + settings::hexByte(byte); }

std::string lineNote(const settings::FilePlace& place) {
  if (place.readerLine == place.line) return "";
  return " (quillix reports it as line " + std::to_string(place.readerLine) + ")";
}

// Would the line that the replacement swallowed have been an entry line: a
// byte, the delimiter, a replacement and its closing delimiter? That line
// begins after the last LF taken; the bytes taken after that LF hold no
// delimiter, so at most one of them can be the line's first byte. Without
// the closing delimiter the line is taken for a replacement that holds a
// line end on purpose.
bool swallowedAnEntryLine(const EntryRead& entry, unsigned char delimiter) {
  std::size_t lastLineFeed = entry.takenCount;
  while (lastLineFeed > 0 && entry.taken[lastLineFeed - 1] != kLineFeed) --lastLineFeed;
  const std::size_t onThatLine = entry.takenCount - lastLineFeed;
  const bool opensNext = entry.afterCount >= 1 && entry.after[0] == delimiter;
  const bool opensSecond = entry.afterCount == 2 && entry.after[1] == delimiter;
  const std::size_t closing = entry.delimitersSkipped;
  switch (entry.end) {
    case EntryRead::End::endOfFile:
      return false;
    case EntryRead::End::delimiter:
      // The delimiter that ended the replacement opens the swallowed entry,
      // or is its source byte.
      if (onThatLine == 1) return closing >= 2;
      return onThatLine == 0 && opensSecond && closing >= 3;
    case EntryRead::End::limit:
      if (onThatLine == 1) return opensNext && closing >= 2;
      return onThatLine == 0 && opensSecond && closing >= (opensNext ? 3u : 2u);
  }
  return false;
}

// Did the 20-byte limit drop bytes that the line meant for the replacement?
// A line end right after the 20th byte (LF, or CR LF) drops nothing.
bool cutAtLimit(const EntryRead& entry, unsigned char delimiter) {
  if (entry.end != EntryRead::End::limit || entry.afterCount == 0) return false;
  const unsigned char next = entry.after[0];
  if (next == delimiter || next == kLineFeed) return false;
  return !(next == kCarriageReturn && entry.afterCount == 2 && entry.after[1] == kLineFeed);
}

class Examiner final : public settings::SettingsObserver {
 public:
  Examiner(ExaminedSettings& examined, const FindingHandler& onFinding)
      : examined_(examined), onFinding_(onFinding) {}

  void definitionRead(const settings::DefinitionRead& definition) override {
    examined_.hasDelimiter = !definition.fileEnded;
    examined_.delimiter = definition.delimiter;
  }

  void entryRead(const EntryRead& entry) override {
    const std::string source = shownByte(entry.source);
    const std::uint64_t line = entry.place.line;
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
    if (entry.end == EntryRead::End::endOfFile || (entry.end == EntryRead::End::limit && entry.afterCount == 0)) {
      warn(Finding::Kind::endsInReplacement, line,
           "the file ends inside the replacement for " + source + ", before its closing delimiter");
    }
  }

  void finished(const settings::SettingsResult& result, const settings::EndRead& end) override {
    examined_.result = result;
    if (result.outcome == settings::SettingsOutcome::noDelimiterDefinition) {
      found({Finding::Severity::error, Finding::Kind::noDefinition, 0,
             "no delimiter definition: the file holds no '='"});
    } else if (result.outcome == settings::SettingsOutcome::badLine) {
      const bool blank = end.first == kLineFeed || (end.first == kCarriageReturn && end.second == kLineFeed);
      std::string text;
      if (blank) {
        text = "blank line: every line after the definition is read as an entry";
      } else if (!end.hasSecond) {
        text = "malformed entry line: the file ends after " + shownByte(end.first) + ", where the delimiter " +
               shownByte(examined_.delimiter) + " should follow";
      } else {
        text = "malformed entry line: " + shownByte(end.first) + " is followed by " + shownByte(end.second) +
               ", not by the delimiter " + shownByte(examined_.delimiter);
      }
      found({Finding::Severity::error, blank ? Finding::Kind::blankLine : Finding::Kind::malformedLine,
             end.place.line, text + lineNote(end.place)});
    }
  }

 private:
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
};

}  // namespace

std::string shownByte(unsigned char byte) {
  if (byte == '\'') return "\"'\" (" + hex(byte) + ")";
  if (byte >= 0x20 && byte < 0x7F) return std::string("'") + static_cast<char>(byte) + "' (" + hex(byte) + ")";
  switch (byte) {
    case 0x00:
      return hex(byte) + " (NUL)";
    case 0x09:
      return hex(byte) + " (TAB)";
    case 0x0A:
      return hex(byte) + " (LF)";
    case 0x0D:
      return hex(byte) + " (CR)";
    case 0x1A:
      return hex(byte) + " (Ctrl-Z)";
    default:
      return hex(byte);
  }
}

ExaminedSettings examineSettings(platform::ByteSource& file, const FindingHandler& onFinding) {
  ExaminedSettings examined;
  Examiner examiner(examined, onFinding);
  settings::loadSettings(file, examined.table, &examiner);
  return examined;
}

std::string findingText(const std::string& fileName, const Finding& finding) {
  std::string text = fileName + ":";
  if (finding.line != 0) text += std::to_string(finding.line) + ":";
  text += finding.severity == Finding::Severity::error ? " error: " : " warning: ";
  return text + finding.text + "\n";
}

}  // namespace dat
