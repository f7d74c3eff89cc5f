#include "substitution/kernels_avx2.h"

#include <immintrin.h>

#include <array>
#include <cstdint>
#include <cstring>

// Built without AVX2 for the file as a whole, so that no inline function of a
// header shared with the rest of the program is ever compiled with it; only
// the functions marked so use the instructions.
#define QUILLIX_AVX2 __attribute__((target("avx2,popcnt")))

namespace substitution {
namespace {

// What the lookup has to do: a table that leaves bytes 0 to 127 as they
// are (as code-page tables mostly do) needs half the work.
enum class Mapping { unchanged, upperHalf, full };

// A 256-entry byte lookup, 32 bytes at a time: 16-entry lookups by the low
// nibble, one for each row of 16 entries, then a tree of blends by bits 4,
// 5, 6 and 7 (each shifted into the sign bit that the blend looks at).
template <Mapping kMapping>
class Lookup256 {
 public:
  QUILLIX_AVX2 explicit Lookup256(const unsigned char* table) {
    for (int row = 0; row < 16; ++row) {
      rows_[row] = _mm256_broadcastsi128_si256(_mm_loadu_si128(reinterpret_cast<const __m128i*>(table + 16 * row)));
    }
  }

  QUILLIX_AVX2 __m256i operator()(__m256i x) const {
    if constexpr (kMapping == Mapping::unchanged) return x;
    constexpr int kFirstRow = kMapping == Mapping::upperHalf ? 8 : 0;
    constexpr int kLastBit = kMapping == Mapping::upperHalf ? 7 : 8;
    const __m256i low = _mm256_and_si256(x, _mm256_set1_epi8(0x0f));
    __m256i level[16];
    for (int row = kFirstRow; row < 16; ++row) level[row - kFirstRow] = _mm256_shuffle_epi8(rows_[row], low);
    int count = 16 - kFirstRow;
    for (int bit = 4; bit < kLastBit; ++bit) {
      // Left shifts of the 16-bit lanes by at most 3 keep each byte's bit in
      // its own byte.
      const __m256i select = _mm256_slli_epi16(x, 7 - bit);
      for (int i = 0; i < count / 2; ++i) level[i] = _mm256_blendv_epi8(level[2 * i], level[2 * i + 1], select);
      count /= 2;
    }
    if constexpr (kMapping == Mapping::upperHalf) return _mm256_blendv_epi8(x, level[0], x);
    return level[0];
  }

 private:
  __m256i rows_[16];
};

// For each 8-bit mask of kept bytes, the shuffle that moves the kept ones of
// 8 bytes to the front, in order.
constexpr std::array<std::uint64_t, 256> makeCompaction() {
  std::array<std::uint64_t, 256> shuffles{};
  for (unsigned mask = 0; mask < 256; ++mask) {
    std::uint64_t shuffle = 0;
    unsigned to = 0;
    for (unsigned from = 0; from < 8; ++from) {
      if ((mask >> from) & 1u) shuffle |= std::uint64_t{from} << (8 * to++);
    }
    for (; to < 8; ++to) shuffle |= std::uint64_t{0x80} << (8 * to);
    shuffles[mask] = shuffle;
  }
  return shuffles;
}

constexpr std::array<std::uint64_t, 256> kCompaction = makeCompaction();

const Kernel kKernels[] = {
    {"avx2", TableKind::oneToOne, oneToOneAvx2},
    {"avx2", TableKind::atMostOne, atMostOneAvx2},
};

}  // namespace

bool avx2Usable() {
  __builtin_cpu_init();
  return __builtin_cpu_supports("avx2") && __builtin_cpu_supports("popcnt");
}

std::span<const Kernel> avx2Kernels() { return kKernels; }

namespace {

template <Mapping kMapping>
QUILLIX_AVX2 std::size_t oneToOneLoop(const unsigned char* in, std::size_t size, unsigned char* out,
                                      const KernelTable& table) {
  const Lookup256<kMapping> lookup(table.byte.data());
  std::size_t i = 0;
  for (; i + 32 <= size; i += 32) {
    const __m256i x = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(in + i));
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(out + i), lookup(x));
  }
  return i + oneToOneScalar(in + i, size - i, out + i, table);
}

