// The transcoder's inner loops. A table is sorted once into one of four
// kinds, and each kind has a kernel that does only what that kind needs:
// nothing (identity), a 256-byte lookup (one to one), the lookup with a
// branch-free compaction (some bytes deleted), or fixed-size padded slots
// (entries of any length). Each kind has a portable scalar kernel, the
// reference; a vectorized one is added where it pays and the CPU has it.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string_view>

#include "substitution/substitution_table.h"

namespace substitution {

enum class TableKind {
  identity,   // every entry is its own byte
  oneToOne,   // every entry is one byte
  atMostOne,  // every entry is one byte or none
  general,    // entries of 0 to 20 bytes, some of more than one
};

// The widest slot a general table needs: the longest entry, 20, rounded up
// to a whole store.
constexpr std::size_t kMaxSlotWidth = 24;

// A table laid out for its kernel. Built once after the table is loaded.
struct KernelTable {
  TableKind kind = TableKind::identity;
  // general: the bytes each slot holds and each store writes: 2, 4, 8, 16 or
  // 24, the least of them that holds the longest entry.
  std::size_t slotWidth = 1;
  std::size_t longest = 1;
  // Bytes 0 to 127 that are kept stay as they are; for general tables, each
  // of them is also kept (its entry is itself).
  bool lowHalfUnchanged = false;
  // atMostOne: every byte that is kept stays as it is (only deletions).
  bool keptUnchanged = false;
  // oneToOne, atMostOne: the byte each byte becomes.
  alignas(64) std::array<unsigned char, kByteValues> byte{};
  // atMostOne and general: each entry's length (0 or 1 for atMostOne).
  alignas(64) std::array<unsigned char, kByteValues> length{};
  // general: entry b in slotWidth bytes from b * slotWidth, zero padded.
  alignas(64) std::array<unsigned char, kByteValues * kMaxSlotWidth> slots{};
};

KernelTable makeKernelTable(const SubstitutionTable& table);

// The room a kernel may write past its output's end: its widest store.
constexpr std::size_t kOutputSlack = kMaxSlotWidth;

// Writes the entries of the `size` bytes at `in` to `out` and returns the
// number of bytes written.
// Requires: `out` has room for size * longest + kOutputSlack bytes (the last
// stores may write past the last entry; those bytes are garbage), or, for a
// kernel that works in place, `out` == `in`; it then writes nothing past
// `size` bytes.
using KernelFunction = std::size_t (*)(const unsigned char* in, std::size_t size, unsigned char* out,
                                       const KernelTable& table);

struct Kernel {
  const char* name;  // "scalar", "avx2", "avx512"
  TableKind kind;
  KernelFunction run;
  // True when `out` may be `in`: no entry is longer than one byte, and no
  // store reaches a byte not yet read.
  bool inPlace;
};

// Every kernel this build has that this CPU can run, the scalar ones
// included, for the tests and the benchmarks to call directly. Identity has
// none: it is a copy.
std::span<const Kernel> availableKernels();

// The sets of kernels this build has that this CPU runs, slowest first:
// "scalar", then "avx2" and "avx512" where the CPU has them (the names of
// their kernels).
std::span<const char* const> availableKernelSets();

// Has chooseKernel() give, for each kind, the fastest kernel of the set
// named or of a slower one; "" gives the fastest available (the default).
// Returns false, and changes nothing, when `set` is none of
// availableKernelSets(). Called before a table is transcoded, by whoever
// starts the program or its tests.
bool useKernelSet(std::string_view set);

// The name given to the last useKernelSet() that succeeded ("" at first).
std::string_view kernelSetInUse();

// The kernel a run uses for `kind` (not identity): the fastest available
// within the set in use. Every kernel gives the same output.
const Kernel& chooseKernel(TableKind kind);

// The scalar kernels, the reference for every other.
std::size_t oneToOneScalar(const unsigned char* in, std::size_t size, unsigned char* out,
                           const KernelTable& table);
std::size_t atMostOneScalar(const unsigned char* in, std::size_t size, unsigned char* out,
                            const KernelTable& table);
std::size_t generalScalar(const unsigned char* in, std::size_t size, unsigned char* out, const KernelTable& table);

}  // namespace substitution
