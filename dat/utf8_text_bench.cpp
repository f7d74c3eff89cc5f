// Micro-benchmark of the UTF-8 check that convert --skip-utf8 and stats
// run over every byte of a file, in bytes per second, on one 256 KiB
// block in the cache, beside a search for a byte the block lacks (memchr,
// the floor of any pass over it): ASCII, the common case that takes the
// fast path; Russian text, two bytes a letter between ASCII blanks; and a
// mix mostly ASCII.
#include <benchmark/benchmark.h>

#include <string>
#include <string_view>

#include "dat/utf8_text.h"

namespace {

constexpr std::size_t kBlock = std::size_t{256} * 1024;

std::string block(const std::string& unit) {
  std::string text;
  while (text.size() < kBlock) text += unit;
  return text.substr(0, kBlock - kBlock % unit.size());
}

const std::string& sample(int which) {
  static const std::string samples[] = {
      block("plain text of a program's sources, with its line ends\n"),
      block("\xD0\xBF\xD1\x80\xD0\xB8\xD0\xB2\xD0\xB5\xD1\x82 \xD0\xBC\xD0\xB8\xD1\x80\n"),
      block("a line of text with one word \xC3\xBC"
            "ber in it, as notes are\n"),
  };
  return samples[which];
}

void utf8Check(benchmark::State& state) {
  const std::string& text = sample(static_cast<int>(state.range(0)));
  const auto* bytes = reinterpret_cast<const unsigned char*>(text.data());
  for (auto _ : state) {
    dat::Utf8Check check;
    check.feed({bytes, text.size()});
    benchmark::DoNotOptimize(check.valid());
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * static_cast<std::int64_t>(text.size()));
}

void memchrFloor(benchmark::State& state) {
  const std::string& text = sample(static_cast<int>(state.range(0)));
  const std::string_view bytes(text);
  for (auto _ : state) benchmark::DoNotOptimize(bytes.find('\x1A'));
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * static_cast<std::int64_t>(text.size()));
}

BENCHMARK(utf8Check)->ArgName("ascii_russian_mixed")->DenseRange(0, 2);
BENCHMARK(memchrFloor)->ArgName("ascii_russian_mixed")->DenseRange(0, 2);

}  // namespace

BENCHMARK_MAIN();
