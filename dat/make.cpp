/*
 * Turns the words after "make" into a settings file by way of a table with one conversion for each
 * byte value. runMake has parseMakeLine check the words, opens the added files and gets the table
 * from mapCharsets. It then overwrites parts of the table with added entries and after them the
 * deletions, and hands the result to generateSettings. The output is written last, so a run
 * refused on the way leaves the target as it was. The public text functions return their strings
 * without printing them, which lets a test compare the wording; runMake does the printing.
 */
#include "dat/make.h"

#include <algorithm>
#include <optional>

#include "dat/byte_text.h"
#include "dat/settings_output.h"
#include "dat/table_file.h"
#include "platform/host/console.h"
#include "platform/host/file.h"
#include "platform/toolkit/charset.h"
#include "substitution/substitution_table.h"

namespace dat {
namespace {

const std::string kProgram = "quillix-dat: ";

std::string help() {
  return "Writes to FILE a quillix settings file that recodes text from the\n"
         "character set FROM to the set TO, as the host's own tables convert\n"
         "them: one entry line per byte that changes. FILE - is standard output.\n"
         "Bytes with no equivalent are reported and left unchanged.\n"
         "  -s, --strict      write nothing if any byte has no equivalent\n"
         "  -t, --translit    take the host's transliteration where TO lacks a\n"
         "                    character (No for the numero sign)\n"
         "  --controls keep   leave the bytes 00-1F and 7F without an entry\n"
         "                    (convert, the default: as the tables say)\n"
         "  --delete HEX[,HEX...]  delete these bytes too (--delete 0D,1A: DOS line\n"
         "                    ends become LF, ^Z goes)\n"
         "  --add SETTINGS    add the entries of that settings file, which take the\n"
         "                    place of what the sets make of their bytes\n"
         "  -h, --help        show this text\n"
         "Names: " +
         platform::charsetNamesHint() +
         ".\n"
         "Exit status: 0 written, 1 a byte has no equivalent (--strict), 2 quillix\n"
         "would refuse an --add file, 3 sets unknown or an --add file unreadable,\n"
         "4 an equivalent that quillix cannot hold, 5 the file could not be\n"
         "written, 6 FROM is not a single-byte set, 64 bad command line.\n"
         "Example: quillix-dat make --delete 0D,1A CP437 UTF-8 quillix2.dat\n";
}

// Parsing, refusals and help share this one object, built on the first call. Each row holds the
// long name, the short name (empty where there is none) and a description of the value. An empty
// description marks an option that takes no value; otherwise it completes the complaint, as in
// "--add needs a settings file".
const Subcommand& make() {
  static const Subcommand subcommand("make",
                                     {{"--strict", "-s", ""},
                                      {"--translit", "-t", ""},
                                      {"--controls", "", "a value: keep or convert"},
                                      {"--delete", "", "bytes in hex, as 0D,1A"},
                                      {"--add", "", "a settings file"}},
                                     help);
  return subcommand;
}

// The bytes of a --delete value, "0D,1A": one or two hex digits each.
std::optional<std::vector<unsigned char>> hexList(const std::string& value) {
  // For "0D,1A" the first comma is at 2, so the first item is "0D" and `start` becomes 3; no comma
  // follows, so the item is the rest, "1A", and the list is returned.
  std::vector<unsigned char> bytes;
  std::size_t start = 0;
  for (;;) {
    const std::size_t comma = value.find(',', start);
    const std::string item = value.substr(start, comma == std::string::npos ? std::string::npos : comma - start);
    const std::optional<unsigned char> byte = hexByteValue(item);
    // An empty item fails here as well. In "0D," the second item starts at the very end of the
    // string, where substr gives "" rather than throwing. One bad item refuses the whole value.
    if (!byte) return std::nullopt;
    bytes.push_back(*byte);
    if (comma == std::string::npos) return bytes;
    start = comma + 1;
  }
}

// The preamble's account of what was done beside the conversion.
std::vector<std::string> notesOf(const MakeLine& line, const std::vector<TableFile>& added) {
  std::vector<std::string> notes;
  for (const TableFile& table : added) {
    // This counts byte values, not lines of the file: a byte that the file gives twice has one
    // flag and adds one.
    std::size_t entries = 0;
    for (const bool mentioned : table.facts.mentioned) entries += mentioned ? 1 : 0;
    notes.push_back("The entries of " + table.facts.name + " are added (" + std::to_string(entries) +
                    (entries == 1 ? " byte" : " bytes") + "), in place of what the sets make of them.");
  }
  if (!line.deletions.empty()) {
    // The parsed line keeps its order and its repeats; this copy is for display. std::unique drops
    // neighbours alone, so the sort has to come first: 1A, 0D, 1A becomes 0D, 1A.
    std::vector<unsigned char> sorted = line.deletions;
    std::sort(sorted.begin(), sorted.end());
    sorted.erase(std::unique(sorted.begin(), sorted.end()), sorted.end());
    std::string deleted = "Deleted, whatever the sets make of them:";
    for (const unsigned char byte : sorted) deleted += " " + hexByte(byte);
    notes.push_back(deleted + ".");
  }
  return notes;
}

}  // namespace

MakeLine parseMakeLine(const std::vector<std::string>& words) {
  // The kind starts as bad, so the early returns below need to set nothing but the problem.
  MakeLine line;
  const SubcommandLine parsed = make().parse(words);
  // Help is looked at before the parser's problem, so a line with both gives help.
  if (parsed.help) {
    line.kind = MakeLine::Kind::help;
    return line;
  }
  line.problem = parsed.problem;
  if (!line.problem.empty()) return line;
  // The options are taken in the order given, which the order of additions depends on: where two
  // files have an entry for the same byte, the later file wins in runMake.
  for (const SubcommandLine::Given& option : parsed.options) {
    if (option.name == "--add") line.additions.push_back(option.value);
    if (option.name == "--delete") {
      const std::optional<std::vector<unsigned char>> bytes = hexList(option.value);
      if (!bytes) {
        line.problem = "--delete takes bytes in hex, as 0D,1A, not '" + option.value + "'";
        return line;
      }
      line.deletions.insert(line.deletions.end(), bytes->begin(), bytes->end());
    }
    // Each --controls value is checked here, even one that a later --controls overrides, so a
    // misspelt first value is still refused.
    if (option.name != "--controls") continue;
    if (option.value != "keep" && option.value != "convert") {
      line.problem = "--controls takes keep or convert, not '" + option.value + "'";
      return line;
    }
  }
  line.strict = parsed.given("--strict");
  line.transliterate = parsed.given("--translit");
  // The last --controls counts: keep followed by convert gives false. Without the option the
  // result is false too, which is the documented default, convert.
  line.keepControls = parsed.value("--controls") == "keep";
  const std::vector<std::string>& operands = parsed.operands;
  if (operands.size() != 3) {
    line.problem = "expected FROM TO FILE, got " + std::to_string(operands.size()) + " name" +
                   (operands.size() == 1 ? "" : "s");
    return line;
  }
  // The loop covers the two set names and stops before FILE, which is a path and may well hold a
  // '/'.
  for (std::size_t i = 0; i < 2; ++i) {
    if (operands[i].empty()) {
      // iconv would take it for the locale's own set, Windows for none.
      line.problem = std::string(i == 0 ? "FROM" : "TO") + " is empty: name a character set";
      return line;
    }
    // iconv would read "//TRANSLIT" or "//IGNORE" after a name as an option
    // of its own, by the C locale's rules, behind --translit's back.
    if (operands[i].find('/') != std::string::npos) {
      line.problem = "'" + operands[i] + "': a set name holds no '/' (--translit transliterates)";
      return line;
    }
  }
  // This is reached when no check has failed, so a line of kind run has exactly three operands and
  // an empty problem.
  line.kind = MakeLine::Kind::run;
  line.from = operands[0];
  line.to = operands[1];
  line.outputName = operands[2];
  return line;
}

// Checks that need no conversion come first, then the conversion, then the writing. The first
// failure sets the exit status, so moving a step changes the status of a command that has two
// things wrong with it.
ExitStatus runMake(const std::vector<std::string>& words) {
  const MakeLine line = parseMakeLine(words);
  if (line.kind == MakeLine::Kind::help) return giveHelp(make().helpText());
  if (line.kind == MakeLine::Kind::bad) return make().refuse(line.problem);
  // Written over a file it adds, the file would be lost whatever came of the run.
  for (const std::string& name : line.additions) {
    // A "-" on either side names a stream and not a file, so it is kept away from sameFile. The
    // files themselves are compared, since one file can be reached by two different names.
    if (line.outputName != "-" && !isStandardInput(name) && platform::sameFile(name, line.outputName)) {
      return make().refuse("FILE is the --add file " + quotedName(name) + " itself (" +
                           quotedName(line.outputName) + "): give another name");
    }
  }
  // Standard input can be read through once, so a second --add that names it would find nothing
  // left.
  if (standardInputTwice(line.additions)) return make().refuse(kStandardInputOnce);
  std::vector<TableFile> added;
  for (const std::string& name : line.additions) {
    added.push_back(openTable(name));
    // The first file that fails ends the run, with the status that its own refuse() returns.
    if (added.back().outcome != TableFile::Outcome::ok) return added.back().refuse();
  }

  platform::Result<CharsetMapping> mapping = mapCharsets(
      line.from, line.to, MappingOptions{.transliterate = line.transliterate, .keepControls = line.keepControls});
  if (!mapping.status.ok()) {
    platform::writeStandardError(unknownSetsText(mapping.status.detail()));
    return ExitStatus::unknownSets;
  }
  // This check comes before entries and deletions are merged in, so neither can make up for a byte
  // that is incomplete in FROM.
  if (const std::optional<unsigned char> byte = firstIncompleteByte(mapping.value)) {
    std::string text = notSingleByteText(line.from, *byte);
    // The other way round may be a table whose conversion can be undone.
    const platform::Result<CharsetMapping> back = mapCharsets(line.to, line.from, MappingOptions{});
    // The hint is added only when the reverse conversion exists and TO is itself a single-byte
    // set; otherwise the command it suggests would be refused as well.
    if (back.status.ok() && !firstIncompleteByte(back.value))
      text += wayBackText(line.from, line.to, line.outputName);
    platform::writeStandardError(text);
    return ExitStatus::notSingleByte;
  }
  // What the sets make of a byte gives way to an added entry, and that to a
  // deletion.
  for (const TableFile& table : added) {
    // The counter is wider than a byte so that it can go past 255 and end the loop.
    for (std::size_t b = 0; b < kByteValues; ++b) {
      if (!table.facts.mentioned[b]) continue;
      const substitution::Entry& entry = table.facts.table.lookup(static_cast<unsigned char>(b));
      // The kind becomes converted along with the bytes, so a byte that the sets could not convert
      // is not reported below as lacking an equivalent once an added file supplies one.
      mapping.value[b] = {ByteConversion::Kind::converted, std::string(entry.bytes())};
    }
  }
  // A deletion is a conversion to no bytes at all. Running after the added tables, it wins over
  // them: with an added entry for 0D and --delete 0D, the byte is deleted.
  for (const unsigned char byte : line.deletions) mapping.value[byte] = {ByteConversion::Kind::converted, ""};
  const GeneratedSettings settings = generateSettings(mapping.value, line.from, line.to, notesOf(line, added));
  // The two kinds are worded differently, so each gets a line of its own. They are printed before
  // the --strict check, so that the user sees which bytes made it fail.
  for (const ByteConversion::Kind kind :
       {ByteConversion::Kind::undefined, ByteConversion::Kind::unrepresentable}) {
    std::vector<unsigned char> bytes;
    for (const unsigned char byte : settings.unconverted) {
      if (mapping.value[byte].kind == kind) bytes.push_back(byte);
    }
    if (!bytes.empty())
      platform::writeStandardError(unconvertedText(bytes, kind, line.from, line.to, line.strict));
  }
  // This comes before the outcome is looked at: a strict run with unconverted bytes ends as
  // notConverted even if the settings could not be held either.
  if (line.strict && !settings.unconverted.empty()) {
    platform::writeStandardError(strictFailureText(settings.unconverted.size()));
    return ExitStatus::notConverted;
  }
  // Returning here, before writeSettingsOutput, is what makes "nothing is written" true. The
  // delimiter text is added for its own outcome, and the closing line follows in both cases.
  if (settings.outcome != GeneratedSettings::Outcome::ok) {
    platform::writeStandardError(refusalText(settings.refusals, line.to));
    if (settings.outcome == GeneratedSettings::Outcome::noFreeDelimiter) {
      platform::writeStandardError(noFreeDelimiterText());
    }
    platform::writeStandardError(refusedText());
    return ExitStatus::notHeld;
  }

  const platform::Status written = writeSettingsOutput(line.outputName, settings.text);
  if (!written.ok()) {
    const bool toStandardOutput = line.outputName == "-";
    platform::writeStandardError(
        notWrittenText(toStandardOutput ? "standard output" : line.outputName, written.detail()));
    return ExitStatus::notWritten;
  }
  // Standard output holds the file alone.
  if (line.outputName == "-") return ExitStatus::success;
  // With "-" this summary would end up inside the settings file, hence the return above it.
  platform::writeStandardOutput(writtenText(line.outputName, settings));
  return ExitStatus::success;
}

std::string unknownSetsText(const std::string& detail) {
  return kProgram + detail + "\n(" + platform::charsetNamesHint() + ")\n";
}

std::string notSingleByteText(const std::string& from, unsigned char byte) {
  return kProgram + from + " has characters of more than one byte (" + hexValue(byte) +
         " is none on its own); quillix recodes single bytes, so FROM must be a single-byte set\n";
}

std::string wayBackText(const std::string& from, const std::string& to, const std::string& file) {
  // The file name appears twice in the hint, once as the output of make and once as the table of
  // filter. Standard output has no name to repeat, so the word FILE stands in for it.
  const std::string name = file == "-" ? "FILE" : quotedName(file);
  return "(the way back: quillix-dat make " + to + " " + from + " " + name +
         ", then quillix-dat filter --undo --table " + name + ")\n";
}

std::string unconvertedText(const std::vector<unsigned char>& bytes, ByteConversion::Kind kind,
                            const std::string& from, const std::string& to, bool strict) {
  // The verb changes with the count as well as the noun: "1 byte is not a character of", "5 bytes
  // are not characters of".
  const bool one = bytes.size() == 1;
  std::string text = kProgram + std::to_string(bytes.size()) + (one ? " byte " : " bytes ");
  if (kind == ByteConversion::Kind::undefined) {
    text += (one ? "is not a character of " : "are not characters of ") + from;
  } else {
    text += "of " + from + (one ? " has" : " have") + " no equivalent in " + to;
  }
  // No space is written after the colon because the text from hexByteRuns begins with one.
  text += " (hex):" + hexByteRuns(bytes);
  // Under --strict nothing is converted, so "left unchanged" would mislead; strictFailureText
  // follows instead.
  return text + (strict ? "\n" : "; left unchanged\n");
}

std::string strictFailureText(std::size_t count) {
  return kProgram + std::to_string(count) + (count == 1 ? " byte has" : " bytes have") +
         " no equivalent; with --strict nothing is written\n";
}

std::string refusalText(const std::vector<Refusal>& refusals, const std::string& to) {
  std::string text;
  // The faults form the outer loop, so lines are grouped by reason: all bytes that are too long
  // come first, even when a byte with a zero has a lower value. Within a line the order of
  // `refusals` is kept.
  for (const settings::EntryFault fault : {settings::EntryFault::tooLong, settings::EntryFault::zeroByte}) {
    std::vector<unsigned char> bytes;
    for (const Refusal& refusal : refusals) {
      if (refusal.fault == fault) bytes.push_back(refusal.byte);
    }
    // A reason that applies to no byte gets no line, and without refusals the whole text is empty.
    if (bytes.empty()) continue;
    const bool one = bytes.size() == 1;
    text += kProgram + std::to_string(bytes.size());
    text += one ? " byte has an equivalent in " : " bytes have equivalents in ";
    text += to;
    if (fault == settings::EntryFault::tooLong) {
      text += " longer than the " + std::to_string(substitution::kMaxReplacement) + " bytes an entry can hold";
    } else {
      text += " with a zero byte, which would cut the entry short";
    }
    text += " (hex):" + hexByteRuns(bytes) + "\n";
  }
  return text;
}

std::string noFreeDelimiterText() {
  return kProgram + "the replacements hold every byte but LF, so none is free to be the delimiter\n";
}

std::string refusedText() { return kProgram + "quillix cannot make this conversion; nothing is written\n"; }

std::string notWrittenText(const std::string& name, const std::string& reason) {
  // An empty reason drops its colon too, so that the line does not end in ": ".
  return kProgram + "cannot write " + quotedName(name) + (reason.empty() ? "" : ": " + reason) + "\n";
}

std::string writtenText(const std::string& name, const GeneratedSettings& settings) {
  // briefByte keeps the delimiter readable: '|' is shown as a quoted character, the control byte
  // 07 as 0x07.
  return kProgram + "wrote " + quotedName(name) + ": " + std::to_string(settings.entries) +
         (settings.entries == 1 ? " entry" : " entries") + ", delimiter " + briefByte(settings.delimiter) + "\n";
}

}  // namespace dat
