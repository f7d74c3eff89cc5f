#include "substitution/kernels_avx512.h"

#include <immintrin.h>

#include <cstdint>

#include "substitution/cpu_features.h"

// As with the AVX2 kernels, only the functions marked so use the
// instructions; the file as a whole is built for the baseline.
#define QUILLIX_AVX512 \
  __attribute__((target("avx512f,avx512bw,avx512vl,avx512vbmi,avx512vbmi2,avx2,bmi,bmi2,popcnt")))

namespace substitution {
namespace {

const Kernel kKernels[] = {
    {"avx512", TableKind::oneToOne, oneToOneAvx512, true},
    {"avx512", TableKind::atMostOne, atMostOneAvx512, true},
    {"avx512", TableKind::general, generalAvx512, false},
};

// A 256-entry byte lookup, 64 bytes at a time: two permutes of 128 entries
// each, and bit 7 chooses between them.
class Lookup {
 public:
  QUILLIX_AVX512 explicit Lookup(const unsigned char* table) {
    for (std::size_t quarter = 0; quarter < 4; ++quarter)
      quarters_[quarter] = _mm512_loadu_si512(table + 64 * quarter);
  }
  QUILLIX_AVX512 __m512i operator()(__m512i x) const {
    const __m512i low = _mm512_permutex2var_epi8(quarters_[0], x, quarters_[1]);
    const __m512i high = _mm512_permutex2var_epi8(quarters_[2], x, quarters_[3]);
    return _mm512_mask_blend_epi8(_mm512_movepi8_mask(x), low, high);
  }
  // The entries of bytes 128 to 255 alone, by the low 7 bits of each byte.
  QUILLIX_AVX512 __m512i upper(__m512i x) const { return _mm512_permutex2var_epi8(quarters_[2], x, quarters_[3]); }

