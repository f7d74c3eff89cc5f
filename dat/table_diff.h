// The bytes on which two tables differ.
#pragma once

#include <vector>

#include "dat/table_facts.h"

namespace dat {

struct ByteDifference {
  unsigned char byte = 0;
  substitution::Entry first;   // what the first table makes of the byte
  substitution::Entry second;  // what the second makes of it
};

// Every byte whose entries differ in the bytes they write, in byte order.
// Entries that write the same bytes are the same, whatever the files' lines.
std::vector<ByteDifference> differences(const substitution::SubstitutionTable& first,
                                        const substitution::SubstitutionTable& second);

}  // namespace dat