template <Mapping kMapping>
QUILLIX_AVX2 std::size_t atMostOneLoop(const unsigned char* in, std::size_t size, unsigned char* out,
                                       const KernelTable& table) {
  const Lookup256<kMapping> lookup(table.byte.data());
  // The kept bytes as 256 bits, looked up by bits 3 to 7 of a byte, and the
  // bit within by bits 0 to 2.
  alignas(32) unsigned char keptBits[32] = {};
  for (unsigned b = 0; b < kByteValues; ++b) {
    if (table.length[b] != 0) keptBits[b >> 3] = static_cast<unsigned char>(keptBits[b >> 3] | (1u << (b & 7)));
  }
  const __m256i keptLow = _mm256_broadcastsi128_si256(_mm_load_si128(reinterpret_cast<const __m128i*>(keptBits)));
  const __m256i keptHigh = _mm256_broadcastsi128_si256(_mm_load_si128(reinterpret_cast<const __m128i*>(keptBits + 16)));
  const __m256i bitOf = _mm256_setr_epi8(1, 2, 4, 8, 16, 32, 64, -128, 1, 2, 4, 8, 16, 32, 64, -128,  //
                                         1, 2, 4, 8, 16, 32, 64, -128, 1, 2, 4, 8, 16, 32, 64, -128);
  std::size_t o = 0;
  std::size_t i = 0;
  for (; i + 32 <= size; i += 32) {
    const __m256i x = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(in + i));
    const __m256i mapped = lookup(x);
    const __m256i group = _mm256_and_si256(_mm256_srli_epi16(x, 3), _mm256_set1_epi8(0x0f));
    const __m256i bits = _mm256_blendv_epi8(_mm256_shuffle_epi8(keptLow, group), _mm256_shuffle_epi8(keptHigh, group), x);
    const __m256i bit = _mm256_shuffle_epi8(bitOf, _mm256_and_si256(x, _mm256_set1_epi8(7)));
    const __m256i kept = _mm256_cmpeq_epi8(_mm256_and_si256(bits, bit), bit);
    const auto mask = static_cast<std::uint32_t>(_mm256_movemask_epi8(kept));
    // Every store is of 8 bytes and ends no later than the 32 just read, so
    // working in place never overwrites a byte not yet read.
    const __m128i halves[2] = {_mm256_castsi256_si128(mapped), _mm256_extracti128_si256(mapped, 1)};
    for (int part = 0; part < 4; ++part) {
      const unsigned keep = (mask >> (8 * part)) & 0xffu;
      const std::uint64_t shuffle = kCompaction[keep] + ((part & 1) != 0 ? 0x0808080808080808u : 0u);
      const __m128i packed = _mm_shuffle_epi8(halves[part >> 1], _mm_cvtsi64_si128(static_cast<long long>(shuffle)));
      _mm_storel_epi64(reinterpret_cast<__m128i*>(out + o), packed);
      o += static_cast<std::size_t>(_mm_popcnt_u32(keep));
    }
  }
  return o + atMostOneScalar(in + i, size - i, out + o, table);
}

}  // namespace

std::size_t oneToOneAvx2(const unsigned char* in, std::size_t size, unsigned char* out, const KernelTable& table) {
  return table.lowHalfUnchanged ? oneToOneLoop<Mapping::upperHalf>(in, size, out, table)
                                : oneToOneLoop<Mapping::full>(in, size, out, table);
}

std::size_t atMostOneAvx2(const unsigned char* in, std::size_t size, unsigned char* out, const KernelTable& table) {
  if (table.keptUnchanged) return atMostOneLoop<Mapping::unchanged>(in, size, out, table);
  return table.lowHalfUnchanged ? atMostOneLoop<Mapping::upperHalf>(in, size, out, table)
                                : atMostOneLoop<Mapping::full>(in, size, out, table);
}

}  // namespace substitution
