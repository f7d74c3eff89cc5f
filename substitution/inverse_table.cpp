#include "substitution/inverse_table.h"

#include <algorithm>

#include "substitution/utf8_units.h"

namespace substitution {
namespace {

bool sameString(const Entry& a, const Entry& b) {
  return a.length == b.length && std::equal(a.text.begin(), a.text.begin() + a.length, b.text.begin());
}

bool isProperPrefix(const Entry& part, const Entry& whole) {
  return part.length < whole.length &&
         std::equal(part.text.begin(), part.text.begin() + part.length, whole.text.begin());
}

void addConflict(UndoCheck& check, ConflictKind kind, std::size_t first, std::size_t second) {
  if (check.listedCount < UndoCheck::kListed) {
    check.listed[check.listedCount++] = {kind, static_cast<unsigned char>(first),
                                         static_cast<unsigned char>(second)};
  }
  ++check.conflictCount;
}

}  // namespace

bool isMentioned(const SubstitutionTable& table, unsigned char byte) {
  const Entry& entry = table.lookup(byte);
  return entry.length != 1 || entry.text[0] != byte;
}

UndoCheck checkUndo(const SubstitutionTable& table) {
  UndoCheck check;
  // Each string's lowest byte: the one that stands for the string in prefix
  // conflicts.
  std::bitset<kByteValues> lowest;
  check.utf8 = true;
  for (std::size_t b = 0; b < kByteValues; ++b) {
    const Entry& entry = table.lookup(static_cast<unsigned char>(b));
    if (entry.length == 0) {
      check.deleted.set(b);
      continue;
    }
    if (!isUtf8(entry.text.data(), entry.length)) check.utf8 = false;
    std::size_t same = 0;
    while (same < b && !(table.lookup(static_cast<unsigned char>(same)).length > 0 &&
                         sameString(table.lookup(static_cast<unsigned char>(same)), entry))) {
      ++same;
    }
    if (same < b) {
      addConflict(check, ConflictKind::sameString, same, b);
      continue;
    }
    lowest.set(b);
  }
  for (std::size_t b = 0; b < kByteValues; ++b) {
    if (!lowest.test(b)) continue;
    const Entry& entry = table.lookup(static_cast<unsigned char>(b));
    for (std::size_t shorter = 0; shorter < kByteValues; ++shorter) {
      if (lowest.test(shorter) && isProperPrefix(table.lookup(static_cast<unsigned char>(shorter)), entry)) {
        addConflict(check, ConflictKind::prefix, shorter, b);
      }
    }
  }
  return check;
}

std::optional<InverseTable> InverseTable::build(const SubstitutionTable& table) {
  const UndoCheck check = checkUndo(table);
  if (!check.undoable()) return std::nullopt;
  InverseTable inverse;
  inverse.deleted_ = check.deleted;
  inverse.utf8_ = check.utf8;
  inverse.nodes_.assign(kByteValues, kNoMatch);
  for (std::size_t b = 0; b < kByteValues; ++b) {
    const Entry& entry = table.lookup(static_cast<unsigned char>(b));
    if (entry.length == 0) continue;
    // No string is the start of another: the path to this one's last byte
    // meets no string's end, and its last byte ends no longer one.
    std::size_t node = 0;
    for (std::size_t i = 0; i + 1 < entry.length; ++i) {
      const std::size_t at = node * kByteValues + entry.text[i];
      if (inverse.nodes_[at] == kNoMatch) {
        inverse.nodes_[at] = static_cast<std::uint16_t>(inverse.nodes_.size() / kByteValues);
        inverse.nodes_.resize(inverse.nodes_.size() + kByteValues, kNoMatch);
      }
      node = inverse.nodes_[at];
    }
    inverse.nodes_[node * kByteValues + entry.text[entry.length - 1]] = static_cast<std::uint16_t>(kMatch | b);
  }
  inverse.asciiUnchanged_ = true;
  for (std::size_t b = 0; b < 128; ++b) {
    // A deleted byte that starts no string is read as itself too.
    const bool itself =
        inverse.nodes_[b] == (kMatch | b) || (inverse.nodes_[b] == kNoMatch && check.deleted.test(b));
    if (!itself) inverse.asciiUnchanged_ = false;
  }
  return inverse;
}

}  // namespace substitution
