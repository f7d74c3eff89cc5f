/*
 * Inverts in two passes. The first sorts each byte by entryKind, collects the problems and notes
 * which byte reaches each target; the second turns those notes into entries, and runs only when
 * there were no problems.
 */
#include "dat/table_invert.h"

#include <array>
#include <optional>

namespace dat {

Inversion invertTable(const substitution::SubstitutionTable& table) {
  Inversion inversion;
  // For each target byte, the first changed byte that becomes it.
  std::array<std::optional<unsigned char>, substitution::kByteValues> sourceOf{};
  for (std::size_t b = 0; b < substitution::kByteValues; ++b) {
    const auto byte = static_cast<unsigned char>(b);
    const substitution::Entry& entry = table.lookup(byte);
    switch (entryKind(table, byte)) {
      case EntryKind::unchanged:
        break;
      case EntryKind::deleted:
        inversion.problems.push_back({InversionProblem::Kind::deletion, byte, 0, 0});
        break;
      case EntryKind::expanded:
        inversion.problems.push_back({InversionProblem::Kind::severalBytes, byte, 0, 0});
        break;
      case EntryKind::changed: {
        const unsigned char target = entry.text[0];
        // If c becomes q and q stays q, a q in the output could have been either. The same byte
        // may also raise sameTarget below, so both are tested.
        if (entryKind(table, target) == EntryKind::unchanged) {
          inversion.problems.push_back({InversionProblem::Kind::targetUnchanged, byte, 0, target});
        }
        if (sourceOf[target]) {
          inversion.problems.push_back({InversionProblem::Kind::sameTarget, byte, *sourceOf[target], target});
        } else {
          // The first source keeps its place: with a, b and c all becoming x, the pairs reported
          // are b with a and c with a.
          sourceOf[target] = byte;
        }
        break;
      }
    }
  }
  if (!inversion.problems.empty()) return inversion;
  for (std::size_t target = 0; target < substitution::kByteValues; ++target) {
    if (!sourceOf[target]) continue;
    const unsigned char source = *sourceOf[target];
    inversion.inverse.set(static_cast<unsigned char>(target), &source, 1);
    inversion.entries.push_back(static_cast<unsigned char>(target));
  }
  return inversion;
}

}  // namespace dat
