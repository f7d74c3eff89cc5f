// quillix-dat make [OPTIONS] FROM TO FILE: writes the settings file that
// makes quillix recode the character set FROM to TO, as the host's own
// tables convert them.
#pragma once

#include <string>
#include <vector>

#include "dat/charset_mapping.h"
#include "dat/generated_settings.h"
#include "dat/subcommand.h"

namespace dat {

struct MakeLine {
  enum class Kind { run, help, bad };
  Kind kind = Kind::bad;
  bool strict = false;         // fail, writing nothing, when a byte cannot be converted
  bool transliterate = false;  // take the host's approximation where TO lacks a character
  bool keepControls = false;   // leave 0x00-0x1F and 0x7F as they are
  // Bytes to delete whatever the sets make of them, in the order given.
  std::vector<unsigned char> deletions;
  // Settings files whose entries are appended, in the order given.
  std::vector<std::string> additions;
  std::string from;
  std::string to;
  std::string outputName;
  std::string problem;  // for bad: what is wrong, one line without a line end
};

// Options: -s or --strict, -t or --translit, --controls keep or convert,
// --delete HEX[,HEX...] (bytes as one or two hex digits, any number of
// times), --add FILE (any number of times).
// Exactly three other words are needed: the two set names (not empty,
// without '/') and the output file's name. No words at all give help.
MakeLine parseMakeLine(const std::vector<std::string>& words);

// Parses `words` (the words after "make"), maps the two sets through the
// host's converter, and writes the settings file. Writes its texts to the
// console and returns the exit status. Nothing is created when the status
// is not success, and a file that fails part-way is removed. The entries of
// the files of --add, then the deletions, take the place of what the sets
// make of their bytes; an OUT that is one of those files is refused before
// anything is read. FILE "-" is
// standard output, which then gets the file's bytes and nothing else (a
// file of that name is "./-").
ExitStatus runMake(const std::vector<std::string>& words);

// make's texts. Errors and reports go to standard error, the help and the
// summary of a written file to standard output.
std::string unknownSetsText(const std::string& detail);
// FROM is refused: `byte` is no character on its own.
std::string notSingleByteText(const std::string& from, unsigned char byte);
// What follows that refusal where TO is a single-byte set: the way back from
// FROM to TO is the table of TO to FROM, undone: "(the way back: quillix-dat
// make TO FROM FILE, then quillix-dat filter --undo --table FILE)" and a line
// end, FILE the name given (the word FILE for standard output).
std::string wayBackText(const std::string& from, const std::string& to, const std::string& file);
// One line for all the bytes, in byte order, that the mapping left undefined
// or unrepresentable (`kind`): their count, and the bytes in hex with runs
// of three or more shown as ranges ("F2-F7 FC FD").
std::string unconvertedText(const std::vector<unsigned char>& bytes, ByteConversion::Kind kind,
                            const std::string& from, const std::string& to, bool strict);
std::string strictFailureText(std::size_t count);
// One line for each reason among `refusals` (in byte order), with the count
// and the bytes as unconvertedText lists them.
std::string refusalText(const std::vector<Refusal>& refusals, const std::string& to);
std::string noFreeDelimiterText();
std::string refusedText();
// The file's name as quotedName gives it.
std::string notWrittenText(const std::string& name, const std::string& reason);
std::string writtenText(const std::string& name, const GeneratedSettings& settings);

}  // namespace dat
