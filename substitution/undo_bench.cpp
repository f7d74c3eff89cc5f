// Micro-benchmarks of the undo transcoder, in bytes of input (UTF-8) per
// second, on one input block of 256 KiB that stays in the core's cache, so
// that the figures are the reader's own and not the I/O's: the inverse of
// CP437 to UTF-8 on text whose letters are ASCII but for a few in a hundred,
// on random CP437 bytes (about half of the characters two or three bytes
// long) and on ASCII alone; and the inverse of a table whose strings are not
// of one length for their first byte, which the trie reads. bench/undo.sh
// times whole files against iconv.
#include <benchmark/benchmark.h>

#include <random>
#include <string>
#include <vector>

#include "settings/settings_reader.h"
#include "substitution/undo_transcoder.h"
#include "tests/memory_io.h"
#include "tests/table_support.h"
#include "tests/test_support.h"

namespace {

using substitution::InverseTable;
using substitution::SubstitutionTable;
using substitution::UndoTranscoder;

constexpr std::size_t kBlock = std::size_t{256} * 1024;

SubstitutionTable cp437() {
  SubstitutionTable table;
  testing_support::MemorySource file(testing_support::readFile(QUILLIX_SOURCE_DIR "/examples/cp437-to-utf8.dat"));
  if (settings::loadSettings(file, table).outcome != settings::SettingsOutcome::ok) std::abort();
  return table;
}

// Random CP437 bytes, a share `other` of them from 128 to 255 and the rest
// printable ASCII with an LF every 70 or so; through the table, cut to a
// block at a character's end.
std::string forwardInput(const SubstitutionTable& table, double other) {
  std::mt19937 random(1);
  std::uniform_real_distribution<double> share(0, 1);
  std::string input;
  while (input.size() < kBlock) {
    const auto byte = static_cast<unsigned char>(
        share(random) < other ? 128 + random() % 128 : (random() % 70 == 0 ? '\n' : 32 + random() % 95));
    const substitution::Entry& entry = table.lookup(byte);
    if (input.size() + entry.length > kBlock) break;
    input.append(reinterpret_cast<const char*>(entry.text.data()), entry.length);
  }
  return input;
}

void runUndo(benchmark::State& state, const InverseTable* inverse, const std::string* input) {
  std::vector<unsigned char> out(input->size() + UndoTranscoder::kFeedSlack);
  UndoTranscoder undo(*inverse);
  const auto* in = reinterpret_cast<const unsigned char*>(input->data());
  for (auto _ : state) {
    undo.reset();
    benchmark::DoNotOptimize(undo.feed(in, input->size(), out.data()));
    benchmark::DoNotOptimize(undo.finish(out.data()));
    if (undo.unreadable()) state.SkipWithError("unreadable input");
    benchmark::ClobberMemory();
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) *
                          static_cast<std::int64_t>(input->size()));
}

}  // namespace

int main(int argc, char** argv) {
  static const SubstitutionTable table = cp437();
  static const InverseTable inverse = *InverseTable::build(table);
  static const std::string text = forwardInput(table, 0.02);
  static const std::string dense = forwardInput(table, 0.5);
  static const std::string ascii = forwardInput(table, 0);
  // Bytes 128 to 255 to strings of one to four letters and a mark: their
  // first bytes tell no length, so the trie reads every one.
  static SubstitutionTable uneven;
  for (int b = 128; b < 256; ++b) {
    std::string string(1 + static_cast<std::size_t>(b % 4), static_cast<char>(0xC0 + (b / 4) % 32));
    string += static_cast<char>(b);
    testing_support::setEntry(uneven, static_cast<unsigned char>(b), string);
  }
  for (int b = 0xC0; b < 0xE0; ++b) testing_support::setEntry(uneven, static_cast<unsigned char>(b), "");
  static const InverseTable unevenInverse = *InverseTable::build(uneven);
  static const std::string unevenDense = forwardInput(uneven, 0.5);
  benchmark::RegisterBenchmark("undo_cp437/text_2_percent", runUndo, &inverse, &text);
  benchmark::RegisterBenchmark("undo_cp437/random_cp437", runUndo, &inverse, &dense);
  benchmark::RegisterBenchmark("undo_cp437/ascii", runUndo, &inverse, &ascii);
  benchmark::RegisterBenchmark("undo_uneven_lengths/random", runUndo, &unevenInverse, &unevenDense);
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
