#include "substitution/kernels_avx2.h"

#include <immintrin.h>

#include <array>
#include <cstdint>
#include <cstring>

#include "substitution/cpu_features.h"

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
      rows_[row] = _mm256_broadcastsi128_si256(
          _mm_loadu_si128(reinterpret_cast<const __m128i*>(table + std::ptrdiff_t{16} * row)));
    }
  }

  QUILLIX_AVX2 __m256i operator()(__m256i x) const {
    if constexpr (kMapping == Mapping::unchanged) return x;
    if constexpr (kMapping == Mapping::upperHalf) return upper(x, x);
    const __m256i low = _mm256_and_si256(x, _mm256_set1_epi8(0x0f));
    __m256i level[16];
    for (int row = 0; row < 16; ++row) level[row] = _mm256_shuffle_epi8(rows_[row], low);
    int count = 16;
    for (int bit = 4; bit < 8; ++bit) {
      // Left shifts of the 16-bit lanes by at most 3 keep each byte's bit in
      // its own byte.
      const __m256i select = _mm256_slli_epi16(x, 7 - bit);
      for (int i = 0; i < count / 2; ++i)
        level[i] = _mm256_blendv_epi8(level[std::ptrdiff_t{2} * i], level[std::ptrdiff_t{2} * i + 1], select);
      count /= 2;
    }
    return level[0];
  }

  // For a table whose bytes 0 to 127 all give `low`: only the upper 8 rows,
  // and bit 7 chooses between them and `low`.
  QUILLIX_AVX2 __m256i upper(__m256i x, __m256i low) const {
    const __m256i nibble = _mm256_and_si256(x, _mm256_set1_epi8(0x0f));
    __m256i level[8];
    for (int row = 8; row < 16; ++row) level[row - 8] = _mm256_shuffle_epi8(rows_[row], nibble);
    int count = 8;
    for (int bit = 4; bit < 7; ++bit) {
      const __m256i select = _mm256_slli_epi16(x, 7 - bit);
      for (int i = 0; i < count / 2; ++i)
        level[i] = _mm256_blendv_epi8(level[std::ptrdiff_t{2} * i], level[std::ptrdiff_t{2} * i + 1], select);
      count /= 2;
    }
    return _mm256_blendv_epi8(low, level[0], x);
  }

 private:
  __m256i rows_[16]{};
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

// For entries of up to 4 bytes, four at a time: for each four lengths
// (l0 + 5 l1 + 25 l2 + 125 l3), the shuffle that moves the entries' bytes
// out of their 4-byte slots to the front, in order, and their total length.
constexpr std::size_t kLengthSets = 625;

struct Packing {
  std::array<std::array<unsigned char, 16>, kLengthSets> shuffle;
  std::array<unsigned char, kLengthSets> total;
};

constexpr Packing makePacking() {
  Packing packing{};
  for (std::size_t set = 0; set < kLengthSets; ++set) {
    std::size_t to = 0;
    std::size_t rest = set;
    for (std::size_t slot = 0; slot < 4; ++slot, rest /= 5) {
      for (std::size_t k = 0; k < rest % 5; ++k)
        packing.shuffle[set][to++] = static_cast<unsigned char>(4 * slot + k);
    }
    packing.total[set] = static_cast<unsigned char>(to);
    for (; to < 16; ++to) packing.shuffle[set][to] = 0x80;
  }
  return packing;
}

alignas(64) constexpr Packing kPacking = makePacking();

// For 8 entries in 2-byte slots, each of one byte (a byte below 128) or two
// (one of 128 to 255), by the mask of those of two: the shuffle that moves
// their bytes to the front, in order. Their total length is 8 plus the
// mask's bits.
constexpr std::array<std::array<unsigned char, 16>, 256> makePairPacking() {
  std::array<std::array<unsigned char, 16>, 256> shuffles{};
  for (std::size_t mask = 0; mask < 256; ++mask) {
    std::size_t to = 0;
    for (std::size_t slot = 0; slot < 8; ++slot) {
      shuffles[mask][to++] = static_cast<unsigned char>(2 * slot);
      if ((mask >> slot) & 1u) shuffles[mask][to++] = static_cast<unsigned char>(2 * slot + 1);
    }
    for (; to < 16; ++to) shuffles[mask][to] = 0x80;
  }
  return shuffles;
}

alignas(64) constexpr std::array<std::array<unsigned char, 16>, 256> kPairPacking = makePairPacking();

