#include "dat/undo_table.h"

#include <algorithm>

#include "dat/byte_text.h"
#include "platform/host/console.h"

namespace dat {
namespace {

std::string program(const std::string& subcommand) { return "quillix-dat " + subcommand + ": "; }

// The string the inverse reads as `byte`: its entry, or the byte itself
// where the table does not mention it.
std::string stringOf(const substitution::SubstitutionTable& table, unsigned char byte) {
  return std::string(table.lookup(byte).bytes());
}

std::string conflictText(const substitution::SubstitutionTable& table, const substitution::Conflict& conflict) {
  if (conflict.kind == substitution::ConflictKind::sameString) {
    return hexValue(conflict.first) + " and " + hexValue(conflict.second) + " both become " +
           quotedBytes(stringOf(table, conflict.first));
  }
  return quotedBytes(stringOf(table, conflict.first)) + " (" + hexValue(conflict.first) + ") begins " +
         quotedBytes(stringOf(table, conflict.second)) + " (" + hexValue(conflict.second) + ")";
}

}  // namespace

ExitStatus UndoTable::refuse() const {
  platform::writeStandardError(refusal);
  return ExitStatus::cannotUndo;
}

UndoTable undoTable(const std::string& subcommand, const std::string& name,
                    const substitution::SubstitutionTable& table) {
  UndoTable undo;
  undo.check = substitution::checkUndo(table);
  if (!undo.check.undoable()) {
    undo.refusal = cannotUndoText(subcommand, name, table, undo.check);
    return undo;
  }
  undo.inverse = substitution::InverseTable::build(table);
  return undo;
}

std::string cannotUndoText(const std::string& subcommand, const std::string& name,
                           const substitution::SubstitutionTable& table, const substitution::UndoCheck& check) {
  return program(subcommand) + conflictsText(name, table, check) + "\n";
}

std::string conflictsText(const std::string& name, const substitution::SubstitutionTable& table,
                          const substitution::UndoCheck& check) {
  std::string text = quotedName(name) + " cannot be undone: ";
  const std::size_t named = std::min({check.listedCount, check.conflictCount, kConflictsNamed});
  for (std::size_t i = 0; i < named; ++i) {
    if (i != 0) text += "; ";
    text += conflictText(table, check.listed[i]);
  }
  if (check.conflictCount > named) text += "; and " + std::to_string(check.conflictCount - named) + " more";
  return text;
}

std::string deletedBytesText(const std::bitset<substitution::kByteValues>& deleted) {
  std::string bytes;
  for (std::size_t byte = 0; byte < substitution::kByteValues; ++byte) {
    if (!deleted.test(byte)) continue;
    if (!bytes.empty()) bytes += ", ";
    bytes += hexByte(static_cast<unsigned char>(byte));
  }
  if (bytes.empty()) return {};
  return bytes + (deleted.count() == 1 ? " is" : " are") + " deleted by this table and not restored";
}

std::string deletedBytesLine(const std::string& subcommand,
                             const std::bitset<substitution::kByteValues>& deleted) {
  const std::string text = deletedBytesText(deleted);
  return text.empty() ? text : program(subcommand) + text + "\n";
}

std::optional<unsigned char> substituteValue(std::string_view value) {
  if (value.size() != 2) return std::nullopt;
  return hexByteValue(value);
}

std::string badSubstituteText(const std::string& value) {
  return "--substitute takes " + std::string(kSubstituteNeeds) + ", not " + quotedName(value);
}

UndoRequest undoRequest(const SubcommandLine& line) {
  UndoRequest request;
  request.undo = line.given("--undo");
  if (request.undo && line.given("--skip-utf8")) {
    request.problem = kUndoSkipsNothing;
    return request;
  }
  if (const std::optional<std::string> value = line.value("--substitute")) {
    if (!request.undo) {
      request.problem = kSubstituteWithoutUndo;
      return request;
    }
    const std::optional<unsigned char> byte = substituteValue(*value);
    if (!byte) {
      request.problem = badSubstituteText(*value);
      return request;
    }
    request.options = {true, *byte};
  }
  return request;
}

std::string unreadableText(const std::string& path, const substitution::Unreadable& unreadable) {
  return quotedName(path) + ": error: " + unreadablePlaceText(unreadable) + "\n";
}

std::string unreadablePlaceText(const substitution::Unreadable& unreadable) {
  const std::string bytes(reinterpret_cast<const char*>(unreadable.bytes.data()), unreadable.length);
  return "byte " + std::to_string(unreadable.byte) + " (line " + std::to_string(unreadable.line) +
         "): " + hexBytes(bytes) + " has no byte in this table";
}

std::string substitutedText(std::uint64_t count, bool utf8, unsigned char byte) {
  const char* unit = utf8 ? (count == 1 ? " character" : " characters") : (count == 1 ? " byte" : " bytes");
  return std::to_string(count) + unit + " substituted by " + hexValue(byte);
}

}  // namespace dat
