#include "dat/table_stats.h"

#include <algorithm>
#include <cstring>
#include <iterator>

namespace dat {
namespace {

constexpr unsigned char kLineFeed = '\n';
constexpr unsigned char kCarriageReturn = '\r';

bool printableOrLineByte(std::size_t b) {
  return (b >= 0x20 && b <= 0x7e) || b == '\t' || b == kLineFeed || b == kCarriageReturn;
}

// Counts each byte value of `block`, four counters a value so that runs of
// one byte do not wait on their own increments.
void countBytes(std::span<const unsigned char> block, std::array<std::uint64_t, substitution::kByteValues>& into) {
  std::array<std::array<std::uint32_t, substitution::kByteValues>, 4> counts{};
  // The 32-bit counters cannot overflow within a piece of this size.
  constexpr std::size_t kPiece = std::size_t{1} << 30;
  while (!block.empty()) {
    const std::size_t size = std::min(block.size(), kPiece);
    const unsigned char* p = block.data();
    std::size_t i = 0;
    for (; i + 4 <= size; i += 4) {
      ++counts[0][p[i]];
      ++counts[1][p[i + 1]];
      ++counts[2][p[i + 2]];
      ++counts[3][p[i + 3]];
    }
    for (; i < size; ++i) ++counts[0][p[i]];
    for (std::size_t b = 0; b < substitution::kByteValues; ++b) {
      const std::uint64_t first = counts[0][b];
      into[b] += first + counts[1][b] + counts[2][b] + counts[3][b];
      counts[0][b] = counts[1][b] = counts[2][b] = counts[3][b] = 0;
    }
    block = block.subspan(size);
  }
}

}  // namespace

StatsCounter::StatsCounter(const TableFacts& facts) : facts_(facts) {
  for (std::size_t b = 0; b < substitution::kByteValues; ++b) {
    watched_[b] = !facts.mentioned[b] && !printableOrLineByte(b);
  }
}

void StatsCounter::add(std::span<const unsigned char> block) {
  if (block.empty()) return;
  utf8_.feed(block);
  const std::array<std::uint64_t, substitution::kByteValues> counted = count_;
  countBytes(block, count_);

  const unsigned char* const start = block.data();
  const unsigned char* const end = start + block.size();
  // The first place of each watched byte that this block holds for the first time.
  for (std::size_t b = 0; b < substitution::kByteValues; ++b) {
    if (!watched_[b] || counted[b] != 0 || count_[b] == 0) continue;
    const unsigned char* const at = std::find(start, end, static_cast<unsigned char>(b));
    const auto position = static_cast<std::uint64_t>(at - start);
    const auto linesBefore = static_cast<std::uint64_t>(std::count(start, at, kLineFeed));
    // The line starts after the last LF before the byte: in this block, or earlier.
    const auto before = std::make_reverse_iterator(at);
    const auto blockStart = std::make_reverse_iterator(start);
    const auto lastLineFeed = std::find(before, blockStart, kLineFeed);
    const std::uint64_t lineStart = lastLineFeed == blockStart
                                        ? lineStart_
                                        : offset_ + static_cast<std::uint64_t>(lastLineFeed.base() - start);
    first_[b] = {static_cast<unsigned char>(b), 0, offset_ + position, lines_ + linesBefore + 1,
                 offset_ + position - lineStart + 1};
  }

  // CR LF pairs, one of them perhaps split between this block and the last.
  if (lastWasCr_ && *start == kLineFeed) ++crlf_;
  for (const unsigned char* p = start; (p = static_cast<const unsigned char*>(std::memchr(
                                            p, kCarriageReturn, static_cast<std::size_t>(end - p)))) != nullptr;
       ++p) {
    if (p + 1 < end && p[1] == kLineFeed) ++crlf_;
  }
  lastWasCr_ = end[-1] == kCarriageReturn;

  const std::uint64_t lineFeeds = count_[kLineFeed] - counted[kLineFeed];
  if (lineFeeds > 0) {
    const auto last = std::find(std::make_reverse_iterator(end), std::make_reverse_iterator(start), kLineFeed);
    lineStart_ = offset_ + static_cast<std::uint64_t>(last.base() - start);
  }
  lines_ += lineFeeds;
  offset_ += block.size();
}

FileStats StatsCounter::finish() const {
  FileStats stats;
  for (std::size_t b = 0; b < substitution::kByteValues; ++b) {
    const std::uint64_t count = count_[b];
    const auto byte = static_cast<unsigned char>(b);
    stats.bytesIn += count;
    stats.bytesOut += count * facts_.table.lookup(byte).length;
    switch (entryKind(facts_.table, byte)) {
      case EntryKind::unchanged:
        stats.unchanged += count;
        break;
      case EntryKind::changed:
        stats.changed += count;
        break;
      case EntryKind::deleted:
        stats.deleted += count;
        break;
      case EntryKind::expanded:
        stats.expanded += count;
        break;
    }
    if (watched_[b] && count > 0) {
      BytePlace place = first_[b];
      place.count = count;
      stats.unmentioned.push_back(place);
    }
  }
  stats.crlf = crlf_;
  stats.lf = count_[kLineFeed] - crlf_;
  stats.cr = count_[kCarriageReturn] - crlf_;
  if (utf8_.valid() && utf8_.multiByte() > 0) {
    stats.utf8MultiByte = utf8_.multiByte();
    // Every byte from 80 on is part of a character of several bytes.
    for (std::size_t b = 0x80; b < substitution::kByteValues; ++b) {
      const auto byte = static_cast<unsigned char>(b);
      if (count_[b] > 0 && entryKind(facts_.table, byte) != EntryKind::unchanged) stats.encodesTwice = true;
    }
  }
  return stats;
}

}  // namespace dat