const Kernel kKernels[] = {
    {"avx2", TableKind::oneToOne, oneToOneAvx2, true},
    {"avx2", TableKind::atMostOne, atMostOneAvx2, true},
    {"avx2", TableKind::general, generalAvx2, false},
};

}  // namespace

bool avx2Usable() { return cpuRunsAvx2(); }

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
  const __m256i keptHigh =
      _mm256_broadcastsi128_si256(_mm_load_si128(reinterpret_cast<const __m128i*>(keptBits + 16)));
  const __m256i bitOf = _mm256_setr_epi8(1, 2, 4, 8, 16, 32, 64, -128, 1, 2, 4, 8, 16, 32, 64, -128,  //
                                         1, 2, 4, 8, 16, 32, 64, -128, 1, 2, 4, 8, 16, 32, 64, -128);
  std::size_t o = 0;
  std::size_t i = 0;
  for (; i + 32 <= size; i += 32) {
    const __m256i x = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(in + i));
    const __m256i mapped = lookup(x);
    const __m256i group = _mm256_and_si256(_mm256_srli_epi16(x, 3), _mm256_set1_epi8(0x0f));
    const __m256i bits =
        _mm256_blendv_epi8(_mm256_shuffle_epi8(keptLow, group), _mm256_shuffle_epi8(keptHigh, group), x);
    const __m256i bit = _mm256_shuffle_epi8(bitOf, _mm256_and_si256(x, _mm256_set1_epi8(7)));
    const __m256i kept = _mm256_cmpeq_epi8(_mm256_and_si256(bits, bit), bit);
    const auto mask = static_cast<std::uint32_t>(_mm256_movemask_epi8(kept));
    // Every store is of 8 bytes and ends no later than the 32 just read, so
    // working in place never overwrites a byte not yet read.
    const __m128i halves[2] = {_mm256_castsi256_si128(mapped), _mm256_extracti128_si256(mapped, 1)};
    for (int part = 0; part < 4; ++part) {
      const unsigned keep = (mask >> (8 * part)) & 0xffu;
      const std::uint64_t shuffle = kCompaction[keep] + ((part & 1) != 0 ? 0x0808080808080808u : 0u);
      const __m128i packed =
          _mm_shuffle_epi8(halves[part >> 1], _mm_cvtsi64_si128(static_cast<long long>(shuffle)));
      _mm_storel_epi64(reinterpret_cast<__m128i*>(out + o), packed);
      o += static_cast<std::size_t>(_mm_popcnt_u32(keep));
    }
  }
  return o + atMostOneScalar(in + i, size - i, out + o, table);
}

// What a step of the general kernel works out from 32 input bytes before
// it writes them: the way it takes, and what that way needs.
struct Chunk {
  enum class Way {
    plain,  // no byte above 127: the chunk is its own output, held in slots[0]
    pairs,  // each byte above 127 has an entry of 2 bytes: 2-byte slots in slots[0] and slots[1]
    slots,  // 4-byte slots, groups 0-3 in the low lanes, 4-7 in the high ones
  };
  // cppcheck-suppress unusedStructMember ; read by pack(), which cppcheck does not follow
  Way way;
  // pairs: bit j is set where byte j is above 127.
  // cppcheck-suppress unusedStructMember ; read by pack(), which cppcheck does not follow
  std::uint32_t high;
  __m256i slots[4];
  alignas(32) std::uint32_t set[8];  // slots: the length set of each group of four
};

template <int kBytes>
class GeneralSteps {
 public:
  QUILLIX_AVX2 GeneralSteps(const unsigned char (*slotByte)[kByteValues], const unsigned char* length)
      : byte0_(slotByte[0]), byte1_(slotByte[1]), byte2_(slotByte[2]), byte3_(slotByte[3]) {
    // The bytes 128 to 255 of 2-byte entries as 128 bits, looked up by bits
    // 3 to 6 of a byte, and the bit within by bits 0 to 2.
    alignas(16) unsigned char pairBits[16] = {};
    for (unsigned b = 128; b < kByteValues; ++b) {
      if (length[b] == 2)
        pairBits[(b >> 3) & 15u] = static_cast<unsigned char>(pairBits[(b >> 3) & 15u] | (1u << (b & 7)));
    }
    pairBits_ = _mm256_broadcastsi128_si256(_mm_load_si128(reinterpret_cast<const __m128i*>(pairBits)));
  }

