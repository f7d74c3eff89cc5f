/*
 * Loads two settings files into tables, compares these byte by byte and writes one line for each
 * byte on which they differ, the exit status telling whether there were such bytes. The command
 * line is checked before either file is opened, since standard input can be read through once and
 * so cannot serve as both A and B.
 */
#include "dat/diff.h"

#include "dat/byte_text.h"
#include "dat/table_diff.h"
#include "dat/table_file.h"
#include "platform/host/console.h"

namespace dat {
namespace {

std::string help() {
  return "Lists the bytes on which the tables of the settings files A and B differ,\n"
         "each with what A and B make of it and the lines of both files; a\n"
         "replacement that is printable UTF-8 is shown as text too where the\n"
         "locale takes UTF-8. A or B - is standard input.\n"
         "  -h, --help  show this text\n"
         "Exit status: 0 the tables are the same, 1 they differ, 2 quillix would\n"
         "refuse A or B, 3 one cannot be read, 64 bad arguments.\n"
         "Example: quillix-dat diff cp437-to-utf8.dat b.dat\n";
}

const Subcommand& diff() {
  static const Subcommand subcommand("diff", {}, help);
  return subcommand;
}

}  // namespace

ExitStatus runDiff(const std::vector<std::string>& words) {
  SubcommandLine line;
  if (const std::optional<ExitStatus> ended = diff().read(words, line)) return *ended;
  if (line.operands.size() != 2) return diff().refuse("give two settings files, A and B");
  if (standardInputTwice(line.operands)) return diff().refuse(kStandardInputOnce);
  std::array<TableFile, 2> tables;
  for (std::size_t i = 0; i < tables.size(); ++i) {
    tables[i] = openTable(line.operands[i]);
    // The first file that fails ends the run, so where both are bad the refusal is A's, and B is
    // not opened.
    if (tables[i].outcome != TableFile::Outcome::ok) return tables[i].refuse();
  }
  const TableFacts& first = tables[0].facts;
  const TableFacts& second = tables[1].facts;

  const std::vector<ByteDifference> found = differences(first.table, second.table);
  const bool asText = standardOutputTakesUtf8();
  std::string text;
  for (const ByteDifference& difference : found) {
    // Both places are given because the same byte may be set on different lines of A and B; the
    // replacement from A comes first, then the one from B.
    text += first.placeOf(difference.byte) + ": byte " + shownByte(difference.byte) + ": " +
            describeEntry(difference.first, difference.byte, asText) + "; " + second.placeOf(difference.byte) +
            ": " + describeEntry(difference.second, difference.byte, asText) + "\n";
  }
  // Equal tables leave the text empty, and the status is taken from the list of differences.
  platform::writeStandardOutput(text);
  return found.empty() ? ExitStatus::success : ExitStatus::differ;
}

}  // namespace dat
