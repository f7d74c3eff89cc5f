// What a run would do to a file, without writing anything: the counts of a
// dry run, gathered block by block in fixed memory.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "dat/table_facts.h"
#include "dat/utf8_text.h"
#include "substitution/undo_transcoder.h"

namespace dat {

// The first place of a byte value in a file.
struct BytePlace {
  unsigned char byte = 0;
  std::uint64_t count = 0;
  std::uint64_t offset = 0;  // from 0
  std::uint64_t line = 0;    // from 1; lines end with LF
  std::uint64_t column = 0;  // from 1, in bytes
};

struct FileStats {
  std::uint64_t bytesIn = 0;
  std::uint64_t bytesOut = 0;  // the exact size of the output a run writes
  std::uint64_t unchanged = 0;
  std::uint64_t changed = 0;  // to one other byte
  std::uint64_t deleted = 0;
  std::uint64_t expanded = 0;  // to several bytes
  // Bytes the table does not mention that lie outside printable ASCII (TAB,
  // LF and CR aside), in byte order, each with its count and first place.
  std::vector<BytePlace> unmentioned;
  std::uint64_t crlf = 0;
  std::uint64_t lf = 0;  // LF not after CR
  std::uint64_t cr = 0;  // CR not before LF
  // For a file that is UTF-8 text as a whole: its characters of several
  // bytes (0 for any other file, and for ASCII), and whether the table
  // changes a byte of them, so that a run would encode the text twice.
  std::uint64_t utf8MultiByte = 0;
  bool encodesTwice = false;
  // A run with --skip-utf8 skips the file (set by the caller): it changes
  // nothing then.
  bool skippedAsUtf8 = false;
  // The way back (stats --undo): the counts are of the bytes the undo
  // writes, the line ends too; unchanged ones were read as themselves (a
  // byte the table deletes among them), changed ones from one other byte,
  // expanded ones from a string of several bytes. No byte is deleted, and
  // no unmentioned bytes are listed.
  bool undo = false;
  // Where the undo cannot read the file: the first unit, where it stops.
  // The counts then are of the output before it; a run would fail.
  std::optional<substitution::Unreadable> unreadable;
  bool wouldChange() const { return !skippedAsUtf8 && !unreadable && changed + deleted + expanded > 0; }
};

// Accumulates the stats of one file from its blocks, in order.
class StatsCounter {
 public:
  explicit StatsCounter(const TableFacts& facts);
  void add(std::span<const unsigned char> block);
  // The stats of every byte added so far.
  FileStats finish() const;

 private:
  const TableFacts& facts_;
  std::array<std::uint64_t, substitution::kByteValues> count_{};
  std::array<BytePlace, substitution::kByteValues> first_{};
  std::array<bool, substitution::kByteValues> watched_{};  // unmentioned and not printable
  std::uint64_t offset_ = 0;                               // bytes added before the current block
  std::uint64_t lines_ = 0;                                // LFs before the current block
  std::uint64_t lineStart_ = 0;                            // offset of the byte after the last LF
  std::uint64_t crlf_ = 0;
  bool lastWasCr_ = false;
  Utf8Check utf8_;
};

}  // namespace dat
