// Micro-benchmarks of every kernel this CPU runs, in bytes of input per
// second, on one input block that stays in the core's cache, so that the
// figures are the kernels' own and not the I/O's. The AVX2 general kernel
// hands tables it has no fast way for (entries of more than 4 bytes, or
// bytes 0 to 127 changed) to the scalar one: their two rows are the same.
//
// Every table runs on random bytes; CP866 to UTF-8 runs on text as well:
// the file QUILLIX_BENCH_TEXT names (bench/run.sh's text-lf.cp866, the
// Russian man pages in CP866), or else a made-up stand-in for it.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <fstream>
#include <iterator>
#include <random>
#include <string>
#include <string_view>
#include <vector>

#include "substitution/kernel_choice.h"
#include "substitution/kernels.h"
#include "tests/table_support.h"

namespace {

using substitution::KernelTable;
using substitution::SubstitutionTable;
using substitution::TableKind;

constexpr std::size_t kBlock = std::size_t{256} * 1024;

using testing_support::setEntry;

struct Job {
  std::string name;
  SubstitutionTable table;
};

// CP866 to UTF-8 as iconv gives it: Cyrillic letters to 2 bytes, the
// box-drawing characters and a few signs to 3.
SubstitutionTable cp866ToUtf8() {
  static constexpr char32_t kUpperHalf[128] = {
      0x410,  0x411,  0x412,  0x413,  0x414,  0x415,  0x416,  0x417,  0x418,  0x419,  0x41a,  0x41b,  0x41c,
      0x41d,  0x41e,  0x41f,  0x420,  0x421,  0x422,  0x423,  0x424,  0x425,  0x426,  0x427,  0x428,  0x429,
      0x42a,  0x42b,  0x42c,  0x42d,  0x42e,  0x42f,  0x430,  0x431,  0x432,  0x433,  0x434,  0x435,  0x436,
      0x437,  0x438,  0x439,  0x43a,  0x43b,  0x43c,  0x43d,  0x43e,  0x43f,  0x2591, 0x2592, 0x2593, 0x2502,
      0x2524, 0x2561, 0x2562, 0x2556, 0x2555, 0x2563, 0x2551, 0x2557, 0x255d, 0x255c, 0x255b, 0x2510, 0x2514,
      0x2534, 0x252c, 0x251c, 0x2500, 0x253c, 0x255e, 0x255f, 0x255a, 0x2554, 0x2569, 0x2566, 0x2560, 0x2550,
      0x256c, 0x2567, 0x2568, 0x2564, 0x2565, 0x2559, 0x2558, 0x2552, 0x2553, 0x256b, 0x256a, 0x2518, 0x250c,
      0x2588, 0x2584, 0x258c, 0x2590, 0x2580, 0x440,  0x441,  0x442,  0x443,  0x444,  0x445,  0x446,  0x447,
      0x448,  0x449,  0x44a,  0x44b,  0x44c,  0x44d,  0x44e,  0x44f,  0x401,  0x451,  0x404,  0x454,  0x407,
      0x457,  0x40e,  0x45e,  0xb0,   0x2219, 0xb7,   0x221a, 0x2116, 0xa4,   0x25a0, 0xa0};
  SubstitutionTable table;
  for (int b = 128; b < 256; ++b) {
    const char32_t c = kUpperHalf[b - 128];
    std::string utf8;
    if (c < 0x800) {
      utf8.push_back(static_cast<char>(0xc0 | (c >> 6)));
    } else {
      utf8.push_back(static_cast<char>(0xe0 | (c >> 12)));
      utf8.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3f)));
    }
    utf8.push_back(static_cast<char>(0x80 | (c & 0x3f)));
    setEntry(table, static_cast<unsigned char>(b), utf8);
  }
  return table;
}

std::vector<Job> jobs() {
  std::vector<Job> all;
  SubstitutionTable swap;
  for (int b = 128; b < 256; ++b)
    setEntry(swap, static_cast<unsigned char>(b), std::string(1, static_cast<char>(383 - b)));
  all.push_back({"swap_128_255", swap});
  // Every byte changes: the lookup cannot skip bytes 0 to 127.
  SubstitutionTable reverse;
  for (int b = 0; b < 256; ++b)
    setEntry(reverse, static_cast<unsigned char>(b), std::string(1, static_cast<char>(b == 0 ? 1 : 256 - b)));
  all.push_back({"every_byte_changed", reverse});
  SubstitutionTable deleteCr;
  setEntry(deleteCr, '\r', "");
  all.push_back({"delete_cr", deleteCr});
  SubstitutionTable deleteCrSwap = swap;
  setEntry(deleteCrSwap, '\r', "");
  all.push_back({"delete_cr_and_swap", deleteCrSwap});
  SubstitutionTable deleteHalf;
  for (int b = 0; b < 256; b += 2) setEntry(deleteHalf, static_cast<unsigned char>(b), "");
  all.push_back({"delete_half", deleteHalf});
  // Like CP866 to UTF-8: bytes 0 to 127 kept, letters to 2 bytes, the
  // box-drawing bytes 176 to 223 to 3.
  SubstitutionTable upperToUtf8;
  for (int b = 128; b < 256; ++b) {
    setEntry(upperToUtf8, static_cast<unsigned char>(b),
             b >= 176 && b < 224 ? std::string("\xe2\x95") + static_cast<char>(b - 48)
                                 : std::string("\xd0") + static_cast<char>(b));
  }
  all.push_back({"cp866_like_to_utf8", upperToUtf8});
  all.push_back({"cp866_to_utf8", cp866ToUtf8()});
  SubstitutionTable crLf;
  setEntry(crLf, '\n', "\r\n");
  all.push_back({"lf_to_crlf_slot2", crLf});
  for (const std::size_t length : {std::size_t{4}, std::size_t{8}, std::size_t{16}, std::size_t{20}}) {
    SubstitutionTable expand;
    for (int b = 32; b < 127; ++b)
      setEntry(expand, static_cast<unsigned char>(b), std::string(length, static_cast<char>(b)));
    all.push_back({"printable_to_" + std::to_string(length), expand});
  }
  return all;
}

