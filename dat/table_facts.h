// What the companion program knows of one settings file once it is read: the
// table a run would use, and for each byte whether the file has an entry line
// for it and on which line (as an editor counts lines) its entry stands.
#pragma once

#include <array>
#include <cstdint>
#include <string>

#include "substitution/substitution_table.h"

namespace dat {

struct TableFacts {
  std::string name;  // the settings file's name as it is (messages quote it)
  substitution::SubstitutionTable table;
  // True for a byte that has an entry line, even one that maps it to itself.
  std::array<bool, substitution::kByteValues> mentioned{};
  // The editor's line of the entry that holds for the byte (the last one
  // given); 0 for a byte that has none.
  std::array<std::uint64_t, substitution::kByteValues> line{};

  // "NAME:LINE" for a byte with an entry line, the name alone for one
  // without: the place a report names for the byte, NAME as quotedName
  // gives it.
  std::string placeOf(unsigned char byte) const;
};

// What a table does to one byte.
enum class EntryKind { unchanged, changed, deleted, expanded };

EntryKind entryKind(const substitution::SubstitutionTable& table, unsigned char byte);

}  // namespace dat
