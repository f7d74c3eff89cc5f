// The reverse of a conversion: where a table is one-to-one over the bytes it
// changes, the table that undoes it.
#pragma once

#include <cstdint>
#include <vector>

#include "dat/table_facts.h"

namespace dat {

// Why a table has no inverse, one reason a finding.
struct InversionProblem {
  enum class Kind {
    sameTarget,       // `byte` and `other` both become `target`
    targetUnchanged,  // `byte` becomes `target`, which the table leaves as it is
    deletion,         // `byte` is deleted
    severalBytes,     // `byte` becomes several bytes
  };
  Kind kind = Kind::deletion;
  unsigned char byte = 0;
  unsigned char other = 0;   // sameTarget: the earlier byte of the pair
  unsigned char target = 0;  // sameTarget, targetUnchanged
};

struct Inversion {
  // Empty when the table can be inverted; then `inverse` undoes it.
  std::vector<InversionProblem> problems;
  substitution::SubstitutionTable inverse;
  // The bytes that have an entry in the inverse, in byte order.
  std::vector<unsigned char> entries;
};

// Inverts `table`. It can be inverted when every byte it
// changes becomes one byte, no two bytes become the same byte, and no byte
// becomes one that the table leaves as it is: the changed bytes are then
// shuffled among themselves, and the inverse shuffles them back. Problems
// come in byte order.
Inversion invertTable(const substitution::SubstitutionTable& table);

}  // namespace dat
