// The settings file writer, the other half of the reader: a comment
// preamble, the delimiter definition, and one entry line per byte. Every line
// ends in a bare LF, so that LF itself can have an entry (an empty line, then
// a line that begins with the delimiter), and the delimiter is a byte that
// occurs in no replacement, so that each replacement ends where it should.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <vector>

namespace settings {

// One entry line to write: `source` becomes `replacement`.
struct EntryToWrite {
  unsigned char source = 0;
  std::string replacement;
};

// Why an entry cannot be written so that the reader gives it back.
enum class EntryFault {
  none,
  tooLong,   // more than substitution::kMaxReplacement bytes: the reader cuts it
  zeroByte,  // a zero byte among them: the table cuts the entry there
};
EntryFault entryFault(const std::string& replacement);

// The upper-case hex digit of `value`, 0 to 15.
char hexDigit(unsigned value);
// A byte as two upper-case hex digits, as the entry lines' comments show it.
std::string hexByte(unsigned char byte);
// The bytes so, each after the first behind a blank: "26 71 75".
std::string hexBytes(const std::string& bytes);

// The delimiter for a file whose entries have these replacements: the first
// byte of a fixed order of preference ('|' first, readable punctuation next,
// zero last, LF never) that occurs in none of them. Nothing when every byte
// but LF occurs.
std::optional<unsigned char> chooseDelimiter(const std::vector<std::string>& replacements);

struct WrittenSettings {
  enum class Outcome {
    ok,
    entryFaults,      // some entries cannot be written: see `faults`
    noFreeDelimiter,  // the replacements hold every byte but LF (`faults` too
                      // lists the entries that hold a zero byte)
  };
  Outcome outcome = Outcome::ok;
  std::string text;  // the file's bytes, on ok
  unsigned char delimiter = 0;
  // One for each entry that cannot be written, in the order given.
  struct Fault {
    std::size_t entry = 0;  // its index among the entries given
    EntryFault fault = EntryFault::none;
  };
  std::vector<Fault> faults;
};

// Writes a settings file that the reader turns into the identity with
// `entries` applied in their order. Each line of `preamble` becomes a comment
// line ("; " and the line); any '=', line end or other control byte in it is
// written as '?', so that the first '=' of the file is the definition's. Each
// entry line's comment shows its bytes in hex. Fails, writing nothing, when
// an entry cannot be written or no byte is free to be the delimiter.
WrittenSettings writeSettingsFile(const std::vector<std::string>& preamble,
                                  const std::vector<EntryToWrite>& entries);

}  // namespace settings
