#include "substitution/kernels.h"

#include <algorithm>
#include <cstring>
#include <iterator>

#if defined(QUILLIX_HAVE_AVX2)
#include "substitution/kernels_avx2.h"
#include "substitution/kernels_avx512.h"
#endif

namespace substitution {
namespace {

constexpr std::size_t kSlotWidths[] = {2, 4, 8, 16, 24};

// One fixed-size store and one add per byte; the store's bytes past the
// entry are overwritten by the next one, or are the block's slack.
template <std::size_t kWidth>
std::size_t generalSlots(const unsigned char* in, std::size_t size, unsigned char* out, const KernelTable& table) {
  const unsigned char* const slots = table.slots.data();
  const unsigned char* const length = table.length.data();
  unsigned char* o = out;
  for (std::size_t i = 0; i < size; ++i) {
    const unsigned char b = in[i];
    std::memcpy(o, slots + b * kWidth, kWidth);
    o += length[b];
  }
  return static_cast<std::size_t>(o - out);
}

// The sets in the order of their speed, and the rank of the fastest one
// chooseKernel() may take.
constexpr const char* kKernelSets[] = {"scalar", "avx2", "avx512"};
constexpr std::size_t kFastest = std::size(kKernelSets) - 1;
std::size_t highestSet = kFastest;
std::string_view setInUse;

std::size_t setRank(std::string_view name) {
  std::size_t rank = 0;
  while (rank < kFastest && name != kKernelSets[rank]) ++rank;
  return rank;
}

// A fixed list, so that finding the kernels allocates nothing: a scalar,
// an AVX2 and an AVX-512 kernel for each of the three kinds.
struct KernelList {
  std::array<Kernel, 9> kernels{};
  std::size_t count = 0;
};

// A kernel set that would not fit is left out rather than written past the
// list; the tests find it missing.
[[maybe_unused]] void addKernels(KernelList& list, std::span<const Kernel> kernels) {
  for (const Kernel& kernel : kernels) {
    if (list.count == list.kernels.size()) return;
    list.kernels[list.count++] = kernel;
  }
}

KernelList findKernels() {
  KernelList list;
  list.kernels[0] = {"scalar", TableKind::oneToOne, oneToOneScalar, true};
  list.kernels[1] = {"scalar", TableKind::atMostOne, atMostOneScalar, true};
  list.kernels[2] = {"scalar", TableKind::general, generalScalar, false};
  list.count = 3;
#if defined(QUILLIX_HAVE_AVX2)
  if (avx2Usable()) addKernels(list, avx2Kernels());
  if (avx512Usable()) addKernels(list, avx512Kernels());
#endif
  return list;
}

}  // namespace

KernelTable makeKernelTable(const SubstitutionTable& table) {
  KernelTable kernel;
  const std::size_t longest = table.longestEntry();
  kernel.longest = longest;
  if (table.isIdentity()) {
    kernel.kind = TableKind::identity;
  } else if (longest <= 1) {
    bool everyOne = true;
    for (std::size_t b = 0; b < kByteValues; ++b) {
      if (table.lookup(static_cast<unsigned char>(b)).length != 1) everyOne = false;
    }
    kernel.kind = everyOne ? TableKind::oneToOne : TableKind::atMostOne;
  } else {
    kernel.kind = TableKind::general;
    for (const std::size_t width : kSlotWidths) {
      if (width >= longest) {
        kernel.slotWidth = width;
        break;
      }
    }
  }
  kernel.lowHalfUnchanged = true;
  kernel.keptUnchanged = true;
  for (std::size_t b = 0; b < kByteValues; ++b) {
    const Entry& entry = table.lookup(static_cast<unsigned char>(b));
    if (entry.length == 1 && entry.text[0] != b) {
      kernel.keptUnchanged = false;
      if (b < 128) kernel.lowHalfUnchanged = false;
    }
    if (kernel.kind == TableKind::general && b < 128 && entry.length != 1) kernel.lowHalfUnchanged = false;
    kernel.length[b] = static_cast<unsigned char>(entry.length);
    // A deleted byte's slot is stored too, and overwritten by the next one.
    kernel.byte[b] = entry.length > 0 ? entry.text[0] : 0;
    std::memcpy(kernel.slots.data() + b * kernel.slotWidth, entry.text.data(),
                std::min<std::size_t>(entry.length, kernel.slotWidth));
  }
  return kernel;
}

std::size_t oneToOneScalar(const unsigned char* in, std::size_t size, unsigned char* out,
                           const KernelTable& table) {
  const unsigned char* const byte = table.byte.data();
  for (std::size_t i = 0; i < size; ++i) out[i] = byte[in[i]];
  return size;
}

std::size_t atMostOneScalar(const unsigned char* in, std::size_t size, unsigned char* out,
                            const KernelTable& table) {
  const unsigned char* const byte = table.byte.data();
  const unsigned char* const length = table.length.data();
  std::size_t o = 0;
  // Every byte is stored; only a kept one moves the end on. In place, the
  // store never reaches a byte not yet read.
  for (std::size_t i = 0; i < size; ++i) {
    const unsigned char b = in[i];
    out[o] = byte[b];
    o += length[b];
  }
  return o;
}

std::size_t generalScalar(const unsigned char* in, std::size_t size, unsigned char* out,
                          const KernelTable& table) {
  switch (table.slotWidth) {
    case 2:
      return generalSlots<2>(in, size, out, table);
    case 4:
      return generalSlots<4>(in, size, out, table);
    case 8:
      return generalSlots<8>(in, size, out, table);
    case 16:
      return generalSlots<16>(in, size, out, table);
    default:
      return generalSlots<kMaxSlotWidth>(in, size, out, table);
  }
}

std::span<const Kernel> availableKernels() {
  static const KernelList list = findKernels();
  return {list.kernels.data(), list.count};
}

std::span<const char* const> availableKernelSets() {
  static const std::size_t count = [] {
    std::size_t sets = 1;
    for (const Kernel& kernel : availableKernels()) sets = std::max(sets, setRank(kernel.name) + 1);
    return sets;
  }();
  return {kKernelSets, count};
}

bool useKernelSet(std::string_view set) {
  if (set.empty()) {
    highestSet = kFastest;
    setInUse = {};
    return true;
  }
  for (const char* const name : availableKernelSets()) {
    if (set == name) {
      highestSet = setRank(name);
      setInUse = name;
      return true;
    }
  }
  return false;
}

std::string_view kernelSetInUse() { return setInUse; }

const Kernel& chooseKernel(TableKind kind) {
  const Kernel* chosen = nullptr;
  // The list holds the scalar kernels first and faster ones after them.
  for (const Kernel& kernel : availableKernels()) {
    if (kernel.kind == kind && (chosen == nullptr || setRank(kernel.name) <= highestSet)) chosen = &kernel;
  }
  return *chosen;
}

}  // namespace substitution
