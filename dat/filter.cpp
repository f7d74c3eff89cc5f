#include "dat/filter.h"

#include <optional>

#include "dat/byte_text.h"
#include "dat/table_file.h"
#include "dat/undo_table.h"
#include "platform/data/block_stream.h"
#include "platform/host/console.h"
#include "platform/host/process.h"
#include "platform/toolkit/standard_streams.h"
#include "substitution/transcoder.h"

namespace dat {
namespace {

std::string help() {
  return "Converts standard input to standard output, byte for byte as quillix\n"
         "converts a file of the same bytes, for pipelines and scripts. Nothing\n"
         "but the data goes to standard output; errors go to standard error.\n"
         "  /N                the settings file that quillix /N would use (default\n"
         "                    /0); only as the first word\n"
         "  --table SETTINGS  this settings file instead (not -: standard input is\n"
         "                    the data)\n"
         "  --undo            the way back: reads what the table writes and gives\n"
         "                    back the bytes it came from (refused where that\n"
         "                    reading would be ambiguous, as check --undo tells)\n"
         "  --substitute HEX  with --undo, write the byte HEX (3F is '?') for each\n"
         "                    character the table cannot have written, and count\n"
         "                    them, instead of stopping there\n"
         "  -h, --help        show this text\n"
         "Exit status: 0 converted, 1 --undo stopped at input the table cannot have\n"
         "written (what came before it is written), 2 quillix would refuse the\n"
         "settings file, 3 it cannot be found or read, 4 standard input cannot be\n"
         "read, 7 the table cannot be undone, 64 bad arguments, 74 standard output\n"
         "cannot be written. A reader that goes away ends it by SIGPIPE, as any\n"
         "filter in a pipeline.\n"
         "Example: git show HEAD:LETTER.TXT | quillix-dat filter /1 | less\n";
}

// Standard input as the messages on its bytes name it.
constexpr const char* kInputName = "standard input";

const Subcommand& filter() {
  static const Subcommand subcommand(
      "filter", {{"--table", "", "a settings file"}, {"--undo", "", ""}, {"--substitute", "", kSubstituteNeeds}},
      help, true);
  return subcommand;
}

ExitStatus unreadInput(const platform::Status& failure) {
  platform::writeStandardError(cannotReadText("standard input", failure.detail()));
  return ExitStatus::inputFailed;
}

ExitStatus noMemory() {
  platform::writeStandardError("quillix-dat filter: not enough memory\n");
  return ExitStatus::outputFailed;
}

// The status of a run whose data path ended in `moved`.
ExitStatus endedBy(const platform::Status& moved) {
  if (moved.ok()) return ExitStatus::success;
  switch (moved.kind()) {
    case platform::ErrorKind::readFailed:
      return unreadInput(moved);
    case platform::ErrorKind::outOfMemory:
      return noMemory();
    default:
      return reportLost(moved);
  }
}

// The data path from the table on: every buffer is taken before a byte is
// read, and the blocks are as large as quillix's own.
ExitStatus convertStreams(platform::File& input, platform::File& output,
                          const substitution::SubstitutionTable& table) {
  const substitution::Transcoder transcoder(table);
  platform::Result<platform::DataPath> path = platform::DataPath::reserve(transcoder.plan());
  if (!path.status.ok()) return noMemory();
  platform::Status moved = path.value.open(input, output);
  if (moved.ok()) moved = transcoder.run(path.value);
  if (moved.ok()) moved = output.close();
  return endedBy(moved);
}

// The same through the table's inverse. Input it cannot read stops the run
// there (what came before it is written), or with `options.substitute` is
// written as the one byte chosen and counted.
ExitStatus undoStreams(platform::File& input, platform::File& output, const substitution::InverseTable& inverse,
                       substitution::UndoOptions options) {
  substitution::UndoTranscoder undo(inverse, options);
  platform::Result<platform::DataPath> path = platform::DataPath::reserve(substitution::UndoTranscoder::plan());
  if (!path.status.ok()) return noMemory();
  platform::Status moved = path.value.open(input, output);
  substitution::UndoOutcome outcome;
  if (moved.ok()) {
    outcome = undo.run(path.value.source(), path.value.sink());
    moved = outcome.status;
  }
  if (moved.ok()) moved = output.close();
  if (!moved.ok()) return endedBy(moved);
  if (outcome.unreadable) {
    platform::writeStandardError(unreadableText(kInputName, *outcome.unreadable));
    return ExitStatus::notUndone;
  }
  if (outcome.substituted != 0) {
    platform::writeStandardError(
        "quillix-dat filter: " + substitutedText(outcome.substituted, inverse.utf8(), options.substituteByte) +
        "\n");
  }
  return ExitStatus::success;
}

}  // namespace

ExitStatus runFilter(const std::vector<std::string>& words) {
  // Before anything can be written: a reader that goes away ends the run,
  // whatever the disposition the process was started with.
  platform::endByClosedPipe();
  SubcommandLine line;
  if (const std::optional<ExitStatus> ended = filter().read(words, line)) return *ended;
  const std::optional<std::string> tableName = line.value("--table");
  if (line.count("--table") + (line.digit ? 1 : 0) > 1) {
    return filter().refuse("give the table once: a switch /N or --table FILE");
  }
  if (tableName && isStandardInput(*tableName)) {
    return filter().refuse("--table - would read the data: standard input is what filter converts");
  }
  if (!line.operands.empty()) {
    return filter().refuse("filter takes no FILE (" + quotedName(line.operands[0]) +
                           "): it reads standard input, as in quillix-dat filter /N <FILE >OUT");
  }
  const UndoRequest undo = undoRequest(line);
  if (!undo.problem.empty()) return filter().refuse(undo.problem);
  // Taken first, while no file of the run can have the number of a closed
  // standard stream.
  platform::Result<platform::File> input = platform::standardInputFile();
  if (!input.status.ok()) return unreadInput(input.status);
  platform::Result<platform::File> output = platform::standardOutputFile();
  if (!output.status.ok()) return reportLost(output.status);
  if (platform::outputOverrunsInput(input.value, output.value)) {
    return filter().refuse("standard input and standard output are one file, which the output would overrun");
  }
  const TableFile table =
      tableName ? openTable(*tableName) : lookUpTable(line.digit.value_or('0'), platform::programPath());
  if (table.outcome != TableFile::Outcome::ok) return table.refuse();
  if (!undo.undo) return convertStreams(input.value, output.value, table.facts.table);
  // Refused before a byte of the input is read.
  const UndoTable inverse = undoTable("filter", table.facts.name, table.facts.table);
  if (!inverse.inverse) return inverse.refuse();
  platform::writeStandardError(deletedBytesLine("filter", inverse.check.deleted));
  return undoStreams(input.value, output.value, *inverse.inverse, undo.options);
}

}  // namespace dat