 private:
  __m512i quarters_[4]{};
};

// The permutes that lay 16 entries out in 4-byte slots: for group g of 16
// input bytes, output byte 4j + k is byte k of entry 16g + j; and those that
// lay 32 entries out in 2-byte slots: for half h of 64 input bytes, output
// byte 2j + k is byte k of entry 32h + j.
struct SlotLayout {
  alignas(64) unsigned char firstPair[4][64];   // k = 0, 1: from bytes 0 and 1 of the entries
  alignas(64) unsigned char secondPair[4][64];  // k = 2, 3: from bytes 2 and 3
  alignas(64) unsigned char lengthOf[4][64];    // the entry's length for each slot byte
  alignas(64) unsigned char byteInSlot[64];     // k
  alignas(64) unsigned char pair[2][64];        // 2-byte slots: k = 0, 1 from bytes 0 and 1
};

constexpr SlotLayout makeSlotLayout() {
  SlotLayout layout{};
  for (int group = 0; group < 4; ++group) {
    for (int p = 0; p < 64; ++p) {
      const int entry = 16 * group + p / 4;
      const int k = p % 4;
      // A permute of two vectors takes the second for indexes 64 to 127.
      layout.firstPair[group][p] = static_cast<unsigned char>(k == 1 ? 64 + entry : entry);
      layout.secondPair[group][p] = static_cast<unsigned char>(k == 3 ? 64 + entry : entry);
      layout.lengthOf[group][p] = static_cast<unsigned char>(entry);
    }
  }
  for (int p = 0; p < 64; ++p) layout.byteInSlot[p] = static_cast<unsigned char>(p % 4);
  for (int half = 0; half < 2; ++half) {
    for (int p = 0; p < 64; ++p) {
      const int entry = 32 * half + p / 2;
      layout.pair[half][p] = static_cast<unsigned char>(p % 2 == 1 ? 64 + entry : entry);
    }
  }
  return layout;
}

constexpr SlotLayout kLayout = makeSlotLayout();

// Entries of up to 4 bytes, 64 input bytes at a time, with no load per byte.
// The lengths of the 64 entries, looked up first, choose one of three ways:
// - bytes 0 to 127 only, where the table keeps them: the 64 bytes are their
//   own output, stored as they are (a third of a Russian text in CP866);
// - entries of at most 2 bytes (the rest of such a text, box-drawing
//   characters aside): bytes 0 and 1 of each entry by a lookup, laid out in
//   2-byte slots by two permutes of 32 entries, the bytes past each entry's
//   length dropped by one compression for each 32, each written by one
//   store of 64 bytes;
// - else, bytes 0 to 3 of each entry by a lookup, then, for each 16 of
//   them, the bytes laid out in 4-byte slots by two permutes, the bytes past
//   each entry's length dropped by one compression, and the rest written by
//   one masked store.
// The second way's stores write past the entries: the next store, or the
// output's slack, takes those bytes; its masks are spread by pdep, one
// instruction on every CPU with AVX-512. Where the table keeps bytes 0 to 127
// (`kLowHalfKept`), the lookups look only at the upper half, and a lookup
// of bytes 1 to 3 gives garbage for the lower one, which the compression
// drops. `kBytes` is the longest entry: 2, 3 or 4.
template <int kBytes, bool kLowHalfKept>
QUILLIX_AVX512 std::size_t generalLoop(const unsigned char* in, std::size_t size, unsigned char* out,
                                       const KernelTable& table) {
  alignas(64) unsigned char slotByte[4][kByteValues] = {};
  for (std::size_t b = 0; b < kByteValues; ++b) {
    for (std::size_t k = 0; k < table.longest; ++k) slotByte[k][b] = table.slots[b * table.slotWidth + k];
  }
  const Lookup byte0(slotByte[0]);
  const Lookup byte1(slotByte[1]);
  const Lookup byte2(slotByte[2]);
  const Lookup byte3(slotByte[3]);
  const Lookup length(table.length.data());
  const __m512i byteInSlot = _mm512_load_si512(kLayout.byteInSlot);
  const __m512i one = _mm512_set1_epi8(1);
  const __m512i two = _mm512_set1_epi8(2);
  constexpr __mmask64 kSecondPair = 0xCCCCCCCCCCCCCCCCu;
  constexpr std::uint64_t kFirstOfPair = 0x5555555555555555u;
  std::size_t o = 0;
  std::size_t i = 0;
  for (; i + 64 <= size; i += 64) {
    const __m512i x = _mm512_loadu_si512(in + i);
    const __mmask64 high = _mm512_movepi8_mask(x);
    if (kLowHalfKept && high == 0) {
      _mm512_storeu_si512(out + o, x);
      o += 64;
      continue;
    }
    const __m512i lengths = kLowHalfKept ? _mm512_mask_blend_epi8(high, one, length.upper(x)) : length(x);
    const __m512i b0 = kLowHalfKept ? _mm512_mask_blend_epi8(high, x, byte0.upper(x)) : byte0(x);
    const __m512i b1 = kLowHalfKept ? byte1.upper(x) : byte1(x);
    if (kBytes == 2 || _mm512_cmpgt_epu8_mask(lengths, two) == 0) {
      // Bit 2j of a half's mask keeps byte 0 of its entry j, bit 2j + 1
      // byte 1.
      const __mmask64 some = _mm512_test_epi8_mask(lengths, lengths);
      const __mmask64 both = _mm512_cmpgt_epu8_mask(lengths, one);
      for (int half = 0; half < 2; ++half) {
        const unsigned shift = 32u * static_cast<unsigned>(half);
        const std::uint64_t kept =
            _pdep_u64(some >> shift, kFirstOfPair) | _pdep_u64(both >> shift, kFirstOfPair << 1);
        const __m512i slots = _mm512_permutex2var_epi8(b0, _mm512_load_si512(kLayout.pair[half]), b1);
        _mm512_storeu_si512(out + o, _mm512_maskz_compress_epi8(kept, slots));
        o += static_cast<unsigned>(_mm_popcnt_u64(kept));
      }
      continue;
    }
    const __m512i b2 = kLowHalfKept ? byte2.upper(x) : byte2(x);
    const __m512i b3 = kBytes < 4 ? _mm512_setzero_si512() : kLowHalfKept ? byte3.upper(x) : byte3(x);
    for (int group = 0; group < 4; ++group) {
      const __m512i first = _mm512_permutex2var_epi8(b0, _mm512_load_si512(kLayout.firstPair[group]), b1);
      const __m512i second = _mm512_permutex2var_epi8(b2, _mm512_load_si512(kLayout.secondPair[group]), b3);
      const __m512i slots = _mm512_mask_blend_epi8(kSecondPair, first, second);
      // Two sources where one would do: GCC 12 warns of the one-source
      // form's undefined pass-through.
      const __m512i slotLength =
          _mm512_permutex2var_epi8(lengths, _mm512_load_si512(kLayout.lengthOf[group]), lengths);
      const __mmask64 kept = _mm512_cmplt_epu8_mask(byteInSlot, slotLength);
      const auto count = static_cast<unsigned>(_mm_popcnt_u64(kept));
      _mm512_mask_storeu_epi8(out + o, _bzhi_u64(~std::uint64_t{0}, count),
                              _mm512_maskz_compress_epi8(kept, slots));
      o += count;
    }
  }
  return o + generalScalar(in + i, size - i, out + o, table);
}

// One lookup a step, 64 bytes at a time.
QUILLIX_AVX512 std::size_t oneToOneLoop(const unsigned char* in, std::size_t size, unsigned char* out,
                                        const KernelTable& table) {
  const Lookup byte(table.byte.data());
  std::size_t i = 0;
  for (; i + 64 <= size; i += 64) _mm512_storeu_si512(out + i, byte(_mm512_loadu_si512(in + i)));
  return i + oneToOneScalar(in + i, size - i, out + i, table);
}

// The kept bytes of 64, looked up (or as they are, where a table only
// deletes), moved to the front by one compression and written by one masked
// store, which writes nothing past them (a table that deletes every byte
// has an output of no room at all). The store ends no later than the 64
// bytes just read, so working in place never overwrites a byte not yet read.
template <bool kKeptUnchanged>
QUILLIX_AVX512 std::size_t atMostOneLoop(const unsigned char* in, std::size_t size, unsigned char* out,
                                         const KernelTable& table) {
  const Lookup byte(table.byte.data());
  const Lookup length(table.length.data());
  std::size_t o = 0;
  std::size_t i = 0;
  for (; i + 64 <= size; i += 64) {
    const __m512i x = _mm512_loadu_si512(in + i);
    const __m512i lengths = length(x);
    const __mmask64 kept = _mm512_test_epi8_mask(lengths, lengths);
    const __m512i mapped = kKeptUnchanged ? x : byte(x);
    const auto count = static_cast<unsigned>(_mm_popcnt_u64(kept));
    _mm512_mask_storeu_epi8(out + o, _bzhi_u64(~std::uint64_t{0}, count),
                            _mm512_maskz_compress_epi8(kept, mapped));
    o += count;
  }
  return o + atMostOneScalar(in + i, size - i, out + o, table);
}

}  // namespace

bool avx512Usable() { return cpuRunsAvx512(); }

std::span<const Kernel> avx512Kernels() { return kKernels; }

std::size_t oneToOneAvx512(const unsigned char* in, std::size_t size, unsigned char* out,
                           const KernelTable& table) {
  return oneToOneLoop(in, size, out, table);
}

std::size_t atMostOneAvx512(const unsigned char* in, std::size_t size, unsigned char* out,
                            const KernelTable& table) {
  return table.keptUnchanged ? atMostOneLoop<true>(in, size, out, table)
                             : atMostOneLoop<false>(in, size, out, table);
}

std::size_t generalAvx512(const unsigned char* in, std::size_t size, unsigned char* out,
                          const KernelTable& table) {
  if (table.lowHalfUnchanged) {
    switch (table.longest) {
      case 2:
        return generalLoop<2, true>(in, size, out, table);
      case 3:
        return generalLoop<3, true>(in, size, out, table);
      case 4:
        return generalLoop<4, true>(in, size, out, table);
      default:
        return generalScalar(in, size, out, table);
    }
  }
  switch (table.longest) {
    case 2:
      return generalLoop<2, false>(in, size, out, table);
    case 3:
      return generalLoop<3, false>(in, size, out, table);
    case 4:
      return generalLoop<4, false>(in, size, out, table);
    default:
      return generalScalar(in, size, out, table);
  }
}

}  // namespace substitution
