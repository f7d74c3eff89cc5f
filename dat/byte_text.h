// Bytes as quillix-dat's texts show them, and as its words give them. The
// hex digits are the settings writer's (settings::hexDigit, hexByte and
// hexBytes), so that a byte reads the same in a written file's comments and
// in every report.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "settings/settings_writer.h"
#include "substitution/substitution_table.h"

namespace dat {

using settings::hexByte;
using settings::hexBytes;
using settings::hexDigit;

// The length of the well-formed UTF-8 sequence at the start of `text`, or 0
// (for an empty text too).
std::size_t utf8Sequence(std::string_view text);

// Whether a locale of these LC_ALL, LC_CTYPE and LANG values (empty for one
// not set) takes UTF-8: the first one set decides, as the C library
// chooses, by its character set ("C.UTF-8", "de_DE.utf8@euro"); a locale
// that names none ("C", "POSIX") does not.
bool localeTakesUtf8(std::string_view all, std::string_view ctype, std::string_view lang);
// The same for this process's environment: whether standard output takes
// UTF-8 text.
bool standardOutputTakesUtf8();

// The bytes as they are, when they are well-formed UTF-8 that shows as text:
// at least one character beyond ASCII (ASCII alone is quotedBytes's own
// form) and none that is a control, a format character or a noncharacter.
// Nothing otherwise.
std::optional<std::string> printableText(const std::string& bytes);

// A name (of a file, a settings file, a list) as a message gives it: as it
// is where it is well-formed UTF-8 and holds no control character (C0, DEL,
// C1) and no line or paragraph separator; otherwise quoted as coreutils
// quote such names for the shell, with text in single quotes and the rest
// in $'...' as \a \b \t \n \v \f \r or octal bytes \NNN, a single quote
// as '\'': "nl\nx.txt" gives 'nl'$'\n''x.txt'. An empty name gives ''.
// Either way, what it gives is well-formed UTF-8 without a control byte, and
// a shell reads it back as the name.
std::string quotedName(std::string_view name);

// A byte as a value: "0x7C".
std::string hexValue(unsigned char byte);

// The byte that one or two hex digits of either case give: "0D", "a".
// Nothing for any other text, an empty one too.
std::optional<unsigned char> hexByteValue(std::string_view digits);

// The bytes in hex, each after a blank, a run of three or more bytes in a row
// as a range: " 00-1F 7F".
std::string hexByteRuns(const std::vector<unsigned char>& bytes);

// A byte as a summary names it: '|' where it is printable and no blank,
// else as hexValue gives it.
std::string briefByte(unsigned char byte);

// A byte as a message names it: 'a' (0x61), or 0x0D (CR) where it is not
// printable.
std::string shownByte(unsigned char byte);

// The bytes as a quoted text: printable ASCII as it is, the rest as C
// escapes ("\r", "\x9B").
std::string quotedBytes(const std::string& bytes);

// What an entry makes of its byte: "unchanged", "deleted", or its bytes
// quoted and in hex: "\"&lt;\" (26 6C 74 3B)"; with `asText`, followed by
// the bytes themselves where printableText takes them: "\"\xC2\xA2\" (C2 A2) ¢".
std::string describeEntry(const substitution::Entry& entry, unsigned char byte, bool asText = false);

}  // namespace dat
