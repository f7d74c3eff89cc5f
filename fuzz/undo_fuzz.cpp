// A table made of random entries, whether it can be undone, and the undo
// of any input through it, in memory: checked against a plain reader (at
// each place the longest of the table's strings, looked up one length at a
// time; a deleted byte as itself; else the unit it cannot read), with the
// input handed over in pieces of any size; and, for a table that can be
// undone, undo(forward(x)) == x without the bytes the table deletes, also
// through a data path of small blocks. A table refused must have a
// conflict the check names.
//
// The input to this target: one byte, the number of entries; each entry a
// byte, its length (taken modulo 21) and that many bytes; then one byte
// that gives the size of the pieces (0: the whole input at once), then the
// input. The same bytes are also taken as the x of the round trip.
#include <algorithm>
#include <map>
#include <optional>
#include <string>

#include "fuzz/fuzz_check.h"
#include "platform/data/block_budget.h"
#include "substitution/undo_transcoder.h"
#include "substitution/utf8_units.h"
#include "tests/memory_io.h"
#include "tests/table_support.h"

namespace {

using fuzzing::check;
using substitution::SubstitutionTable;
using substitution::UndoTranscoder;

struct Read {
  std::string bytes;
  std::uint64_t substituted = 0;
  std::optional<std::size_t> firstUnreadable;  // its offset from 0
  std::size_t firstLength = 0;
  std::size_t writtenBefore = 0;  // the output's size when it was met
};

// The plain reader of the inverse, with '?' for each unit it cannot read.
Read plainUndo(const SubstitutionTable& table, bool utf8, const std::string& input) {
  std::map<std::string, char> strings;
  for (int b = 0; b < 256; ++b) {
    const substitution::Entry& entry = table.lookup(static_cast<unsigned char>(b));
    if (entry.length > 0)
      strings[std::string(reinterpret_cast<const char*>(entry.text.data()), entry.length)] = static_cast<char>(b);
  }
  Read read;
  std::size_t at = 0;
  while (at < input.size()) {
    bool found = false;
    for (std::size_t length = std::min<std::size_t>(20, input.size() - at); length > 0 && !found; --length) {
      const auto string = strings.find(input.substr(at, length));
      if (string == strings.end()) continue;
      read.bytes += string->second;
      at += length;
      found = true;
    }
    if (found) continue;
    if (table.lookup(static_cast<unsigned char>(input[at])).length == 0) {
      read.bytes += input[at++];
      continue;
    }
    const std::size_t unit =
        utf8 ? substitution::utf8Unit(reinterpret_cast<const unsigned char*>(input.data()) + at, input.size() - at)
                   .length
             : 1;
    if (!read.firstUnreadable) {
      read.firstUnreadable = at;
      read.firstLength = unit;
      read.writtenBefore = read.bytes.size();
    }
    read.bytes += '?';
    ++read.substituted;
    at += unit;
  }
  return read;
}

std::string feedInPieces(UndoTranscoder& undo, const std::string& input, std::size_t piece) {
  std::string output;
  std::string out;
  for (std::size_t at = 0; at < input.size(); at += piece) {
    const std::size_t size = std::min(piece, input.size() - at);
    out.assign(size + UndoTranscoder::kFeedSlack, '\0');
    const std::size_t written = undo.feed(reinterpret_cast<const unsigned char*>(input.data()) + at, size,
                                          reinterpret_cast<unsigned char*>(out.data()));
    output.append(out, 0, written);
  }
  out.assign(UndoTranscoder::kFeedSlack, '\0');
  output.append(out, 0, undo.finish(reinterpret_cast<unsigned char*>(out.data())));
  return output;
}

bool startsWith(const substitution::Entry& whole, const substitution::Entry& part) {
  return part.length <= whole.length &&
         std::equal(part.text.begin(), part.text.begin() + part.length, whole.text.begin());
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int* /*argc*/, char*** /*argv*/) {
  platform::useBlockSizes(256, 1024);
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const unsigned char* data, std::size_t size) {
  if (size < 1) return 0;
  std::size_t at = 1;
  SubstitutionTable table;
  for (std::size_t entry = 0; entry < data[0] && at + 2 <= size; ++entry) {
    const std::size_t length = std::min<std::size_t>(data[at + 1] % 21, size - at - 2);
    table.set(data[at], data + at + 2, length);
    at += 2 + length;
  }
  if (at >= size) return 0;
  const std::size_t piece = data[at] == 0 ? size : data[at];
  const std::string input(reinterpret_cast<const char*>(data + at + 1), size - at - 1);

  const substitution::UndoCheck undoCheck = substitution::checkUndo(table);
  const std::optional<substitution::InverseTable> inverse = substitution::InverseTable::build(table);
  check(inverse.has_value() == undoCheck.undoable(), "a table is built exactly when the check finds no conflict");
  if (!inverse) {
    check(undoCheck.listedCount == std::min(undoCheck.conflictCount, substitution::UndoCheck::kListed),
          "the first conflicts are listed");
    for (std::size_t c = 0; c < undoCheck.listedCount; ++c) {
      const substitution::Conflict& conflict = undoCheck.listed[c];
      const substitution::Entry& first = table.lookup(conflict.first);
      const substitution::Entry& second = table.lookup(conflict.second);
      check(first.length > 0 && conflict.first != conflict.second && startsWith(second, first) &&
                (conflict.kind == substitution::ConflictKind::sameString) == (first.length == second.length),
            "each conflict names two bytes whose strings are the same, or one the start of the other");
    }
    return 0;
  }
  check(inverse->utf8() == undoCheck.utf8, "the inverse reads units as the check says");

  // Any input, against the plain reader, in substitute mode and not.
  const Read plain = plainUndo(table, inverse->utf8(), input);
  UndoTranscoder substitute(*inverse, {true, '?'});
  check(feedInPieces(substitute, input, piece) == plain.bytes, "the undo is the plain reader's");
  check(substitute.substituted() == plain.substituted, "each unit not read is counted");
  UndoTranscoder strict(*inverse);
  const std::string strictOut = feedInPieces(strict, input, piece);
  check(strict.unreadable().has_value() == plain.firstUnreadable.has_value(),
        "the first unit not read stops the undo");
  if (plain.firstUnreadable) {
    const std::size_t place = *plain.firstUnreadable;
    check(strict.unreadable()->byte == place + 1, "the place of the unit not read is its first byte's");
    check(strict.unreadable()->line ==
              1 + static_cast<std::size_t>(
                      std::count(input.begin(), input.begin() + static_cast<std::ptrdiff_t>(place), '\n')),
          "the line of the unit not read counts the LF bytes before it");
    const std::string told(reinterpret_cast<const char*>(strict.unreadable()->bytes.data()),
                           strict.unreadable()->length);
    check(told == input.substr(place, plain.firstLength), "the bytes of the unit not read are told");
    check(strictOut == plain.bytes.substr(0, plain.writtenBefore),
          "the output holds the undo of the bytes before the unit");
  } else {
    check(strictOut == plain.bytes, "an input read whole is the plain reader's");
  }

  // The round trip, by feed and through a data path.
  const std::string forward = testing_support::perByteOutput(input, table);
  std::string kept;
  for (const char c : input) {
    if (table.lookup(static_cast<unsigned char>(c)).length > 0) kept += c;
  }
  UndoTranscoder back(*inverse);
  check(feedInPieces(back, forward, piece) == kept && !back.unreadable(),
        "undo(forward(x)) is x without the bytes the table deletes");
  platform::Result<platform::BlockBuffers> buffers = platform::BlockBuffers::reserve(UndoTranscoder::plan());
  check(buffers.status.ok(), "the blocks are reserved");
  testing_support::MemorySource source(forward, piece);
  testing_support::MemorySink sink;
  platform::ByteBlockSource blocks(source, buffers.value.input());
  platform::ByteBlockSink out(sink, buffers.value.output());
  const substitution::UndoOutcome outcome = back.run(blocks, out);
  check(outcome.status.ok() && !outcome.unreadable && sink.bytes == kept,
        "the round trip holds through a data path");
  return 0;
}