// Random bytes with a CR LF every 40 or so, like text of any code page.
std::vector<unsigned char> input() {
  std::vector<unsigned char> bytes(kBlock);
  std::mt19937 random(1);
  for (unsigned char& byte : bytes) byte = static_cast<unsigned char>(random());
  for (std::size_t i = 40; i + 1 < bytes.size(); i += 40) {
    bytes[i] = '\r';
    bytes[i + 1] = '\n';
  }
  return bytes;
}

// kBlock bytes of the file QUILLIX_BENCH_TEXT names, repeated where it is
// shorter; without it, lines like a man page's in CP866: lines of Cyrillic
// words, some Latin ones among them, and lines of markup alone, in the
// shares of the Russian man pages (two fifths of the bytes above 127, 3 in
// 10 of the 64-byte steps without one).
std::vector<unsigned char> text(std::string& source) {
  std::vector<unsigned char> bytes;
  if (const char* const name = std::getenv("QUILLIX_BENCH_TEXT"); name != nullptr && *name != '\0') {
    std::ifstream file(name, std::ios::binary);
    bytes.assign(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>());
    source = "man_pages";
  }
  if (bytes.empty()) {
    source = "made_up_text";
    std::mt19937 random(3);
    const auto pick = [&random](unsigned count) { return static_cast<unsigned>(random() % count); };
    while (bytes.size() < kBlock) {
      if (pick(10) < 4) {
        static constexpr std::string_view kMarkup = "abcdefghijklmnopqrstuvwxyz\\-. ";
        for (unsigned length = 45 + pick(91); length > 0; --length)
          bytes.push_back(static_cast<unsigned char>(kMarkup[pick(static_cast<unsigned>(kMarkup.size()))]));
      } else {
        for (unsigned column = 0; column < 60;) {
          const unsigned length = 2 + pick(9);
          const bool latin = pick(10) < 1;
          for (unsigned k = 0; k < length; ++k) {
            const unsigned letter = pick(32);
            bytes.push_back(static_cast<unsigned char>(latin         ? 'a' + letter % 26
                                                       : letter < 16 ? 0xa0 + letter
                                                                     : 0xe0 + letter - 16));
          }
          bytes.push_back(pick(8) == 0 ? ',' : ' ');
          column += length + 1;
        }
      }
      bytes.push_back('\n');
    }
  }
  const std::size_t size = bytes.size();
  bytes.resize(kBlock);
  for (std::size_t i = size; i < kBlock; ++i) bytes[i] = bytes[i - size];
  return bytes;
}

void runKernel(benchmark::State& state, substitution::KernelFunction kernel, const KernelTable* table,
               const std::vector<unsigned char>* in) {
  std::vector<unsigned char> out(in->size() * table->longest + substitution::kOutputSlack);
  for (auto _ : state) {
    benchmark::DoNotOptimize(kernel(in->data(), in->size(), out.data(), *table));
    benchmark::ClobberMemory();
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * static_cast<std::int64_t>(in->size()));
}

}  // namespace

int main(int argc, char** argv) {
  // With QUILLIX_SCALAR set, only the scalar kernels are measured.
  const bool scalarOnly = substitution::chooseKernelsFromEnvironment();
  static const std::vector<unsigned char> bytes = input();
  static std::string textSource;
  static const std::vector<unsigned char> textBytes = text(textSource);
  static std::vector<KernelTable> tables;
  const std::vector<Job> all = jobs();
  tables.reserve(all.size());
  for (const Job& job : all) tables.push_back(substitution::makeKernelTable(job.table));
  for (std::size_t j = 0; j < all.size(); ++j) {
    for (const substitution::Kernel& kernel : substitution::availableKernels()) {
      if (kernel.kind != tables[j].kind) continue;
      if (scalarOnly && &kernel != &substitution::chooseKernel(kernel.kind)) continue;
      benchmark::RegisterBenchmark((all[j].name + "/" + kernel.name).c_str(), runKernel, kernel.run, &tables[j],
                                   &bytes);
      if (all[j].name == "cp866_to_utf8") {
        benchmark::RegisterBenchmark((all[j].name + "_" + textSource + "/" + kernel.name).c_str(), runKernel,
                                     kernel.run, &tables[j], &textBytes);
      }
    }
  }
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
