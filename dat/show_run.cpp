/*
 * Prints what a settings file's table makes of each of the 256 byte values, as a header, a grid
 * and a list. runShow settles the command line first, then opens the file, then examines it, and
 * each stage that fails writes its message to standard error and returns its own status, so a
 * picture appears only for a file that passed them all. tablePicture looks each byte up once and
 * keeps the replacements; the count, the grid and the list each ask kindOf about them, so one rule
 * decides what counts as a change.
 */
#include "dat/show_run.h"

#include <cstdlib>
#include <string_view>

#include "dat/dat_run.h"
#include "dat/subcommand_line.h"
#include "dat/table_invert.h"
#include "platform/console.h"
#include "platform/file.h"
#include "platform/process.h"
#include "settings/settings_writer.h"

namespace dat {
namespace {

constexpr char kDigits[] = "0123456789ABCDEF";

// The order is a rule: tablePicture uses the enumerator's number as the index into kColours, so
// unchanged takes the first escape and severalBytes the fourth. A new kind needs a colour at the
// same position.
enum class CellKind { unchanged, deleted, oneByte, severalBytes };

constexpr std::string_view kReset = "\x1b[0m";
// Unchanged bytes recede; the changes stand out, each kind its own colour.
constexpr std::string_view kColours[] = {"\x1b[2m", "\x1b[31m", "\x1b[32m", "\x1b[33m"};

// Copies by the entry's length rather than up to a terminator, so a replacement may hold NUL
// bytes.
std::string entryBytes(const substitution::Entry& entry) {
  return std::string(reinterpret_cast<const char*>(entry.text.data()), entry.length);
}

// The empty and the longer replacements are sorted out first, so becomes[0] is compared only when
// it is the whole replacement. The cast matters where char is signed, since 0xE9 would otherwise
// compare as a negative number. An entry that turns a byte into itself, such as 0x41 into "A",
// counts as unchanged.
CellKind kindOf(unsigned char byte, const std::string& becomes) {
  if (becomes.empty()) return CellKind::deleted;
  if (becomes.size() > 1) return CellKind::severalBytes;
  return static_cast<unsigned char>(becomes[0]) == byte ? CellKind::unchanged : CellKind::oneByte;
}

// Three columns: "." unchanged, "-" deleted, the byte it becomes in hex, or
// "*N" for N bytes.
std::string cellText(CellKind kind, const std::string& becomes) {
  std::string cell;
  switch (kind) {
    case CellKind::unchanged:
      cell = ".";
      break;
    case CellKind::deleted:
      cell = "-";
      break;
    case CellKind::oneByte:
      cell = settings::hexByte(static_cast<unsigned char>(becomes[0]));
      break;
    case CellKind::severalBytes:
      cell = "*";
      cell += std::to_string(becomes.size());
      break;
  }
  // Fills up to three columns from the left, so "*7" becomes " *7". A longer text would make the
  // unsigned difference wrap, so the count after the star may have two digits at most.
  cell.insert(0, 3 - cell.size(), ' ');
  return cell;
}

// The bytes as text: printable ASCII as it is, the rest as C escapes.
std::string quoted(const std::string& bytes) {
  // The bytes 41 09 9B, for example, come out as "A\t\x9B", quotes included.
  std::string text = "\"";
  for (const char c : bytes) {
    const auto byte = static_cast<unsigned char>(c);
    switch (byte) {
      case '\r':
        text += "\\r";
        break;
      case '\n':
        text += "\\n";
        break;
      case '\t':
        text += "\\t";
        break;
      case '"':
      // A quote or backslash gets a backslash before it, so that neither can be taken for the
      // closing quote or the start of an escape.
      case '\\':
        text += '\\';
        text += c;
        break;
      default:
        // Takes 0x20 to 0x7E. DEL and the bytes from 0x80 up go to the hex escape, and the
        // unsigned type makes the upper ones compare as large numbers.
        if (byte >= 0x20 && byte < 0x7F) {
          text += c;
        } else {
          text += "\\x" + settings::hexByte(byte);
        }
    }
  }
  return text + "\"";
}

bool colourWanted(const std::string& when) {
  if (when == "always") return true;
  if (when == "never") return false;
  const char* noColour = std::getenv("NO_COLOR");
  // An empty NO_COLOR does not switch colour off; the terminal then decides.
  if (noColour != nullptr && *noColour != '\0') return false;
  return platform::standardOutputIsColourTerminal();
}

}  // namespace

std::string showHelpText() {
  return "Usage: quillix-dat show [--color=WHEN] FILE\n"
         "Shows the table that the settings FILE gives quillix: a grid of the 256\n"
         "bytes (rows the high hex digit, columns the low) in which each cell is\n"
         "what its byte becomes:\n"
         "  .   unchanged    -   deleted    XX  the byte XX    *N  N bytes\n"
         "then one line for each byte that changes: the line of its entry, the\n"
         "byte, and what it becomes in hex and as text.\n"
         "  --color=WHEN  colour the cells: auto (the default: when standard output\n"
         "                is a terminal and NO_COLOR is not set), always, never\n"
         "  -h, --help    show this text\n"
         "Exit status: 0 shown, 2 quillix would refuse the file (check's first\n"
         "error is given), 3 the file could not be read, 64 bad command line.\n"
         "Example: quillix-dat show quillix2.dat\n";
}

std::string tablePicture(const std::string& name, const ExaminedSettings& examined, bool colour) {
  std::array<std::string, substitution::kByteValues> becomes;
  std::size_t changes = 0;
  for (std::size_t b = 0; b < substitution::kByteValues; ++b) {
    const auto byte = static_cast<unsigned char>(b);
    becomes[b] = entryBytes(examined.table.lookup(byte));
    if (kindOf(byte, becomes[b]) != CellKind::unchanged) ++changes;
  }
  std::string text = name + ": " + std::to_string(changes) + (changes == 1 ? " byte changes" : " bytes change");
  if (examined.hasDelimiter) text += ", delimiter " + shownByte(examined.delimiter);
  text += invertTable(examined.table).problems.empty() ? "; it can be inverted" : "; it has no inverse";
  text += "\n\n  ";
  // Viewing 16 characters leaves out the NUL that ends the array, which would otherwise add a
  // column.
  for (const char digit : std::string_view(kDigits, 16)) text += std::string("   ") + digit;
  text += '\n';
  for (std::size_t high = 0; high < 16; ++high) {
    text += std::string("  ") + kDigits[high];
    for (std::size_t low = 0; low < 16; ++low) {
      // The high digit picks the row and the low one the column: 0x9B is 9 * 16 + 11 = 155.
      const std::size_t b = high * 16 + low;
      const CellKind kind = kindOf(static_cast<unsigned char>(b), becomes[b]);
      text += ' ';
      if (colour) text += kColours[static_cast<int>(kind)];
      text += cellText(kind, becomes[b]);
      if (colour) text += kReset;
    }
    text += '\n';
  }
  text += "\n  .  unchanged   -  deleted   XX  becomes the byte XX   *N  becomes N bytes\n";
  // With no change to list, the picture ends at the legend, without the blank line that opens the
  // list.
  if (changes == 0) return text;

  text += '\n';
  for (std::size_t b = 0; b < substitution::kByteValues; ++b) {
    const auto byte = static_cast<unsigned char>(b);
    const CellKind kind = kindOf(byte, becomes[b]);
    if (kind == CellKind::unchanged) continue;
    text += "line " + std::to_string(examined.entryLine[b]) + ": " + shownByte(byte) + " -> ";
    if (kind == CellKind::deleted) {
      text += "deleted\n";
      continue;
    }
    // The space after each byte also parts the last one from the quoted text: 0D 0A "\r\n".
    for (const char c : becomes[b]) text += settings::hexByte(static_cast<unsigned char>(c)) + " ";
    text += quoted(becomes[b]) + "\n";
  }
  return text;
}

int runShow(const std::vector<std::string>& words) {
  const SubcommandLine line = parseSubcommandLine(words, {"--color="});
  // Tested before line.problem is looked at, so when both are set the help is printed and the
  // status is that of success.
  if (line.help) {
    platform::writeStandardOutput(showHelpText());
    return static_cast<int>(ShowStatus::shown);
  }
  std::string problem = line.problem;
  std::string when = "auto";
  // Each --color= replaces the one before, so after --color=always --color=never the value is
  // never. An empty value is kept as an empty string, which the next check refuses.
  for (const std::string& option : line.options) when = option.substr(option.find('=') + 1);
  // This check and the next run only while problem is empty, so the message names the first
  // problem found, the parser's own ahead of the others.
  if (problem.empty() && when != "auto" && when != "always" && when != "never") {
    problem = "--color takes auto, always or never, not '" + when + "'";
  }
  if (problem.empty() && line.operands.size() != 1) {
    problem = "expected one FILE, got " + std::to_string(line.operands.size());
  }
  if (!problem.empty()) {
    platform::writeStandardError("quillix-dat: " + problem +
                                 "\nUsage: quillix-dat show [--color=WHEN] FILE (--help tells more)\n");
    return static_cast<int>(DispatchStatus::usage);
  }

  // The checks above leave exactly one operand here, so index 0 exists.
  const std::string& name = line.operands[0];
  platform::Result<platform::File> file = platform::openForReading(name);
  if (!file.status.ok()) {
    platform::writeStandardError(cannotOpenText(name, file.status));
    return static_cast<int>(ShowStatus::unreadable);
  }
  const ExaminedSettings examined = examineSettings(file.value);
  // A failed read is sorted out before the error is looked at, so it gives the status unreadable
  // and not refused.
  if (examined.result.outcome == settings::SettingsOutcome::readFailed) {
    platform::writeStandardError("quillix-dat: cannot read " + name + "\n");
    return static_cast<int>(ShowStatus::unreadable);
  }
  if (examined.error) {
    platform::writeStandardError(findingText(name, *examined.error));
    return static_cast<int>(ShowStatus::refused);
  }
  platform::writeStandardOutput(tablePicture(name, examined, colourWanted(when)));
  return static_cast<int>(ShowStatus::shown);
}

}  // namespace dat
