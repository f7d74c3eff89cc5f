#include "substitution/undo_transcoder.h"

#include <algorithm>
#include <bit>
#include <cstring>

#if defined(__SSE2__) && defined(__x86_64__)
#include <emmintrin.h>
#endif

#include "platform/data/block_budget.h"
#include "substitution/kernels.h"
#include "substitution/utf8_units.h"

namespace substitution {
namespace {

constexpr std::uint64_t kHighBits = 0x8080808080808080U;

// The LF bytes among `size` bytes: in byte-wide counters, for at most 255
// steps before they are added up, sixteen bytes a step where every x86-64
// has SSE2, else eight (a byte of the word 1 where the input has LF).
std::uint64_t countLineEnds(const unsigned char* bytes, std::size_t size) {
  std::uint64_t count = 0;
  std::size_t i = 0;
#if defined(__SSE2__) && defined(__x86_64__)
  const __m128i lineEnd = _mm_set1_epi8('\n');
  while (i + 16 <= size) {
    __m128i counters = _mm_setzero_si128();
    for (std::size_t step = 0; step < 255 && i + 16 <= size; ++step, i += 16) {
      const __m128i block = _mm_loadu_si128(reinterpret_cast<const __m128i*>(bytes + i));
      counters = _mm_sub_epi8(counters, _mm_cmpeq_epi8(block, lineEnd));
    }
    const __m128i sums = _mm_sad_epu8(counters, _mm_setzero_si128());
    count += static_cast<std::uint64_t>(_mm_cvtsi128_si64(sums)) +
             static_cast<std::uint64_t>(_mm_cvtsi128_si64(_mm_unpackhi_epi64(sums, sums)));
  }
#endif
  constexpr std::uint64_t kLowBits = 0x7F7F7F7F7F7F7F7FU;
  constexpr std::uint64_t kLineEnds = 0x0A0A0A0A0A0A0A0AU;
  constexpr std::uint64_t kOnes = 0x0101010101010101U;
  while (i + 8 <= size) {
    std::uint64_t counters = 0;
    for (std::size_t step = 0; step < 255 && i + 8 <= size; ++step, i += 8) {
      std::uint64_t word = 0;
      std::memcpy(&word, bytes + i, 8);
      word ^= kLineEnds;
      // The high bit of each byte that is not zero, then of each that is.
      const std::uint64_t nonZero = (((word & kLowBits) + kLowBits) | word) & kHighBits;
      counters += (~nonZero & kHighBits) >> 7U;
    }
    count += (counters * kOnes) >> 56U;
  }
  for (; i < size; ++i) count += bytes[i] == '\n' ? 1 : 0;
  return count;
}

// A little-endian number of 8 bytes, loaded as the host's.
std::uint64_t littleEndian(std::uint64_t loaded) {
  if constexpr (std::endian::native == std::endian::big) return __builtin_bswap64(loaded);
  return loaded;
}

}  // namespace

UndoTranscoder::UndoTranscoder(const InverseTable& inverse, UndoOptions options)
    : inverse_(&inverse), options_(options) {}

void UndoTranscoder::reset() {
  heldSize_ = 0;
  fed_ = 0;
  lineEnds_ = 0;
  unreadable_.reset();
  substituted_ = 0;
}

std::size_t UndoTranscoder::unitLength(const unsigned char* data, std::size_t available, bool end,
                                       bool& cut) const {
  cut = false;
  if (!inverse_->utf8()) return 1;
  const Utf8Unit unit = utf8Unit(data, available);
  cut = unit.cut && !end;
  return unit.length;
}

UndoTranscoder::Progress UndoTranscoder::decode(const unsigned char* data, std::size_t size, std::size_t until,
                                                bool end, unsigned char* out) {
  const std::uint16_t* const nodes = inverse_->nodes();
  const std::bitset<kByteValues>& deleted = inverse_->deleted();
  const bool asciiFast = inverse_->asciiUnchanged();
  const bool hashed = inverse_->hashed();
  const bool direct = inverse_->direct();
  const std::uint16_t* const two = inverse_->twoByteCharacters();
  const std::uint16_t* const three = inverse_->threeByteCharacters();
  const std::uint64_t hashedLengths = inverse_->hashedLengths();
  // The length of the string the hash may hold at the low byte of `bytes`.
  const auto lengthOf = [hashedLengths](std::uint64_t bytes) {
    return static_cast<std::size_t>((hashedLengths >> ((bytes >> 2U) & 0x3CU)) & 0xFU);
  };
  const InverseTable::Hash& hash = inverse_->hash();
  const std::uint32_t* const keys = hash.keys.data();
  const unsigned char* const hashBytes = hash.bytes.data();
  constexpr std::uint32_t kMasks[] = {0, 0xFFU, 0xFFFFU, 0xFFFFFFU, 0xFFFFFFFFU};
  std::size_t i = 0;
  std::size_t o = 0;
  while (i < until) {
    // The output never runs ahead of the input, so each store of the fast
    // ways stays within the room of the bytes read.
#if defined(__SSE2__) && defined(__x86_64__)
    // Long runs of bytes 0 to 127, each read as itself, 64 at a time.
    while (asciiFast && i + 64 <= size) {
      const __m128i a = _mm_loadu_si128(reinterpret_cast<const __m128i*>(data + i));
      const __m128i b = _mm_loadu_si128(reinterpret_cast<const __m128i*>(data + i + 16));
      const __m128i c = _mm_loadu_si128(reinterpret_cast<const __m128i*>(data + i + 32));
      const __m128i d = _mm_loadu_si128(reinterpret_cast<const __m128i*>(data + i + 48));
      if (_mm_movemask_epi8(_mm_or_si128(_mm_or_si128(a, b), _mm_or_si128(c, d))) != 0) break;
      _mm_storeu_si128(reinterpret_cast<__m128i*>(out + o), a);
      _mm_storeu_si128(reinterpret_cast<__m128i*>(out + o + 16), b);
      _mm_storeu_si128(reinterpret_cast<__m128i*>(out + o + 32), c);
      _mm_storeu_si128(reinterpret_cast<__m128i*>(out + o + 48), d);
      i += 64;
      o += 64;
    }
    if (i >= until) break;
#endif
    if (asciiFast && i + 16 <= size) {
      // Runs of bytes 0 to 127, each read as itself, sixteen at a time, up
      // to the first other byte.
      std::uint64_t first = 0;
      std::uint64_t second = 0;
      std::memcpy(&first, data + i, 8);
      std::memcpy(&second, data + i + 8, 8);
      std::memcpy(out + o, data + i, 16);
      first = littleEndian(first) & kHighBits;
      second = littleEndian(second) & kHighBits;
      if ((first | second) == 0) {
        i += 16;
        o += 16;
        continue;
      }
      const std::size_t asciiBytes = first != 0 ? static_cast<std::size_t>(std::countr_zero(first)) / 8
                                                : 8 + static_cast<std::size_t>(std::countr_zero(second)) / 8;
      i += asciiBytes;
      o += asciiBytes;
      if (i >= until) break;
    }
    if (direct && data[i] >= 0xC2) {
      // Strings that are one character of two or three bytes, by its code
      // point, while the next places hold such characters. No string starts
      // with another, so a character found is the only string there.
      while (i < until) {
        const unsigned lead = data[i];
        if (lead < 0x80 && asciiFast) {
          // The bytes 0 to 127 between the characters, read as themselves.
          if (i + 8 <= size) {
            std::uint64_t eight = 0;
            std::memcpy(&eight, data + i, 8);
            std::memcpy(out + o, data + i, 8);
            eight &= kHighBits;
            const std::size_t ascii =
                eight == 0 ? 8 : static_cast<std::size_t>(std::countr_zero(littleEndian(eight))) / 8;
            i += ascii;
            o += ascii;
          } else {
            out[o++] = static_cast<unsigned char>(lead);
            ++i;
          }
          continue;
        }
        std::uint16_t byte = InverseTable::kNotDirect;
        std::size_t length = 0;
        if (lead >= 0xC2 && lead < 0xE0 && i + 1 < size && (data[i + 1] & 0xC0U) == 0x80U) {
          byte = two[((lead & 0x1FU) << 6U) | (data[i + 1] & 0x3FU)];
          length = 2;
        } else if (lead >= 0xE0 && lead < 0xF0 && i + 2 < size && (data[i + 1] & 0xC0U) == 0x80U &&
                   (data[i + 2] & 0xC0U) == 0x80U) {
          byte = three[((lead & 0x0FU) << 12U) | ((data[i + 1] & 0x3FU) << 6U) | (data[i + 2] & 0x3FU)];
          length = 3;
        }
        if (byte == InverseTable::kNotDirect) break;
        out[o++] = static_cast<unsigned char>(byte);
        i += length;
      }
      if (i >= until) break;
    }
    if (hashed && i + 8 <= size) {
      // The strings of the next places, up to three from each eight bytes
      // (none longer than four), each by the length its first byte tells
      // and one look in the hash, until eight bytes 0 to 127 come (the runs
      // above take them) or a place the trie below must read.
      const std::size_t stop = std::min({until, i + 64, size - 7});
      bool toTrie = false;
      while (i < stop) {
        std::uint64_t ahead = 0;
        std::memcpy(&ahead, data + i, 8);
        if (asciiFast && (ahead & kHighBits) == 0 && i + 16 <= size) break;
        ahead = littleEndian(ahead);
        const std::size_t first = lengthOf(ahead);
        const auto firstKey = static_cast<std::uint32_t>(ahead & kMasks[first]);
        const std::uint64_t afterFirst = ahead >> (8 * first);
        const std::size_t second = lengthOf(afterFirst);
        const auto secondKey = static_cast<std::uint32_t>(afterFirst & kMasks[second]);
        const std::uint64_t afterSecond = afterFirst >> (8 * second);
        const std::size_t third = lengthOf(afterSecond);
        const auto thirdKey = static_cast<std::uint32_t>(afterSecond & kMasks[third]);
        const std::size_t firstSlot = hash.slot(firstKey);
        if (first == 0 || keys[firstSlot] != firstKey) {
          toTrie = true;
          break;
        }
        out[o++] = hashBytes[firstSlot];
        i += first;
        const std::size_t secondSlot = hash.slot(secondKey);
        if (second == 0 || keys[secondSlot] != secondKey) continue;
        out[o++] = hashBytes[secondSlot];
        i += second;
        const std::size_t thirdSlot = hash.slot(thirdKey);
        if (third == 0 || first + second + third > 8 || keys[thirdSlot] != thirdKey) continue;
        out[o++] = hashBytes[thirdSlot];
        i += third;
      }
      if (i >= until) break;
      if (!toTrie) continue;
    }
    std::uint16_t step = nodes[data[i]];
    std::size_t length = 1;
    while (step != InverseTable::kNoMatch && step < InverseTable::kMatch) {
      if (i + length == size) {
        if (!end) return {i, o, Stop::needMore};
        step = InverseTable::kNoMatch;
        break;
      }
      step = nodes[std::size_t{step} * kByteValues + data[i + length]];
      ++length;
    }
    if (step >= InverseTable::kMatch) {
      out[o++] = static_cast<unsigned char>(step);
      i += length;
      continue;
    }
    if (deleted.test(data[i])) {
      out[o++] = data[i++];
      continue;
    }
    bool cut = false;
    const std::size_t unit = unitLength(data + i, size - i, end, cut);
    if (cut) return {i, o, Stop::needMore};
    if (!options_.substitute) return {i, o, Stop::unreadable};
    out[o++] = options_.substituteByte;
    ++substituted_;
    i += unit;
  }
  return {i, o, Stop::done};
}

void UndoTranscoder::recordUnreadable(const unsigned char* data, std::size_t available, std::uint64_t offset,
                                      std::uint64_t lines) {
  bool cut = false;
  Unreadable unit;
  unit.byte = offset + 1;
  unit.line = lines + 1;
  unit.length = unitLength(data, available, true, cut);
  std::copy(data, data + unit.length, unit.bytes.begin());
  unreadable_ = unit;
}

std::size_t UndoTranscoder::feed(const unsigned char* in, std::size_t size, unsigned char* out) {
  if (unreadable_ || size == 0) return 0;
  std::size_t written = 0;
  std::size_t start = 0;  // where the bytes in `in` not yet settled begin
  if (heldSize_ > 0) {
    // The held bytes and enough of the new ones to settle every string that
    // starts among the held.
    std::array<unsigned char, 2 * kMaxReplacement> joint{};
    const std::size_t taken = std::min(size, kMaxReplacement);
    std::copy(held_.begin(), held_.begin() + static_cast<std::ptrdiff_t>(heldSize_), joint.begin());
    std::copy(in, in + taken, joint.begin() + static_cast<std::ptrdiff_t>(heldSize_));
    const std::size_t jointSize = heldSize_ + taken;
    const Progress progress = decode(joint.data(), jointSize, heldSize_, false, out);
    written = progress.written;
    if (progress.stop == Stop::unreadable) {
      // No place at or past `until` is read: the unit starts among the held.
      recordUnreadable(joint.data() + progress.read, jointSize - progress.read, fed_ - heldSize_ + progress.read,
                       lineEnds_ - countLineEnds(held_.data() + progress.read, heldSize_ - progress.read));
      return written;
    }
    if (progress.stop == Stop::needMore) {
      // Only when every new byte is in the joint: a string or unit needs
      // fewer than kMaxReplacement bytes more than its place.
      heldSize_ = jointSize - progress.read;
      std::copy(joint.begin() + static_cast<std::ptrdiff_t>(progress.read),
                joint.begin() + static_cast<std::ptrdiff_t>(jointSize), held_.begin());
      fed_ += size;
      lineEnds_ += countLineEnds(in, size);
      return written;
    }
    start = progress.read - heldSize_;
    heldSize_ = 0;
  }
  const Progress progress = decode(in + start, size - start, size - start, false, out + written);
  written += progress.written;
  const std::size_t settled = start + progress.read;
  if (progress.stop == Stop::unreadable) {
    recordUnreadable(in + settled, size - settled, fed_ + settled, lineEnds_ + countLineEnds(in, settled));
    return written;
  }
  if (progress.stop == Stop::needMore) {
    heldSize_ = size - settled;
    std::copy(in + settled, in + size, held_.begin());
  }
  fed_ += size;
  lineEnds_ += countLineEnds(in, size);
  return written;
}

std::size_t UndoTranscoder::finish(unsigned char* out) {
  if (unreadable_ || heldSize_ == 0) return 0;
  const Progress progress = decode(held_.data(), heldSize_, heldSize_, true, out);
  if (progress.stop == Stop::unreadable) {
    recordUnreadable(held_.data() + progress.read, heldSize_ - progress.read, fed_ - heldSize_ + progress.read,
                     lineEnds_ - countLineEnds(held_.data() + progress.read, heldSize_ - progress.read));
  }
  heldSize_ = 0;
  return progress.written;
}

platform::BlockPlan UndoTranscoder::plan() {
  // Each input byte gives at most one output byte; the held bytes of the
  // block before are the slack.
  const platform::BlockBudget budget = platform::blockBudget();
  const std::size_t inputBlock = std::min(budget.inputBlock, budget.outputBlock - kOutputSlack);
  return {inputBlock, inputBlock + kOutputSlack, 1, false};
}

UndoOutcome UndoTranscoder::run(platform::BlockSource& input, platform::BlockSink& output) {
  static_assert(kOutputSlack >= kFeedSlack, "an output block holds the bytes held from the block before");
  reset();
  UndoOutcome outcome;
  outcome.status = [&]() -> platform::Status {
    for (;;) {
      const platform::Result<platform::Block> in = input.next();
      if (!in.status.ok()) return in.status;
      platform::Result<platform::Block> lent = output.lend();
      if (!lent.status.ok()) return lent.status;
      platform::Block out = lent.value;
      const bool last = in.value.size == 0;
      out.size = last ? finish(out.data) : feed(in.value.data, in.value.size, out.data);
      platform::Status put = output.put(out);
      if (!put.ok()) return put;
      if (last || unreadable_) return platform::Status::success();
    }
  }();
  if (outcome.status.ok()) {
    outcome.status = output.finish();
  } else {
    // The first failure is the one to report; the sink still settles every
    // write it has in flight.
    platform::ignoreFailure(output.finish());
  }
  outcome.unreadable = unreadable_;
  outcome.substituted = substituted_;
  return outcome;
}

}  // namespace substitution
