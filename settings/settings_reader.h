// The settings file reader. A settings file is read once, byte by byte, with
// no translation: everything up to the first '=' is a preamble, the byte
// after that '=' is the delimiter, the rest of that line is ignored, and each
// later line "S<d>replacement<d>comment" makes the byte S become the
// replacement (0 to 20 bytes). Only LF ends a line; CR is an ordinary byte.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

#include "platform/byte_io.h"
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

// A place in the settings file.
struct FilePlace {
  // The line as an editor shows it: every LF before this place counted, from 1.
  std::uint64_t line = 1;
  // The reader's own count, as its badLine result gives it: one lower for
  // each LF it did not take as a line end.
  std::uint64_t readerLine = 1;
  std::uint64_t offset = 0;  // from the first byte of the file, 0
};

// The delimiter definition, as read.
struct DefinitionRead {
  FilePlace place;         // of the first '='
  bool fileEnded = false;  // the file ends right after that '=': no delimiter, no entries
  unsigned char delimiter = 0;
};

// One entry line, as read: the table's entry for `source` became the bytes
// taken, up to the first zero byte among them.
struct EntryRead {
  FilePlace place;  // of the source byte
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

// Where the reader stopped, for a result other than ok.
struct EndRead {
  FilePlace place;  // for badLine: of the malformed line's first byte
  // For badLine: that first byte, and the one after it where it is not the
  // end of the file.
  unsigned char first = 0;
  bool hasSecond = false;
  unsigned char second = 0;
};

// Told what the reader read, as it reads it. The reader keeps no copy of it.
class SettingsObserver {
 public:
  virtual ~SettingsObserver() = default;
  virtual void definitionRead(const DefinitionRead& definition) = 0;
  // Called when the entry's line has been read to its end.
  virtual void entryRead(const EntryRead& entry) = 0;
  // Called once, last, with the result that loadSettings returns.
  virtual void finished(const SettingsResult& result, const EndRead& end) = 0;
};

// Reads `settingsFile` from its current position to the end, or to the first
// failure, into `table`. On ok the table holds the identity with every entry
// line applied in file order (a later line for a byte wins). After a failure
// the table is half-filled and must not be used. An observer, when given, is
// told of each part read.
SettingsResult loadSettings(platform::ByteSource& settingsFile, substitution::SubstitutionTable& table,
                            SettingsObserver* observer = nullptr);

}  // namespace settings
