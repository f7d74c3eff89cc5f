/*
 * Works out from loaded settings tables what a conversion would do to files, which table would
 * undo it, and where two tables part. Each run function takes the same path: a leading help word
 * is answered first, then the words are checked, then the tables are loaded, and only after that
 * is a result computed and written. A step that fails ends the run with a TableStatus, except that
 * stats goes on to the next file when one cannot be read. The loaded facts carry the table along
 * with its name and line numbers, from which placeOf builds the places shown in messages.
 */
#include "dat/table_commands.h"

#include <array>
#include <cstdio>

#include "dat/settings_check.h"
#include "dat/settings_output.h"
#include "dat/stats_report.h"
#include "dat/subcommand_line.h"
#include "dat/table_diff.h"
#include "dat/table_invert.h"
#include "dat/table_loading.h"
#include "dat/table_stats.h"
#include "platform/block_stream.h"
#include "platform/console.h"
#include "platform/file.h"
#include "platform/process.h"
#include "settings/settings_writer.h"

namespace dat {
namespace {

void error(const std::string& text) { platform::writeStandardError(text); }

TableStatus usage(const std::string& subcommand, const std::string& problem) {
  error("quillix-dat " + subcommand + ": " + problem + "\nUsage: quillix-dat " + subcommand +
        " --help tells how it is used\n");
  return TableStatus::usage;
}

// For a load that did not succeed: every outcome but refused becomes unreadable, so ok must be
// ruled out first. The message is written as it stands, with no line end added.
TableStatus loadFailure(const LoadedTable& loaded) {
  error(loaded.message);
  return loaded.outcome == LoadedTable::Outcome::refused ? TableStatus::refused : TableStatus::unreadable;
}

std::string hex(unsigned char byte) {
  // Two digits and the terminating NUL need three characters, so a byte, at most "FF", always
  // fits. The return copies the text into a string before the array goes.
  std::array<char, 4> text{};
  std::snprintf(text.data(), text.size(), "%02X", byte);
  return text.data();
}

// What an entry makes of its byte: "unchanged", "deleted", or its bytes as
// text (C escapes for those that are not printable) and in hex.
std::string describeEntry(const substitution::Entry& entry, unsigned char byte) {
  // Tested first, so that text[0] is looked at only when the entry holds a byte.
  if (entry.length == 0) return "deleted";
  // Judged by content: an entry line that turns 41 into 41 also counts as unchanged.
  if (entry.length == 1 && entry.text[0] == byte) return "unchanged";
  std::string text = "\"";
  std::string values;
  // Builds both forms in step: the bytes 41 0A become "A\x0A" (41 0A). A quote or backslash gets a
  // backslash before it, so that the closing quote stays unambiguous.
  for (std::size_t i = 0; i < entry.length; ++i) {
    const unsigned char c = entry.text[i];
    if (c == '"' || c == '\\') {
      text += '\\';
      text += static_cast<char>(c);
    } else if (c >= 0x20 && c < 0x7f) {
      text += static_cast<char>(c);
    } else {
      text += "\\x" + hex(c);
    }
    values += (i == 0 ? "" : " ") + hex(c);
  }
  return text + "\" (" + values + ")";
}

// "FILE:LINE" for a byte with an entry line, "FILE" for one without.
std::string placeOf(const TableFacts& facts, unsigned char byte) {
  // The line number is used only for a byte that the settings file mentions; others have no line
  // to point to.
  if (!facts.mentioned[byte]) return facts.name;
  return facts.name + ":" + std::to_string(facts.line[byte]);
}

// --- stats

struct StatsLine {
  bool tableGiven = false;
  // Used only while tableGiven is false; with neither a switch nor --table, the '0' selects the
  // table of /0.
  char digit = '0';
  std::string tableName;
  // One field for both options, so the later of --json and --changed wins.
  enum class Form { text, json, changed } form = Form::text;
  bool nulEnded = false;
  std::vector<std::string> files;
};

// The switch counts only as the first word, and only as "/" and one digit;
// every word after the options is a file, so "/2024/notes.txt" is one.
bool parseStatsLine(const std::vector<std::string>& words, StatsLine& line, std::string& problem) {
  std::size_t i = 0;
  if (!words.empty() && words[0].size() == 2 && words[0][0] == '/' && words[0][1] >= '0' && words[0][1] <= '9') {
    line.digit = words[0][1];
    i = 1;
  }
  // Taken before the loop moves i, while 1 can still only mean that a switch was read.
  const bool switchGiven = i == 1;
  for (; i < words.size(); ++i) {
    const std::string& word = words[i];
    // Steps past "--" itself, so that the files begin with the word after it.
    if (word == "--") {
      ++i;
      break;
    }
    // The first word that is no option ends the options for good: in "a.txt --json" the second
    // word is a file name. "-" and an empty word count as files too.
    if (word.empty() || word[0] != '-' || word == "-") break;
    if (word == "--table") {
      // Catches a second --table as well as one that follows a switch, since either would leave
      // two tables to choose from.
      if (switchGiven || line.tableGiven) {
        problem = "give the table once: a switch /N or --table FILE";
        return false;
      }
      if (i + 1 == words.size()) {
        problem = "--table needs a settings file";
        return false;
      }
      line.tableGiven = true;
      // The next word is the name even if it begins with '-'; the increment steps over it.
      line.tableName = words[++i];
    } else if (word == "--json") {
      line.form = StatsLine::Form::json;
    } else if (word == "--changed") {
      line.form = StatsLine::Form::changed;
    } else if (word == "-0") {
      line.nulEnded = true;
    } else {
      problem = "unknown option " + word;
      return false;
    }
  }
  // Here i is at most words.size(), also when "--" was the last word, so the range is valid and
  // may be empty.
  line.files.assign(words.begin() + static_cast<std::ptrdiff_t>(i), words.end());
  if (line.files.empty()) {
    problem = "no FILE to report on";
    return false;
  }
  // Can be checked only after the loop, because -0 may stand before --changed. As the last form
  // wins, "--changed -0 --json" is refused.
  if (line.nulEnded && line.form != StatsLine::Form::changed) {
    problem = "-0 goes with --changed";
    return false;
  }
  return true;
}

// Reads `name` in blocks and counts what the table would do to it.
platform::Status statsOfFile(const std::string& name, const TableFacts& facts, std::span<unsigned char> buffer,
                             FileStats& stats) {
  platform::Result<platform::File> file = platform::openForReading(name);
  if (!file.status.ok()) return file.status;
  platform::ByteBlockSource source(file.value, buffer);
  StatsCounter counter(facts);
  for (;;) {
    // The status comes before the size: an empty block means the end of the file only when the
    // read succeeded.
    const platform::Result<platform::Block> block = source.next();
    if (!block.status.ok()) return block.status;
    if (block.value.size == 0) break;
    counter.add({block.value.data, block.value.size});
  }
  // Assigned only once the whole file has been read, so a failure midway hands no partial counts
  // to the caller.
  stats = counter.finish();
  return platform::Status::success();
}

}  // namespace

std::string statsHelpText() {
  return "Usage: quillix-dat stats [/N | --table SETTINGS] [--json | --changed [-0]] FILE...\n"
         "Tells what a run of quillix would do to each FILE, and writes nothing:\n"
         "the bytes in and out, how many bytes stay, change, go or grow, the bytes\n"
         "outside printable ASCII that the table does not mention (with their\n"
         "first place), the line ends, and whether a run would change the file.\n"
         "  /N                the settings file that quillix /N would use (default /0);\n"
         "                    only as the first word\n"
         "  --table SETTINGS  this settings file instead\n"
         "  --json            one JSON object a file, on a line of its own\n"
         "  --changed         only the names of the files a run would change\n"
         "  -0                with --changed: each name ended by a NUL byte, for xargs -0\n"
         "Exit status: 0 every FILE reported, 2 quillix would refuse the settings\n"
         "file, 3 it cannot be found or read, 4 a FILE cannot be read (the others\n"
         "are reported), 64 bad arguments.\n";
}

std::string invertHelpText() {
  return "Usage: quillix-dat invert SETTINGS [OUT]\n"
         "Writes the settings file of the reverse conversion to OUT (standard\n"
         "output without OUT, or with -): a file converted by SETTINGS and then by\n"
         "OUT is the file again. SETTINGS must change each byte it changes into\n"
         "one byte, no two into the same one, and none into a byte it leaves as\n"
         "it is; otherwise every reason is listed with its line.\n"
         "Exit status: 0 written, 1 the table has no inverse, 2 quillix would\n"
         "refuse SETTINGS, 3 it cannot be read, 5 OUT cannot be written, 64 bad\n"
         "arguments.\n";
}

std::string diffHelpText() {
  return "Usage: quillix-dat diff A B\n"
         "Lists the bytes on which the tables of the settings files A and B differ,\n"
         "each with what A and B make of it and the lines of both files.\n"
         "Exit status: 0 the tables are the same, 1 they differ, 2 quillix would\n"
         "refuse A or B, 3 one cannot be read, 64 bad arguments.\n";
}

TableStatus runStats(const std::vector<std::string>& words) {
  // Help is recognised only as the first word; after another option, parseStatsLine reports
  // "--help" as unknown.
  if (!words.empty() && (words[0] == "--help" || words[0] == "-h")) {
    platform::writeStandardOutput(statsHelpText());
    return TableStatus::success;
  }
  StatsLine line;
  std::string problem;
  if (!parseStatsLine(words, line, problem)) return usage("stats", problem);
  // A named table is loaded directly, while a digit needs the program's own path for the lookup.
  const LoadedTable loaded =
      line.tableGiven ? loadTable(line.tableName) : lookUpTable(line.digit, platform::programPath());
  if (loaded.outcome != LoadedTable::Outcome::ok) return loadFailure(loaded);

  // One input buffer of 256 KiB is reserved before the loop and reused for each file, so memory
  // use does not grow with the number or size of the files.
  const platform::Result<platform::BlockBuffers> buffers =
      platform::BlockBuffers::reserve({std::size_t{256} * 1024, 0});
  if (!buffers.status.ok()) {
    error("quillix-dat stats: not enough memory\n");
    return TableStatus::fileFailed;
  }
  TableStatus status = TableStatus::success;
  StatsTotal total;
  for (const std::string& name : line.files) {
    FileStats stats;
    const platform::Status read = statsOfFile(name, loaded.facts, buffers.value.input(), stats);
    if (!read.ok()) {
      // A readFailed status is worded as a failure to read; any other kind is worded as a failure
      // to open.
      error(read.kind() == platform::ErrorKind::readFailed
                ? "quillix-dat: cannot read " + name + ": " + read.detail() + "\n"
                : cannotOpenText(name, read));
      // Later files do not reset this, so one failure shows in the exit status however many
      // succeed. The continue also keeps the file out of the total.
      status = TableStatus::fileFailed;
      continue;
    }
    total.add(stats);
    switch (line.form) {
      case StatsLine::Form::text:
        platform::writeStandardOutput(statsText(name, stats));
        break;
      case StatsLine::Form::json:
        platform::writeStandardOutput(statsJson(name, stats));
        break;
      case StatsLine::Form::changed:
        if (stats.wouldChange()) {
          // Adding a char appends even a NUL as a real character, and the write goes by size: "a"
          // with -0 is two bytes. Passing it on as a C string would lose the ending.
          const std::string named = name + (line.nulEnded ? '\0' : '\n');
          if (!platform::writeStandardOutputBytes(reinterpret_cast<const unsigned char*>(named.data()),
                                                  named.size())
                   .ok()) {
            return TableStatus::fileFailed;
          }
        }
        break;
    }
  }
  // Goes by the files named, not those read: with two names and one failure the total still
  // appears and covers the one that was read. The json and changed forms get none, which keeps
  // their output to one kind of record.
  if (line.form == StatsLine::Form::text && line.files.size() > 1) platform::writeStandardOutput(totalText(total));
  return status;
}

TableStatus runInvert(const std::vector<std::string>& words) {
  if (!words.empty() && (words[0] == "--help" || words[0] == "-h")) {
    platform::writeStandardOutput(invertHelpText());
    return TableStatus::success;
  }
  if (words.empty() || words.size() > 2) return usage("invert", "give SETTINGS and at most one OUT");
  const LoadedTable loaded = loadTable(words[0]);
  if (loaded.outcome != LoadedTable::Outcome::ok) return loadFailure(loaded);
  const TableFacts& facts = loaded.facts;

  const Inversion inversion = invertTable(facts.table);
  // Lists every problem before giving up, so that a table can be mended in one go.
  for (const InversionProblem& found : inversion.problems) {
    const std::string place = placeOf(facts, found.byte) + ": error: " + shownByte(found.byte);
    switch (found.kind) {
      // If 41 and 42 both become 43, a 43 in the output does not tell which of them it was.
      case InversionProblem::Kind::sameTarget:
        error(place + " becomes " + shownByte(found.target) + ", as " + shownByte(found.other) + " does on line " +
              std::to_string(facts.line[found.other]) + "\n");
        break;
      // If 41 becomes 42 and 42 stays, a 42 in the output may have been either.
      case InversionProblem::Kind::targetUnchanged:
        error(place + " becomes " + shownByte(found.target) + ", which the table leaves as it is\n");
        break;
      case InversionProblem::Kind::deletion:
        error(place + " is deleted: nothing can bring it back\n");
        break;
      case InversionProblem::Kind::severalBytes:
        error(place + " becomes several bytes, " + describeEntry(facts.table.lookup(found.byte), found.byte) +
              "\n");
        break;
    }
  }
  // Leaves before anything is written, so an existing OUT is not touched.
  if (!inversion.problems.empty()) {
    error("quillix-dat invert: " + facts.name + " has no inverse\n");
    return TableStatus::differ;
  }

  std::vector<settings::EntryToWrite> entries;
  for (const unsigned char byte : inversion.entries) {
    const substitution::Entry& entry = inversion.inverse.lookup(byte);
    // The length is passed along so that a replacement byte of 00 is kept; built from the pointer
    // alone, the string would end there.
    entries.push_back({byte, std::string(reinterpret_cast<const char*>(entry.text.data()), entry.length)});
  }
  const settings::WrittenSettings written =
      settings::writeSettingsFile({"The inverse of " + facts.name + ", written by quillix-dat invert."}, entries);
  // An inverse can exist and still not be writable, as the format needs a delimiter that no
  // replacement contains. It ends with the same status as a table without an inverse.
  if (written.outcome != settings::WrittenSettings::Outcome::ok) {
    error(facts.name +
          ": error: the inverse's replacements hold every byte but LF: no byte is free to be its "
          "delimiter\n");
    error("quillix-dat invert: " + facts.name + " has no inverse that can be written\n");
    return TableStatus::differ;
  }
  // A missing OUT and "-" become the same name here, so one call serves both.
  const std::string out = words.size() == 2 ? words[1] : "-";
  const platform::Status put = writeSettingsOutput(out, written.text);
  if (!put.ok()) {
    error("quillix-dat invert: cannot write " + out + ": " + put.detail() + "\n");
    return TableStatus::notWritten;
  }
  return TableStatus::success;
}

TableStatus runDiff(const std::vector<std::string>& words) {
  if (!words.empty() && (words[0] == "--help" || words[0] == "-h")) {
    platform::writeStandardOutput(diffHelpText());
    return TableStatus::success;
  }
  if (words.size() != 2) return usage("diff", "give two settings files, A and B");
  // The tables are loaded in order, and a failure of A ends the run before B is looked at, so only
  // A is reported.
  const LoadedTable first = loadTable(words[0]);
  if (first.outcome != LoadedTable::Outcome::ok) return loadFailure(first);
  const LoadedTable second = loadTable(words[1]);
  if (second.outcome != LoadedTable::Outcome::ok) return loadFailure(second);

  const std::vector<ByteDifference> found = differences(first.facts.table, second.facts.table);
  std::string text;
  // Each difference gives one line: the place in A, the byte, what A makes of it, then the place
  // in B and what B makes of it. A place is only the file name where that file does not mention
  // the byte.
  for (const ByteDifference& difference : found) {
    text += placeOf(first.facts, difference.byte) + ": byte " + shownByte(difference.byte) + ": " +
            describeEntry(difference.first, difference.byte) + "; " + placeOf(second.facts, difference.byte) +
            ": " + describeEntry(difference.second, difference.byte) + "\n";
  }
  platform::writeStandardOutput(text);
  // The list decides the status as well as the text: equal tables write an empty text and return
  // success.
  return found.empty() ? TableStatus::success : TableStatus::differ;
}

}  // namespace dat
