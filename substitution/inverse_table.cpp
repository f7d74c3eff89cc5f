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

constexpr std::size_t kLongestHashed = 4;

std::uint32_t keyOf(const Entry& entry) {
  std::uint32_t key = 0;
  for (std::size_t i = entry.length; i-- > 0;) key = key << 8U | entry.text[i];
  return key;
}

// The next number of a splitmix64 sequence: the hash's multipliers, the same
// on every run.
std::uint64_t nextMultiplier(std::uint64_t& state) {
  std::uint64_t z = (state += 0x9E3779B97F4A7C15U);
  z = (z ^ (z >> 30U)) * 0xBF58476D1CE4E5B9U;
  z = (z ^ (z >> 27U)) * 0x94D049BB133111EBU;
  return (z ^ (z >> 31U)) | 1U;
}

// A multiplier under which the keys fall in distinct slots of a table 32
// to 128 times their number (the chance of one is about 1 in 8 to 60 a
// try), and the table filled, or false.
bool findPerfectHash(const std::vector<std::uint32_t>& keys, const std::vector<unsigned char>& bytes,
                     InverseTable::Hash& hash) {
  unsigned bits = 5;
  while ((std::size_t{1} << bits) < keys.size() * 32) ++bits;
  std::uint64_t state = 0;
  for (; bits <= 16; ++bits) {
    // The try that last took each slot, so that a try clears nothing.
    std::vector<unsigned> takenBy(std::size_t{1} << bits, 0);
    hash.shift = 64 - bits;
    for (unsigned attempt = 1; attempt <= 500; ++attempt) {
      hash.multiplier = nextMultiplier(state);
      bool distinct = true;
      for (std::size_t k = 0; k < keys.size() && distinct; ++k) {
        unsigned& taken = takenBy[hash.slot(keys[k])];
        distinct = taken != attempt;
        taken = attempt;
      }
      if (!distinct) continue;
      hash.keys.assign(takenBy.size(), 0);
      hash.bytes.assign(takenBy.size(), 0);
      for (std::size_t k = 0; k < keys.size(); ++k) {
        hash.keys[hash.slot(keys[k])] = keys[k];
        hash.bytes[hash.slot(keys[k])] = bytes[k];
      }
      // Key 0 (byte 0's string alone) falls in slot 0 under any multiplier:
      // an empty slot holds a key that falls elsewhere, found by no look.
      for (std::size_t slot = 0; slot < takenBy.size(); ++slot) {
        while (takenBy[slot] != attempt && hash.slot(hash.keys[slot]) == slot) ++hash.keys[slot];
      }
      return true;
    }
  }
  return false;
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
  // The bytes whose strings start with each byte, in order: only they can
  // be the same as one another or start one another.
  std::array<std::vector<unsigned char>, kByteValues> byFirst;
  // Each string's lowest byte: the one that stands for the string in prefix
  // conflicts.
  std::bitset<kByteValues> lowest;
  check.utf8 = true;
  for (std::size_t b = 0; b < kByteValues; ++b) {
    const auto byte = static_cast<unsigned char>(b);
    const Entry& entry = table.lookup(byte);
    if (entry.length == 0) {
      check.deleted.set(b);
      continue;
    }
    if (!isUtf8(entry.text.data(), entry.length)) check.utf8 = false;
    std::vector<unsigned char>& group = byFirst[entry.text[0]];
    const auto same = std::find_if(group.begin(), group.end(),
                                   [&](unsigned char other) { return sameString(table.lookup(other), entry); });
    if (same != group.end()) {
      addConflict(check, ConflictKind::sameString, *same, b);
    } else {
      lowest.set(b);
    }
    group.push_back(byte);
  }
  for (std::size_t b = 0; b < kByteValues; ++b) {
    if (!lowest.test(b)) continue;
    const Entry& entry = table.lookup(static_cast<unsigned char>(b));
    for (const unsigned char shorter : byFirst[entry.text[0]]) {
      if (lowest.test(shorter) && isProperPrefix(table.lookup(shorter), entry)) {
        addConflict(check, ConflictKind::prefix, shorter, b);
      }
    }
  }
  return check;
}

namespace {

bool isContinuation(unsigned char byte) { return (byte & 0xC0U) == 0x80U; }

// The code point of `entry` where it is one UTF-8 character of two or three
// bytes; -1 otherwise.
long singleCharacter(const Entry& entry) {
  const unsigned char* t = entry.text.data();
  if (entry.length == 2 && t[0] >= 0xC2 && t[0] <= 0xDF && isContinuation(t[1])) {
    return static_cast<long>(((t[0] & 0x1FU) << 6U) | (t[1] & 0x3FU));
  }
  if (entry.length == 3 && t[0] >= 0xE0 && t[0] <= 0xEF && isContinuation(t[1]) && isContinuation(t[2])) {
    const long point = static_cast<long>(((t[0] & 0x0FU) << 12U) | ((t[1] & 0x3FU) << 6U) | (t[2] & 0x3FU));
    if (point >= 0x800 && (point < 0xD800 || point > 0xDFFF)) return point;
  }
  return -1;
}

// The characters of two and three bytes that strings are, by code point.
void fillDirect(const SubstitutionTable& table, std::vector<std::uint16_t>& two,
                std::vector<std::uint16_t>& three) {
  for (std::size_t b = 0; b < kByteValues; ++b) {
    const Entry& entry = table.lookup(static_cast<unsigned char>(b));
    const long point = singleCharacter(entry);
    if (point < 0) continue;
    if (two.empty()) {
      two.assign(0x800, InverseTable::kNotDirect);
      three.assign(0x10000, InverseTable::kNotDirect);
    }
    (entry.length == 2 ? two : three)[static_cast<std::size_t>(point)] = static_cast<std::uint16_t>(b);
  }
}

}  // namespace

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
  // For each high half of a first byte, the length most of its strings of
  // 1 to 4 bytes have: the hash holds those.
  std::array<std::array<std::size_t, kLongestHashed + 1>, 16> counts{};
  for (std::size_t b = 0; b < kByteValues; ++b) {
    const Entry& entry = table.lookup(static_cast<unsigned char>(b));
    if (entry.length > 0 && entry.length <= kLongestHashed) ++counts[entry.text[0] >> 4U][entry.length];
  }
  std::array<std::size_t, 16> hashedLength{};
  for (std::size_t half = 0; half < 16; ++half) {
    for (std::size_t length = 1; length <= kLongestHashed; ++length) {
      if (counts[half][length] > counts[half][hashedLength[half]]) hashedLength[half] = length;
    }
    inverse.hashedLengths_ |= std::uint64_t{hashedLength[half]} << (4 * half);
  }
  std::vector<std::uint32_t> keys;
  std::vector<unsigned char> bytes;
  for (std::size_t b = 0; b < kByteValues; ++b) {
    const Entry& entry = table.lookup(static_cast<unsigned char>(b));
    if (entry.length == 0 || entry.length != hashedLength[entry.text[0] >> 4U]) continue;
    keys.push_back(keyOf(entry));
    bytes.push_back(static_cast<unsigned char>(b));
  }
  inverse.hashed_ = findPerfectHash(keys, bytes, inverse.hash_);
  fillDirect(table, inverse.twoByteCharacters_, inverse.threeByteCharacters_);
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
