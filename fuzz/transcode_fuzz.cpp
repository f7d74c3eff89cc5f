// A settings file read into a table and an input transcoded through it, in
// memory, by the transcoder's one entry point over the plain loop (not the
// program's run, which opens files): the output checked against the plain
// definition (each input byte replaced by its entry), with the input handed
// out in pieces of any size and, in some runs, an output that fills up or an
// input that fails part-way.
//
// The input to this target: two bytes (little-endian) give the length of the
// settings file, one byte the size of the input's pieces, one byte a fault to
// inject; then the settings file, then the input. A piece size of 255 asks
// for a long input instead: the input repeated until it fills more than two
// of the transcoder's blocks, read a whole block at a time, so that the runs
// cross the blocks' boundaries, with a fault anywhere in the first three.
// The blocks are of a few hundred bytes, planned by the host's rules, so
// that every input crosses some edges and a long one costs little.
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "fuzz/fuzz_check.h"
#include "platform/data/block_budget.h"
#include "settings/settings_reader.h"
#include "substitution/kernel_choice.h"
#include "tests/memory_io.h"
#include "tests/table_support.h"

namespace {

using fuzzing::check;
using testing_support::MemorySink;
using testing_support::MemorySource;

bool isPrefix(const std::string& part, const std::string& whole) {
  return part.size() <= whole.size() && std::equal(part.begin(), part.end(), whole.begin());
}

}  // namespace

// The kernels are chosen as the program chooses them (QUILLIX_SCALAR), or
// held to a slower set than the CPU's fastest (QUILLIX_TEST_KERNELS); the
// blocks are small: an input block of 256 bytes, fewer for entries longer
// than 3 bytes (50 for entries of 20).
extern "C" int LLVMFuzzerInitialize(int* /*argc*/, char*** /*argv*/) {
  if (!substitution::chooseTestKernelsFromEnvironment()) {
    std::fputs("QUILLIX_TEST_KERNELS names no set of kernels that this build has and this CPU runs\n", stderr);
    std::abort();
  }
  platform::useBlockSizes(256, 1024);
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const unsigned char* data, std::size_t size) {
  constexpr std::size_t kHeader = 4;
  if (size < kHeader) return 0;
  const std::size_t settingsLength = std::min(std::size_t{data[0]} | std::size_t{data[1]} << 8u, size - kHeader);
  const bool longInput = data[2] == 255;
  const std::size_t piece = data[2] == 0 || longInput ? MemorySource::kNever : data[2];
  const unsigned fault = data[3] % 3u;  // 0: none, 1: the output fills up, 2: the input fails
  const std::string settingsFile(reinterpret_cast<const char*>(data + kHeader), settingsLength);
  std::string input(reinterpret_cast<const char*>(data + kHeader + settingsLength),
                    size - kHeader - settingsLength);

  substitution::SubstitutionTable table;
  MemorySource settingsSource(settingsFile);
  if (settings::loadSettings(settingsSource, table).outcome != settings::SettingsOutcome::ok) return 0;

  std::size_t faultAt = std::size_t{data[3]} / 3 * 5;
  if (longInput && !input.empty()) {
    const std::size_t block = substitution::Transcoder(table).plan().inputBlock;
    const std::string once = input;
    while (input.size() <= 2 * block) input += once;
    faultAt = std::size_t{data[3]} * 3 * block / 255;
  }

  const std::string expected = testing_support::perByteOutput(input, table);
  MemorySource source(input, piece, fault == 2 ? faultAt : MemorySource::kNever);
  MemorySink sink(fault == 1 ? faultAt : MemorySource::kNever);
  const platform::Status status = testing_support::transcodeStream(source, sink, table);
  switch (fault) {
    case 0:
      check(status.ok(), "a run without faults succeeds");
      check(sink.bytes == expected, "the output is each input byte replaced by its entry");
      break;
    case 1:
      check(status.ok() == (expected.size() <= faultAt), "a full output fails the run, and only that");
      if (status.ok()) {
        check(sink.bytes == expected, "the output is each input byte replaced by its entry");
      } else {
        check(status.kind() == platform::ErrorKind::writeFailed, "a full output is a write failure");
        check(isPrefix(sink.bytes, expected), "what was written is the start of the output");
      }
      break;
    default:
      // The source fails once it has handed out faultAt bytes; with fewer
      // bytes than that it ends first.
      if (faultAt > input.size()) {
        check(status.ok() && sink.bytes == expected, "an input that ends before its failure is read whole");
        break;
      }
      check(!status.ok() && status.kind() == platform::ErrorKind::readFailed,
            "an input that fails fails the run as a read failure");
      check(isPrefix(sink.bytes, testing_support::perByteOutput(input.substr(0, faultAt), table)),
            "what was written is the output of the bytes read before the failure");
      break;
  }
  return 0;
}
