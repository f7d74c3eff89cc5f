/*
 * Looks up each byte value in both tables, in ascending order, and keeps copies of the two entries
 * wherever they write different bytes.
 */
#include "dat/table_diff.h"

#include <algorithm>

namespace dat {

std::vector<ByteDifference> differences(const substitution::SubstitutionTable& first,
                                        const substitution::SubstitutionTable& second) {
  std::vector<ByteDifference> found;
  for (std::size_t b = 0; b < substitution::kByteValues; ++b) {
    const auto byte = static_cast<unsigned char>(b);
    const substitution::Entry& a = first.lookup(byte);
    const substitution::Entry& c = second.lookup(byte);
    // Equal lengths come first, so text past `length` never counts and two deletions are the same.
    const bool same =
        a.length == c.length && std::equal(a.text.begin(), a.text.begin() + a.length, c.text.begin());
    if (!same) found.push_back({byte, a, c});
  }
  return found;
}

}  // namespace dat