  QUILLIX_AVX2 void prepare(const unsigned char* in, Chunk& chunk) const {
    const __m256i zero = _mm256_setzero_si256();
    const __m256i x = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(in));
    // Text mostly comes in stretches of chunks of one way (in a Russian text
    // in CP866, a third plain, the rest pairs), so the branches are mostly
    // foreseen.
    const auto high = static_cast<std::uint32_t>(_mm256_movemask_epi8(x));
    if (high == 0) {
      chunk.way = Chunk::Way::plain;
      chunk.slots[0] = x;
      return;
    }
    const __m256i b0 = byte0_.upper(x, x);
    const __m256i b1 = byte1_.upper(x, zero);
    const __m256i bitOf = _mm256_setr_epi8(1, 2, 4, 8, 16, 32, 64, -128, 1, 2, 4, 8, 16, 32, 64, -128,  //
                                           1, 2, 4, 8, 16, 32, 64, -128, 1, 2, 4, 8, 16, 32, 64, -128);
    const __m256i bit = _mm256_shuffle_epi8(bitOf, _mm256_and_si256(x, _mm256_set1_epi8(7)));
    const __m256i bits =
        _mm256_shuffle_epi8(pairBits_, _mm256_and_si256(_mm256_srli_epi16(x, 3), _mm256_set1_epi8(0x0f)));
    const auto pair =
        static_cast<std::uint32_t>(_mm256_movemask_epi8(_mm256_cmpeq_epi8(_mm256_and_si256(bits, bit), bit)));
    if ((high & ~pair) == 0) {
      chunk.way = Chunk::Way::pairs;
      chunk.high = high;
      chunk.slots[0] = _mm256_unpacklo_epi8(b0, b1);
      chunk.slots[1] = _mm256_unpackhi_epi8(b0, b1);
      return;
    }
    chunk.way = Chunk::Way::slots;
    const __m256i b2 = kBytes >= 3 ? byte2_.upper(x, zero) : zero;
    const __m256i b3 = kBytes >= 4 ? byte3_.upper(x, zero) : zero;
    // kBytes minus the zero bytes (each compare gives -1); bytes 0 to 127,
    // the zero byte among them, are one byte long.
    __m256i count = _mm256_add_epi8(_mm256_set1_epi8(static_cast<char>(kBytes)),
                                    _mm256_add_epi8(_mm256_cmpeq_epi8(b0, zero), _mm256_cmpeq_epi8(b1, zero)));
    if constexpr (kBytes >= 3) count = _mm256_add_epi8(count, _mm256_cmpeq_epi8(b2, zero));
    if constexpr (kBytes >= 4) count = _mm256_add_epi8(count, _mm256_cmpeq_epi8(b3, zero));
    const __m256i lengths = _mm256_blendv_epi8(_mm256_set1_epi8(1), count, x);
    const __m256i sets =
        _mm256_madd_epi16(_mm256_maddubs_epi16(lengths, _mm256_set1_epi16(0x0501)), _mm256_set1_epi32(0x00190001));
    _mm256_store_si256(reinterpret_cast<__m256i*>(chunk.set), sets);
    const __m256i low01 = _mm256_unpacklo_epi8(b0, b1);
    const __m256i high01 = _mm256_unpackhi_epi8(b0, b1);
    const __m256i low23 = _mm256_unpacklo_epi8(b2, b3);
    const __m256i high23 = _mm256_unpackhi_epi8(b2, b3);
    chunk.slots[0] = _mm256_unpacklo_epi16(low01, low23);
    chunk.slots[1] = _mm256_unpackhi_epi16(low01, low23);
    chunk.slots[2] = _mm256_unpacklo_epi16(high01, high23);
    chunk.slots[3] = _mm256_unpackhi_epi16(high01, high23);
  }

  // Writes the chunk's entries at `out`; returns their length.
  QUILLIX_AVX2 static std::size_t pack(const Chunk& chunk, unsigned char* out) {
    if (chunk.way == Chunk::Way::plain) {
      _mm256_storeu_si256(reinterpret_cast<__m256i*>(out), chunk.slots[0]);
      return 32;
    }
    std::size_t o = 0;
    if (chunk.way == Chunk::Way::pairs) {
      // Bytes 0-7 of the chunk in the low lane of slots[0], 8-15 in that of
      // slots[1], 16-23 and 24-31 in their high lanes.
      for (int group = 0; group < 4; ++group) {
        const __m256i pairs = chunk.slots[group & 1];
        const __m128i eight = group < 2 ? _mm256_castsi256_si128(pairs) : _mm256_extracti128_si256(pairs, 1);
        const unsigned mask = (chunk.high >> (8 * group)) & 0xffu;
        const __m128i shuffle = _mm_load_si128(reinterpret_cast<const __m128i*>(kPairPacking[mask].data()));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(out + o), _mm_shuffle_epi8(eight, shuffle));
        o += 8 + static_cast<std::size_t>(_mm_popcnt_u32(mask));
      }
      return o;
    }
    for (int group = 0; group < 8; ++group) {
      const __m128i four = group < 4 ? _mm256_castsi256_si128(chunk.slots[group])
                                     : _mm256_extracti128_si256(chunk.slots[group - 4], 1);
      const std::uint32_t lengthSet = chunk.set[group];
      const __m128i shuffle = _mm_load_si128(reinterpret_cast<const __m128i*>(kPacking.shuffle[lengthSet].data()));
      _mm_storeu_si128(reinterpret_cast<__m128i*>(out + o), _mm_shuffle_epi8(four, shuffle));
      o += kPacking.total[lengthSet];
    }
    return o;
  }

 private:
  Lookup256<Mapping::upperHalf> byte0_;
  Lookup256<Mapping::upperHalf> byte1_;
  Lookup256<Mapping::upperHalf> byte2_;
  Lookup256<Mapping::upperHalf> byte3_;
  __m256i pairBits_;
};

