/*
 * Builds the texts of quillix-dat make: help, usage error, reports, refusals and the summary of a
 * written file. The functions share no state beyond the program's prefix and print nothing; they
 * return complete text with its line ends. Unconverted and refused bytes get one line each, with
 * the byte in hex.
 */
#include "dat/messages.h"

#include "substitution/substitution_table.h"

namespace dat {
namespace {

const std::string kProgram = "quillix-dat: ";

std::string hex(unsigned char byte) {
  // The high four bits pick the first digit and the low four the second: 26 is 1 * 16 + 10 and
  // gives 0x1A. An unsigned byte keeps both indexes within 0 to 15.
  constexpr char kDigits[] = "0123456789ABCDEF";
  return std::string("0x") + kDigits[byte >> 4] + kDigits[byte & 0x0F];
}

// A byte as the summary shows it: itself when it is printable, else in hex.
std::string shown(unsigned char byte) {
  // A blank is outside the range and comes out as 0x20, since between quotes it would be hard to
  // see.
  if (byte > 0x20 && byte < 0x7F) return std::string("'") + static_cast<char>(byte) + "'";
  return hex(byte);
}

}  // namespace

// Options and statuses are written out by hand, so a change to them has to be repeated here, and
// the usage line in usageErrorText as well.
std::string helpText() {
  return "Usage: quillix-dat make [--strict] FROM TO FILE\n"
         "Writes to FILE a quillix settings file that recodes text from the\n"
         "character set FROM to the set TO, as the host's iconv converts them\n"
         "(iconv --list names them): one entry line per byte that changes.\n"
         "Bytes with no equivalent are reported and left unchanged.\n"
         "  -s, --strict  write nothing if any byte has no equivalent\n"
         "  -h, --help    show this text\n"
         "Exit status: 0 written, 1 a byte has no equivalent (--strict),\n"
         "3 sets unknown, 4 an equivalent that quillix cannot hold, 5 the file\n"
         "could not be written, 64 bad command line.\n"
         "Example: quillix-dat make CP866 UTF-8 quillix2.dat && quillix IN OUT /2\n";
}

std::string usageErrorText(const std::string& problem) {
  return kProgram + problem + "\nUsage: quillix-dat make [--strict] FROM TO FILE (--help tells more)\n";
}

std::string unknownSetsText(const std::string& detail) {
  return kProgram + detail + "\n(iconv --list shows the names this host knows)\n";
}

std::string unconvertedText(unsigned char byte, ByteConversion::Kind kind, const std::string& from,
                            const std::string& to, bool strict) {
  std::string text = kProgram + "byte " + hex(byte);
  // There is no default case, so a compiler that checks switches over enums can point here when a
  // kind is added. The converted case adds no words.
  switch (kind) {
    case ByteConversion::Kind::undefined:
      text += " is not a character of " + from;
      break;
    case ByteConversion::Kind::unrepresentable:
      text += " of " + from + " has no equivalent in " + to;
      break;
    case ByteConversion::Kind::incomplete:
      text += " only begins a multi-byte sequence of " + from + " (quillix recodes single bytes)";
      break;
    case ByteConversion::Kind::converted:
      break;
  }
  // With strict the line ends without saying that the byte was left unchanged.
  return text + (strict ? "\n" : ": left unchanged\n");
}

std::string strictFailureText(std::size_t count) {
  return kProgram + std::to_string(count) + (count == 1 ? " byte has" : " bytes have") +
         " no equivalent; with --strict nothing is written\n";
}

std::string refusalText(const Refusal& refusal, const std::string& to) {
  // size() counts zero bytes too, so a replacement of 'A' and a zero byte is given as 2 bytes.
  std::string text = kProgram + "byte " + hex(refusal.byte) + " becomes " +
                     std::to_string(refusal.replacement.size()) + " bytes in " + to + ", ";
  // Any reason but tooLong is worded as a zero byte; a new reason would need a branch of its own.
  if (refusal.reason == Refusal::Reason::tooLong) {
    text += "more than the " + std::to_string(substitution::kMaxReplacement) + " an entry can hold\n";
  } else {
    text += "with a zero byte among them, which would cut the entry short\n";
  }
  return text;
}

std::string noFreeDelimiterText() {
  return kProgram + "the replacements hold every byte but LF, so none is free to be the delimiter\n";
}

std::string refusedText() { return kProgram + "quillix cannot make this conversion; nothing is written\n"; }

// Without a reason the colon is left out too.
std::string notWrittenText(const std::string& name, const std::string& reason) {
  return kProgram + "cannot write " + name + (reason.empty() ? "" : ": " + reason) + "\n";
}

std::string writtenText(const std::string& name, const GeneratedSettings& settings) {
  return kProgram + "wrote " + name + ": " + std::to_string(settings.entries) +
         (settings.entries == 1 ? " entry" : " entries") + ", delimiter " + shown(settings.delimiter) + "\n";
}

}  // namespace dat
