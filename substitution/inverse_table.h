// The way back through a substitution table: which input strings the table's
// output is read as, and whether that reading is unique.
//
// A byte is mentioned when its entry differs from the byte itself (a table
// cannot tell an entry "a becomes a" from no entry). The inverse reads each
// non-empty entry of a mentioned byte as that byte, and each unmentioned byte
// as itself; together these are the table's strings. Input is read by the
// longest string that matches at each place. A byte the table deletes, met
// where no string matches, is read as itself: the table's output never holds
// it there.
//
// The reading is unique, and undoing the table gives back every byte it did
// not delete, when no two bytes have the same string and no string is the
// start of a longer one. The empty entries of deleted bytes take no part in
// that rule. checkUndo() applies it; InverseTable::build() refuses a table
// that breaks it.
#pragma once

#include <array>
#include <bitset>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <vector>

#include "substitution/substitution_table.h"

namespace substitution {

// True when the entry of `byte` differs from the byte itself.
bool isMentioned(const SubstitutionTable& table, unsigned char byte);

enum class ConflictKind {
  sameString,  // two bytes are read from one string
  prefix,      // one byte's string is the start of another's
};

// Two bytes whose strings make the reading ambiguous. The string of each is
// table.lookup(byte): its entry, or the byte itself when it is unmentioned.
struct Conflict {
  ConflictKind kind = ConflictKind::sameString;
  // sameString: the lowest byte with that string; prefix: the byte whose
  // string is the start of the other's.
  unsigned char first = 0;
  // sameString: a later byte with the same string; prefix: the byte whose
  // string is the longer one.
  unsigned char second = 0;
};

struct UndoCheck {
  static constexpr std::size_t kListed = 16;

  bool undoable() const { return conflictCount == 0; }

  // Every conflict, counted once: first each byte that has the string of a
  // lower one (against the lowest), then each string that begins a longer
  // one, in the order of the longer one's byte. A string shared by several
  // bytes takes part in prefix conflicts by its lowest byte only.
  std::size_t conflictCount = 0;
  // The first kListed of them in that order (listedCount of them are set).
  std::array<Conflict, kListed> listed{};
  std::size_t listedCount = 0;
  // The bytes the table deletes: the undo cannot bring them back.
  std::bitset<kByteValues> deleted;
  // Every string is valid UTF-8 (an unmentioned byte as a one-byte string),
  // so that input the inverse cannot read is told in UTF-8 sequences.
  bool utf8 = false;
};

// Whether `table` can be undone, and if not, why not.
UndoCheck checkUndo(const SubstitutionTable& table);

// The inverse laid out for reading: a trie of the table's strings, and a
// hash of the short ones, built once. Its size depends on the table only
// (at most a few megabytes for 256 strings of 20 bytes, some 40 kilobytes
// for a code page to UTF-8).
class InverseTable {
 public:
  // The inverse of `table`, or nothing when checkUndo(table) finds a
  // conflict.
  static std::optional<InverseTable> build(const SubstitutionTable& table);

  // A transition: 0 where no string goes on, kMatch | byte where a string
  // ends (it is read as byte), else the next node.
  static constexpr std::uint16_t kNoMatch = 0;
  static constexpr std::uint16_t kMatch = 0x8000;

  // The transition from `node` (0 is the root, a string's first byte) by
  // `byte`.
  std::uint16_t next(std::uint16_t node, unsigned char byte) const {
    return nodes_[std::size_t{node} * kByteValues + byte];
  }
  const std::uint16_t* nodes() const { return nodes_.data(); }

  // The reader's fast way: a perfect hash of the strings of 1 to 4 bytes
  // whose length the high half of their first byte tells (as in UTF-8), each
  // taken as the little-endian number of its bytes, to the byte it is read
  // as. A place whose bytes the hash lacks goes to the trie.
  struct Hash {
    std::uint64_t multiplier = 0;
    unsigned shift = 64;
    // In a slot no string has, a key that falls in another slot.
    std::vector<std::uint32_t> keys;
    std::vector<unsigned char> bytes;

    std::size_t slot(std::uint32_t key) const { return static_cast<std::size_t>((key * multiplier) >> shift); }
  };
  // False when no hash was found; the trie then reads every place.
  bool hashed() const { return hashed_; }
  const Hash& hash() const { return hash_; }
  // Four bits for each value of a first byte's high half (bits 4 * (b >> 4)
  // up), the length of the strings the hash holds that start so; 0 where
  // it holds none.
  std::uint64_t hashedLengths() const { return hashedLengths_; }

  // The reader's fastest way for strings that are one UTF-8 character of
  // two or three bytes: the byte each such character is read as, indexed by
  // its code point (kNotDirect where no string is that character). Empty
  // when the table has no such string.
  static constexpr std::uint16_t kNotDirect = 0xFFFF;
  bool direct() const { return !twoByteCharacters_.empty(); }
  const std::uint16_t* twoByteCharacters() const { return twoByteCharacters_.data(); }      // 0x800 entries
  const std::uint16_t* threeByteCharacters() const { return threeByteCharacters_.data(); }  // 0x10000 entries

  const std::bitset<kByteValues>& deleted() const { return deleted_; }
  bool utf8() const { return utf8_; }
  // Each of the bytes 0 to 127 is read as itself, alone: it is unmentioned,
  // or deleted, and no longer string starts with it.
  bool asciiUnchanged() const { return asciiUnchanged_; }

 private:
  InverseTable() = default;

  std::vector<std::uint16_t> nodes_;  // kByteValues transitions a node
  std::bitset<kByteValues> deleted_;
  bool utf8_ = false;
  bool asciiUnchanged_ = false;
  bool hashed_ = false;
  std::uint64_t hashedLengths_ = 0;
  Hash hash_;
  std::vector<std::uint16_t> twoByteCharacters_;
  std::vector<std::uint16_t> threeByteCharacters_;
};

}  // namespace substitution
