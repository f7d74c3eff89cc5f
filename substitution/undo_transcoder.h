// The undo transcoder: reads a stream through the inverse of a table (see
// inverse_table.h), block by block, in memory that does not grow with the
// input. A string may straddle the edge of two blocks: the few bytes at a
// block's end that could still start one (at most kMaxReplacement - 1) are
// held until the next block, or until finish() reads them as the end.
//
// Input the inverse cannot read comes in units: one UTF-8 sequence, or the
// longest start of one (its maximal subpart; one byte where none starts),
// when every string of the table is UTF-8; else one byte. By default the
// first such unit stops the undo, and unreadable() tells its place and
// bytes; the output holds the undo of every byte before it. In substitute
// mode each unit becomes one chosen byte instead, and they are counted.
//
// Use, over blocks the caller reads and writes:
//
//   const substitution::UndoCheck check = substitution::checkUndo(table);
//   if (!check.undoable()) ...                   // check.listed names the bytes
//   const auto inverse = substitution::InverseTable::build(table);
//   substitution::UndoTranscoder undo(*inverse);  // or (*inverse, {true, 0x3F})
//   while (n = read(in)) {                       // out: n + kFeedSlack bytes
//     write(out, undo.feed(in, n, out));
//     if (undo.unreadable()) break;
//   }
//   write(out, undo.finish(out));                // out: kFeedSlack bytes
//   undo.unreadable()  // the first unit not read: its place and bytes
//   undo.substituted() // the units written as the substitute byte
//
// or, between the source and sink of a data path reserved for
// UndoTranscoder::plan(): UndoOutcome outcome = undo.run(source, sink).
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>

#include "platform/data/block_stream.h"
#include "platform/host/status.h"
#include "substitution/inverse_table.h"

namespace substitution {

struct UndoOptions {
  // Write `substitute` for each unit that cannot be read, and go on.
  bool substitute = false;
  unsigned char substituteByte = '?';
};

// The first unit of the input that the inverse cannot read.
struct Unreadable {
  // Its first byte's place, counted from 1 (as cmp counts): the byte, and
  // the line (one more than the LF bytes before it).
  std::uint64_t byte = 0;
  std::uint64_t line = 0;
  // The unit: 1 to 4 bytes.
  std::array<unsigned char, 4> bytes{};
  std::size_t length = 0;
};

// What run() did.
struct UndoOutcome {
  // readFailed or writeFailed as Transcoder::run() has them; ok otherwise,
  // also when the input could not be read whole (see unreadable).
  platform::Status status;
  // Set when the undo stopped at a unit it could not read (never in
  // substitute mode).
  std::optional<Unreadable> unreadable;
  // The units written as the substitute byte.
  std::uint64_t substituted = 0;
};

class UndoTranscoder {
 public:
  // The output room feed() and finish() may need beyond the input's size:
  // the bytes held from earlier blocks.
  static constexpr std::size_t kFeedSlack = kMaxReplacement;

  // Reads through `inverse`, which must outlive the transcoder; one
  // inverse can serve many transcoders at once.
  explicit UndoTranscoder(const InverseTable& inverse, UndoOptions options = {});

  // Reads the next `size` bytes of the input and writes the undo of every
  // byte it can settle to `out`; returns the number of bytes written. Holds
  // the last few bytes when they could start a string that goes on in the
  // next block. After an unreadable unit (without substitute), writes
  // nothing more.
  // Requires: `out` has room for size + kFeedSlack bytes and does not
  // overlap `in`; finish() not called yet.
  std::size_t feed(const unsigned char* in, std::size_t size, unsigned char* out);

  // The input ends: reads the bytes held, writes their undo to `out` and
  // returns the number of bytes written. A string cut off by the end is
  // unreadable there.
  // Requires: `out` has room for kFeedSlack bytes.
  std::size_t finish(unsigned char* out);

  // The first unit that could not be read, once the undo stopped at it.
  const std::optional<Unreadable>& unreadable() const { return unreadable_; }
  std::uint64_t substituted() const { return substituted_; }

  // Starts a new input, with the same inverse and options.
  void reset();

  // The blocks run() needs, the same for every table: an output block of
  // an input block and kFeedSlack bytes more.
  static platform::BlockPlan plan();

  // Reads `input` to its end, puts the undo to `output` and waits for
  // `output` to finish (after a failure too). Stops at the first unit it
  // cannot read (without substitute); the output then holds the undo of
  // every byte before it. Starts from reset().
  // Requires: the streams lend blocks as plan() says.
  [[nodiscard]] UndoOutcome run(platform::BlockSource& input, platform::BlockSink& output);

 private:
  enum class Stop { done, needMore, unreadable };
  struct Progress {
    std::size_t read = 0;     // bytes of the input settled
    std::size_t written = 0;  // bytes of output
    Stop stop = Stop::done;
  };

  // Reads `data` from its start until at least `until` bytes are settled,
  // the bytes run out for the string or unit at a place (needMore; with
  // `end`, they are read as the end of the input) or a unit is unreadable.
  Progress decode(const unsigned char* data, std::size_t size, std::size_t until, bool end, unsigned char* out);
  // Records the unreadable unit at `data`, `offset` bytes into the input,
  // with `lines` LF bytes before it.
  void recordUnreadable(const unsigned char* data, std::size_t available, std::uint64_t offset,
                        std::uint64_t lines);
  std::size_t unitLength(const unsigned char* data, std::size_t available, bool end, bool& cut) const;

  const InverseTable* inverse_;
  UndoOptions options_;

  // The held bytes: the last heldSize_ bytes fed.
  std::array<unsigned char, kMaxReplacement> held_{};
  std::size_t heldSize_ = 0;
  // The bytes fed so far, and the LF bytes among them.
  std::uint64_t fed_ = 0;
  std::uint64_t lineEnds_ = 0;
  std::optional<Unreadable> unreadable_;
  std::uint64_t substituted_ = 0;
};

}  // namespace substitution