// Entries of up to 4 bytes, for tables that leave bytes 0 to 127 as they
// are (CP866 to UTF-8, say), 32 input bytes at a time and with no load per
// byte, one of three ways:
// - 32 bytes that are all below 128 are copied as they are;
// - where each byte above 127 has an entry of 2 bytes (Cyrillic letters in
//   CP866 to UTF-8), bytes 0 and 1 of the entries by a lookup of the upper
//   half, brought together in 2-byte slots by unpacking, and every eight
//   slots packed by one shuffle, chosen by which of their bytes are above
//   127, and written by one 16-byte store;
// - else each byte of the slots by a lookup of the upper half, the lengths
//   by counting the slot bytes that are not zero (an entry ends before its
//   first zero byte), the bytes of each slot brought together by unpacking,
//   then every four slots packed by one shuffle and written by one 16-byte
//   store.
// `kBytes` is the longest entry: 2, 3 or 4. Each step prepares the next 32
// bytes before it writes the last, so that the two overlap.
template <int kBytes>
QUILLIX_AVX2 std::size_t generalLoop(const unsigned char* in, std::size_t size, unsigned char* out,
                                     const KernelTable& table) {
  alignas(16) unsigned char slotByte[4][kByteValues] = {};
  for (std::size_t b = 0; b < kByteValues; ++b) {
    for (std::size_t k = 0; k < table.longest; ++k) slotByte[k][b] = table.slots[b * table.slotWidth + k];
  }
  const GeneralSteps<kBytes> steps(slotByte, table.length.data());
  std::size_t o = 0;
  std::size_t i = 0;
  if (size >= 32) {
    Chunk chunks[2];
    steps.prepare(in, chunks[0]);
    int current = 0;
    for (; i + 64 <= size; i += 32) {
      steps.prepare(in + i + 32, chunks[1 - current]);
      o += GeneralSteps<kBytes>::pack(chunks[current], out + o);
      current = 1 - current;
    }
    o += GeneralSteps<kBytes>::pack(chunks[current], out + o);
    i += 32;
  }
  return o + generalScalar(in + i, size - i, out + o, table);
}

}  // namespace

std::size_t generalAvx2(const unsigned char* in, std::size_t size, unsigned char* out, const KernelTable& table) {
  if (table.longest > 4 || !table.lowHalfUnchanged) return generalScalar(in, size, out, table);
  switch (table.longest) {
    case 2:
      return generalLoop<2>(in, size, out, table);
    case 3:
      return generalLoop<3>(in, size, out, table);
    default:
      return generalLoop<4>(in, size, out, table);
  }
}

std::size_t oneToOneAvx2(const unsigned char* in, std::size_t size, unsigned char* out, const KernelTable& table) {
  return table.lowHalfUnchanged ? oneToOneLoop<Mapping::upperHalf>(in, size, out, table)
                                : oneToOneLoop<Mapping::full>(in, size, out, table);
}

std::size_t atMostOneAvx2(const unsigned char* in, std::size_t size, unsigned char* out,
                          const KernelTable& table) {
  if (table.keptUnchanged) return atMostOneLoop<Mapping::unchanged>(in, size, out, table);
  return table.lowHalfUnchanged ? atMostOneLoop<Mapping::upperHalf>(in, size, out, table)
                                : atMostOneLoop<Mapping::full>(in, size, out, table);
}

}  // namespace substitution
