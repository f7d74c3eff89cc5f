/*
 * Counts what a run with the table would do to each input, and prints that as text, as JSON or as
 * just the names of files that would change. runStats settles the command line, the table and the
 * buffers before it reads the first FILE, and the inputs then share them. Each input goes through
 * statsOfFile to statsOfBytes, which feeds a counter block by block, directly or by way of the
 * undo. An input that cannot be read is reported and passed over, and the exit status remembers
 * it.
 */
#include "dat/stats.h"

#include "dat/stats_report.h"
#include "dat/table_file.h"
#include "dat/table_stats.h"
#include "dat/undo_table.h"
#include "platform/data/block_stream.h"
#include "platform/host/console.h"
#include "platform/host/file.h"
#include "settings/settings_switch.h"

namespace dat {
namespace {

std::string help() {
  return "Tells what a run of quillix would do to each FILE, and writes nothing:\n"
         "the bytes in and out, how many bytes stay, change, go or grow, the bytes\n"
         "outside printable ASCII that the table does not mention (with their\n"
         "first place), the line ends, and whether a run would change the file.\n"
         "A file that is UTF-8 as a whole with characters of several bytes is\n"
         "said to be, with a warning where the table changes their bytes.\n"
         "With several files, the totals follow, the unmentioned bytes too. For a\n"
         "tree, convert --dry-run tells what a run would do to each file.\n"
         "FILE or SETTINGS - is standard input.\n"
         "  /N                the settings file that quillix /N would use (default /0);\n"
         "                    only as the first word\n"
         "  --table SETTINGS  this settings file instead\n"
         "  --json            one JSON object a file, on a line of its own (and one\n"
         "                    of the totals)\n"
         "  --changed         only the names of the files a run would change\n"
         "  --skip-utf8       as a run with --skip-utf8: a file that is UTF-8 as a whole\n"
         "                    with characters of several bytes would be skipped\n"
         "  --undo            as a run with --undo: each FILE read back through the\n"
         "                    inverse of the table; the bytes out, how many were read\n"
         "                    as themselves, from one other byte or joined from\n"
         "                    several, the output's line ends, and the first place\n"
         "                    the inverse cannot read (a run would fail on the file)\n"
         "  -0                with --changed: each name ended by a NUL byte, for xargs -0\n"
         "  -h, --help        show this text\n"
         "Exit status: 0 every FILE reported, 2 quillix would refuse the settings\n"
         "file, 3 it cannot be found or read, 4 a FILE cannot be read (the others\n"
         "are reported), 7 the table cannot be undone (--undo), 64 bad arguments.\n"
         "Example: quillix-dat stats /1 letter.txt\n";
}

const Subcommand& stats() {
  static const Subcommand subcommand("stats",
                                     {{"--table", "", "a settings file"},
                                      {"--json", "", ""},
                                      {"--changed", "", ""},
                                      {"-0", "", ""},
                                      {"--skip-utf8", "", ""},
                                      {"--undo", "", ""}},
                                     help, true);
  return subcommand;
}

// The form of the report. The changed form prints no totals, so its output is a plain list of
// names.
enum class Form { text, json, changed };

// The buffers of a report: an input block, and for the way back its
// output.
constexpr std::size_t kBlock = std::size_t{256} * 1024;

// Reads `bytes` in blocks and counts what the table would do to them; with
// `undo`, what the undo does: the bytes it writes counted as the table
// would convert them, each one by how it was read back.
platform::Status statsOfBytes(platform::ByteSource& bytes, const TableFacts& facts,
                              const platform::BlockBuffers& buffers, substitution::UndoTranscoder* undo,
                              FileStats& stats) {
  platform::ByteBlockSource source(bytes, buffers.input());
  StatsCounter counter(facts);
  std::uint64_t read = 0;
  // One transcoder serves all the inputs of a run, so what an earlier file left in it must go
  // before this one starts.
  if (undo != nullptr) undo->reset();
  // Used only on the undo path; without an undo, runStats reserves this buffer with size 0.
  unsigned char* const out = buffers.output().data();
  for (;;) {
    const platform::Result<platform::Block> block = source.next();
    // Leaves stats as it was; the caller reports the failure and does not use the counts.
    if (!block.status.ok()) return block.status;
    // Counted ahead of the branches below, so that blocks read after the undo has stopped are
    // included too.
    read += block.value.size;
    if (undo == nullptr) {
      if (block.value.size == 0) break;
      counter.add({block.value.data, block.value.size});
      continue;
    }
    // The rest of a file that the undo stopped in is read for its size.
    if (undo->unreadable()) {
      // An undo that has stopped is not asked to finish; the counts cover what it gave up to
      // there.
      if (block.value.size == 0) break;
      continue;
    }
    // The empty block that marks the end becomes the call to finish, and the bytes it gives are
    // counted before the loop ends.
    const bool last = block.value.size == 0;
    counter.add({out, last ? undo->finish(out) : undo->feed(block.value.data, block.value.size, out)});
    if (last) break;
  }
  stats = counter.finish();
  // The counter was fed the undo's output, so its idea of input and output is the wrong way round
  // and is put right here. If the undo joins three bytes into one and reads a fourth as itself,
  // bytesIn is 4 and bytesOut is 2, one expanded and one unchanged.
  if (undo != nullptr) {
    stats.undo = true;
    stats.bytesIn = read;
    // A byte the table deletes was read as itself.
    stats.unchanged += stats.deleted;
    // Cleared only after unchanged has taken it in, or these bytes would be missing from bytesOut
    // below.
    stats.deleted = 0;
    stats.bytesOut = stats.unchanged + stats.changed + stats.expanded;
    stats.unmentioned.clear();
    // With this at zero, runStats never marks an undone file as skipped for UTF-8.
    stats.utf8MultiByte = 0;
    stats.encodesTwice = false;
    stats.unreadable = undo->unreadable();
  }
  return platform::Status::success();
}

// The file `name`, or standard input for "-", as statsOfBytes counts it.
platform::Status statsOfFile(const std::string& name, const TableFacts& facts,
                             const platform::BlockBuffers& buffers, substitution::UndoTranscoder* undo,
                             FileStats& stats) {
  if (isStandardInput(name)) {
    StandardInput input;
    return statsOfBytes(input, facts, buffers, undo, stats);
  }
  platform::Result<platform::File> file = platform::openForReading(name);
  if (!file.status.ok()) return file.status;
  return statsOfBytes(file.value, facts, buffers, undo, stats);
}

// Why `name` could not be read, one line. A missing "/N" was meant as the
// switch, which counts only as the first word.
std::string failureText(const std::string& name, const platform::Status& failure) {
  // A read failure means the file did open, so it gets its own wording; other failures are told as
  // failures to open.
  if (failure.kind() == platform::ErrorKind::readFailed) return cannotReadText(shownName(name), failure.detail());
  std::string text = cannotOpenText(name, failure);
  const bool switchSpelled = settings::switchDigit(name, settings::SwitchForm::whole).has_value();
  if (failure.kind() == platform::ErrorKind::notFound && switchSpelled) {
    // The hint goes in before the last character, which keeps the line end last. The text must not
    // be empty, or size() - 1 would wrap round.
    text.insert(text.size() - 1, switchHint("stats", name, "FILE"));
  }
  return text;
}

}  // namespace

ExitStatus runStats(const std::vector<std::string>& words) {
  SubcommandLine line;
  if (const std::optional<ExitStatus> ended = stats().read(words, line)) return *ended;
  const std::optional<std::string> tableName = line.value("--table");
  if (tableGivenTwice(line)) return stats().refuse(kTableOnce);
  Form form = Form::text;
  // The last of --json and --changed in the list wins: --json followed by --changed gives the
  // names only.
  for (const SubcommandLine::Given& option : line.options) {
    if (option.name == "--json") form = Form::json;
    if (option.name == "--changed") form = Form::changed;
  }
  const bool nulEnded = line.given("-0");
  const bool skipUtf8 = line.given("--skip-utf8");
  const UndoRequest undoAsked = undoRequest(line);
  if (!undoAsked.problem.empty()) return stats().refuse(undoAsked.problem);
  if (line.operands.empty()) return stats().refuse("no FILE to report on");
  // Checked after the loop because it depends on the form that won: with --changed, then --json,
  // -0 is refused.
  if (nulEnded && form != Form::changed) return stats().refuse("-0 goes with --changed");
  std::vector<std::string> inputs = line.operands;
  // The settings file counts as an input here, so that "-" for both it and a FILE is refused:
  // standard input can be read through only once.
  if (tableName) inputs.push_back(*tableName);
  if (standardInputTwice(inputs)) return stats().refuse(kStandardInputOnce);

  const TableFile table = chosenTable(tableName, line.digit);
  if (table.outcome != TableFile::Outcome::ok) return table.refuse();
  // So is one whose way back is ambiguous.
  std::optional<UndoTable> way;
  // Declared after way, so it is destroyed first and the inverse it was made from outlives it.
  std::optional<substitution::UndoTranscoder> undo;
  if (undoAsked.undo) {
    way = undoTable("stats", table.facts.name, table.facts.table);
    // An ambiguous table ends the run here, before a FILE is opened or a line of the report is
    // written.
    if (!way->inverse) return way->refuse();
    undo.emplace(*way->inverse);
  }
  const platform::Result<platform::BlockBuffers> buffers =
      platform::BlockBuffers::reserve({kBlock, undo ? kBlock + substitution::UndoTranscoder::kFeedSlack : 0});
  if (!buffers.status.ok()) {
    platform::writeStandardError("quillix-dat stats: not enough memory\n");
    return ExitStatus::fileFailed;
  }
  ExitStatus status = ExitStatus::success;
  StatsTotal total;
  total.undo = undoAsked.undo;
  // Once for the report: what no file's undo brings back.
  if (way) platform::writeStandardError(deletedBytesLine("stats", way->check.deleted));
  for (const std::string& name : line.operands) {
    FileStats found;
    const platform::Status read = statsOfFile(name, table.facts, buffers.value, undo ? &*undo : nullptr, found);
    if (!read.ok()) {
      platform::writeStandardError(failureText(name, read));
      // The total learns of the unread file too. The status is never set back to success, so one
      // unread file decides the exit status even when the later ones read well.
      total.addUnread();
      status = ExitStatus::fileFailed;
      continue;
    }
    // Set before found goes to the total and the report, since both work from it.
    found.skippedAsUtf8 = skipUtf8 && found.utf8MultiByte > 0;
    const std::string shown = shownName(name);
    total.add(shown, found);
    switch (form) {
      case Form::text:
        platform::writeStandardOutput(statsText(shown, found));
        break;
      case Form::json:
        platform::writeStandardOutput(statsJson(shown, found));
        break;
      case Form::changed:
        if (found.wouldChange()) {
          // A name is bytes, written as they are, whatever the host's text mode.
          const std::string named = name + (nulEnded ? '\0' : '\n');
          const platform::Status written = platform::writeStandardOutputBytes(
              reinterpret_cast<const unsigned char*>(named.data()), named.size());
          // A failed write ends the run at once, leaving the remaining files unread.
          if (!written.ok()) return reportLost(written);
        }
        break;
    }
  }
  // Goes by the files named, not those read: two names of which one fails still give totals.
  if (line.operands.size() > 1) {
    if (form == Form::text) platform::writeStandardOutput(totalText(total));
    if (form == Form::json) platform::writeStandardOutput(totalJson(total));
  }
  return status;
}

}  // namespace dat
