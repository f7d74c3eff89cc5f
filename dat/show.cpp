/*
 * Draws a settings table as text: a 16 by 16 grid, then a line for each byte that changes. runShow
 * checks the command line, opens the table and hands its facts to tablePicture, which builds the
 * whole picture as one string. tablePicture first works out what each byte becomes and its kind,
 * and both the grid and the list read those two arrays, so they agree. Colour and text display are
 * settled in runShow, so tablePicture depends on neither the terminal nor the environment.
 */
#include "dat/show.h"

#include <string_view>

#include "dat/byte_text.h"
#include "dat/table_file.h"
#include "dat/table_invert.h"
#include "platform/host/console.h"
#include "platform/host/process.h"

namespace dat {
namespace {

std::string help() {
  return "Shows the table that the settings FILE gives quillix: a grid of the 256\n"
         "bytes (rows the high hex digit, columns the low) in which each cell is\n"
         "what its byte becomes:\n"
         "  .   unchanged    -   deleted    XX  the byte XX    *N  N bytes\n"
         "then one line for each byte that changes: the line of its entry, the\n"
         "byte, and what it becomes in hex and quoted, then, where the locale takes\n"
         "UTF-8 and the bytes are printable UTF-8, as that text. FILE - is standard\n"
         "input.\n"
         "  --color=WHEN  colour the cells: auto (the default: when standard output\n"
         "                is a terminal and NO_COLOR is not set), always, never\n"
         "  -h, --help    show this text\n"
         "Exit status: 0 shown, 2 quillix would refuse the file (check's first\n"
         "error is given), 3 the file could not be read, 64 bad command line.\n"
         "Example: quillix-dat show quillix2.dat\n";
}

const Subcommand& show() {
  // Built on the first call and kept, so the later calls in runShow refuse through the same object
  // that read the words.
  static const Subcommand subcommand("show", {{"--color", "", "a value: auto, always or never"}}, help);
  return subcommand;
}

constexpr std::string_view kReset = "\x1b[0m";
// Unchanged bytes recede; the changes stand out, each kind its own colour.
std::string_view colourOf(EntryKind kind) {
  switch (kind) {
    case EntryKind::unchanged:
      return "\x1b[2m";
    case EntryKind::deleted:
      return "\x1b[31m";
    case EntryKind::changed:
      return "\x1b[32m";
    case EntryKind::expanded:
      // Leaves the switch for the return below, which also gives the function a value on every
      // path.
      break;
  }
  return "\x1b[33m";
}

// Three columns: "." unchanged, "-" deleted, the byte it becomes in hex, or
// "*N" for N bytes.
std::string cellText(EntryKind kind, const std::string& becomes) {
  std::string cell;
  switch (kind) {
    case EntryKind::unchanged:
      cell = ".";
      break;
    case EntryKind::deleted:
      cell = "-";
      break;
    case EntryKind::changed:
      // Only the first byte is drawn, so this counts on changed meaning a replacement of exactly
      // one byte.
      cell = hexByte(static_cast<unsigned char>(becomes[0]));
      break;
    case EntryKind::expanded:
      cell = "*";
      cell += std::to_string(becomes.size());
      break;
  }
  // Pads on the left to three columns: "." gets two spaces, "*20" gets none. A cell of four
  // characters would make the unsigned 3 - size wrap round to a huge count, so a replacement must
  // stay below 100 bytes; the reader's limit of 20 keeps it there.
  cell.insert(0, 3 - cell.size(), ' ');
  return cell;
}

// An explicit always or never wins over the environment. Any other word is taken as auto, since
// runShow has already refused the rest; there a non-empty NO_COLOR turns colour off before the
// terminal is asked about.
bool colourWanted(const std::string& when) {
  if (when == "always") return true;
  if (when == "never") return false;
  if (!platform::environmentVariable("NO_COLOR").empty()) return false;
  return platform::standardOutputIsColourTerminal();
}

}  // namespace

std::string tablePicture(const TableFacts& facts, std::optional<unsigned char> delimiter, bool colour,
                         bool asText) {
  std::array<std::string, substitution::kByteValues> becomes;
  std::array<EntryKind, substitution::kByteValues> kinds{};
  std::size_t changes = 0;
  for (std::size_t b = 0; b < substitution::kByteValues; ++b) {
    const auto byte = static_cast<unsigned char>(b);
    becomes[b] = std::string(facts.table.lookup(byte).bytes());
    kinds[b] = entryKind(facts.table, byte);
    if (kinds[b] != EntryKind::unchanged) ++changes;
  }
  std::string text =
      quotedName(facts.name) + ": " + std::to_string(changes) + (changes == 1 ? " byte changes" : " bytes change");
  if (delimiter) text += ", delimiter " + shownByte(*delimiter);
  text += invertTable(facts.table).problems.empty() ? "; it can be inverted" : "; it has no inverse";
  // The two spaces start the heading row. Each column is four characters wide in heading and grid
  // alike, and the heading digit falls over the middle of its cell, which is the first hex digit
  // of a cell such as " 4A".
  text += "\n\n  ";
  for (unsigned digit = 0; digit < 16; ++digit) text += std::string("   ") + hexDigit(digit);
  text += '\n';
  for (std::size_t high = 0; high < 16; ++high) {
    text += std::string("  ") + hexDigit(static_cast<unsigned>(high));
    for (std::size_t low = 0; low < 16; ++low) {
      // Row 4, column 1 is byte 65, hex 41.
      const std::size_t b = high * 16 + low;
      text += ' ';
      if (colour) text += colourOf(kinds[b]);
      text += cellText(kinds[b], becomes[b]);
      if (colour) text += kReset;
    }
    text += '\n';
  }
  text += "\n  .  unchanged   -  deleted   XX  becomes the byte XX   *N  becomes N bytes\n";
  if (changes == 0) return text;

  text += '\n';
  for (std::size_t b = 0; b < substitution::kByteValues; ++b) {
    if (kinds[b] == EntryKind::unchanged) continue;
    text += "line " + std::to_string(facts.line[b]) + ": " + shownByte(static_cast<unsigned char>(b)) + " -> ";
    if (kinds[b] == EntryKind::deleted) {
      text += "deleted\n";
      continue;
    }
    text += hexBytes(becomes[b]) + " " + quotedBytes(becomes[b]);
    if (asText) {
      if (const std::optional<std::string> shown = printableText(becomes[b])) text += " " + *shown;
    }
    text += "\n";
  }
  return text;
}

ExitStatus runShow(const std::vector<std::string>& words) {
  SubcommandLine line;
  if (const std::optional<ExitStatus> ended = show().read(words, line)) return *ended;
  const std::string when = line.value("--color").value_or("auto");
  if (when != "auto" && when != "always" && when != "never") {
    return show().refuse("--color takes auto, always or never, not '" + when + "'");
  }
  if (line.operands.size() != 1) {
    return show().refuse("expected one FILE, got " + std::to_string(line.operands.size()));
  }

  const TableFile file = openTable(line.operands[0]);
  if (file.outcome != TableFile::Outcome::ok) return file.refuse();
  platform::writeStandardOutput(
      tablePicture(file.facts, file.delimiter, colourWanted(when), standardOutputTakesUtf8()));
  return ExitStatus::success;
}

}  // namespace dat
