// What every subcommand with --undo shares: the inverse of its settings
// file's table, or the words for why there is none; the line on the bytes
// the table deletes; the --substitute byte; and the words for input that
// the inverse cannot read.
#pragma once

#include <bitset>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "dat/subcommand.h"
#include "substitution/inverse_table.h"
#include "substitution/undo_transcoder.h"

namespace dat {

// How many conflicts a refusal names before "and N more".
inline constexpr std::size_t kConflictsNamed = 4;

// The way back through one settings file's table.
struct UndoTable {
  // The inverse, where the table can be undone.
  std::optional<substitution::InverseTable> inverse;
  substitution::UndoCheck check;
  // Where it cannot: cannotUndoText's line.
  std::string refusal;

  // For a table that cannot be undone: writes `refusal` to standard error
  // and returns cannotUndo.
  ExitStatus refuse() const;
};

// The inverse of `table`, the table of the settings file `name`, for the
// subcommand `subcommand` ("filter") whose messages name it.
UndoTable undoTable(const std::string& subcommand, const std::string& name,
                    const substitution::SubstitutionTable& table);

// "NAME cannot be undone: " and the first kConflictsNamed conflicts, as
// cannotUndoText gives them, without a line end.
std::string conflictsText(const std::string& name, const substitution::SubstitutionTable& table,
                          const substitution::UndoCheck& check);

// "quillix-dat SUBCOMMAND: NAME cannot be undone: " and the first
// kConflictsNamed conflicts, separated by "; ", each as
//   0x41 and 0x42 both become "x"
//   "a" (0x61) begins "ab" (0x62)
// (the strings as quotedBytes gives them, NAME as quotedName does), then
// "; and N more" where there are more, and a line end.
std::string cannotUndoText(const std::string& subcommand, const std::string& name,
                           const substitution::SubstitutionTable& table, const substitution::UndoCheck& check);

// "0D, 1A are deleted by this table and not restored" ("0D is ..." for one
// byte), without a line end; empty where the table deletes no byte.
std::string deletedBytesText(const std::bitset<substitution::kByteValues>& deleted);
// The same as a line of SUBCOMMAND's: "quillix-dat filter: " before it and a
// line end after; empty where the table deletes no byte.
std::string deletedBytesLine(const std::string& subcommand, const std::bitset<substitution::kByteValues>& deleted);

// The value of --substitute: one byte in two hex digits of either case
// ("3F", "0a"). Nothing for any other text.
std::optional<unsigned char> substituteValue(std::string_view value);
// What --substitute needs, as the option rule says it.
inline constexpr const char* kSubstituteNeeds = "a byte in two hex digits, as 3F";
// The refusal of a --substitute whose value is not a byte: "--substitute
// takes a byte in two hex digits, as 3F, not 'x'".
std::string badSubstituteText(const std::string& value);
// The refusal of --substitute without --undo.
inline constexpr const char* kSubstituteWithoutUndo =
    "--substitute is for --undo: only the way back has input it cannot read";
// The refusal of --undo with --skip-utf8, wherever both options exist.
inline constexpr const char* kUndoSkipsNothing =
    "--undo and --skip-utf8 cannot be given together: the way back reads UTF-8, it does not skip it";

// What a command line asks of the way back: --undo, and --substitute's byte.
struct UndoRequest {
  bool undo = false;
  substitution::UndoOptions options;
  std::string problem;  // empty, or the refusal of the command line
};
// The request of `line`, where --substitute, when given, needs --undo and
// two hex digits, and --undo refuses --skip-utf8 (where the subcommand has
// it).
UndoRequest undoRequest(const SubcommandLine& line);

// Input that the inverse cannot read: "PATH: error: byte 1234 (line 7): E2
// 82 AC has no byte in this table" and a line end, PATH as quotedName gives
// it, the place counted from 1 (as cmp counts), the unit's bytes in hex.
std::string unreadableText(const std::string& path, const substitution::Unreadable& unreadable);
// The same without "PATH: error: " and the line end, where a report names
// the file itself: "byte 1234 (line 7): E2 82 AC has no byte in this table".
std::string unreadablePlaceText(const substitution::Unreadable& unreadable);

// The units written as the substitute byte: "3 characters substituted by
// 0x3F" ("1 character ...") where the table's strings are UTF-8, else "3
// bytes ..."; without a line end.
std::string substitutedText(std::uint64_t count, bool utf8, unsigned char byte);

}  // namespace dat
