// Micro-benchmarks of every kernel this CPU runs, in bytes of input per
// second, on one input block that stays in the core's cache, so that the
// figures are the kernels' own and not the I/O's. The AVX2 general kernel
// hands tables it has no fast way for (entries of more than 4 bytes, or
// bytes 0 to 127 changed) to the scalar one: their two rows are the same.
#include <benchmark/benchmark.h>

#include <random>
#include <string>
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
    }
  }
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
