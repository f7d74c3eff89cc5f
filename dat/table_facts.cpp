/*
 * Names where a table mentions a byte and sorts a byte's entry by the length and content of what
 * it writes.
 */
#include "dat/table_facts.h"

#include "dat/byte_text.h"

namespace dat {

std::string TableFacts::placeOf(unsigned char byte) const {
  if (!mentioned[byte]) return quotedName(name);
  return quotedName(name) + ":" + std::to_string(line[byte]);
}

EntryKind entryKind(const substitution::SubstitutionTable& table, unsigned char byte) {
  const substitution::Entry& entry = table.lookup(byte);
  // Length is tested first, so text[0] is read only for one-byte entries.
  if (entry.length == 0) return EntryKind::deleted;
  if (entry.length > 1) return EntryKind::expanded;
  return entry.text[0] == byte ? EntryKind::unchanged : EntryKind::changed;
}

}  // namespace dat
