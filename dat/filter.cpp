#include "dat/filter.h"

#include <optional>

#include "dat/byte_text.h"
#include "dat/table_file.h"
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
         "  -h, --help        show this text\n"
         "Exit status: 0 converted, 2 quillix would refuse the settings file, 3 it\n"
         "cannot be found or read, 4 standard input cannot be read, 64 bad\n"
         "arguments, 74 standard output cannot be written. A reader that goes away\n"
         "ends it by SIGPIPE, as any filter in a pipeline.\n"
         "Example: git show HEAD:LETTER.TXT | quillix-dat filter /1 | less\n";
}

const Subcommand& filter() {
  static const Subcommand subcommand("filter", {{"--table", "", "a settings file"}}, help, true);
  return subcommand;
}

ExitStatus unreadInput(const platform::Status& failure) {
  platform::writeStandardError(cannotReadText("standard input", failure.detail()));
  return ExitStatus::inputFailed;
}

// The data path from the table on: every buffer is taken before a byte is
// read, and the blocks are as large as quillix's own.
ExitStatus convertStreams(platform::File& input, platform::File& output,
                          const substitution::SubstitutionTable& table) {
  const substitution::Transcoder transcoder(table);
  platform::Result<platform::DataPath> path = platform::DataPath::reserve(transcoder.plan());
  if (!path.status.ok()) {
    platform::writeStandardError("quillix-dat filter: not enough memory\n");
    return ExitStatus::outputFailed;
  }
  platform::Status moved = path.value.open(input, output);
  if (moved.ok()) moved = transcoder.run(path.value.source(), path.value.sink());
  if (moved.ok()) moved = output.close();
  if (moved.ok()) return ExitStatus::success;
  switch (moved.kind()) {
    case platform::ErrorKind::readFailed:
      return unreadInput(moved);
    case platform::ErrorKind::outOfMemory:
      platform::writeStandardError("quillix-dat filter: not enough memory\n");
      return ExitStatus::outputFailed;
    default:
      return reportLost(moved);
  }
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
  return convertStreams(input.value, output.value, table.facts.table);
}

}  // namespace dat
