// The undo of a whole file, for timing against iconv with hyperfine (see
// bench/undo.sh): undo_file SETTINGS INPUT OUTPUT reads INPUT in blocks of
// 256 KiB by plain read() calls, undoes each through the table of SETTINGS
// and writes it to OUTPUT, created anew. It stops at the first unit it
// cannot read, with status 1.
#include <fcntl.h>
#include <unistd.h>

#include <cinttypes>
#include <cstdio>
#include <vector>

#include "settings/settings_reader.h"
#include "substitution/undo_transcoder.h"
#include "tests/memory_io.h"
#include "tests/test_support.h"

namespace {

bool writeAll(int fd, const unsigned char* data, std::size_t size) {
  while (size > 0) {
    const ssize_t written = ::write(fd, data, size);
    if (written <= 0) return false;
    data += written;
    size -= static_cast<std::size_t>(written);
  }
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 4) {
    std::fprintf(stderr, "usage: undo_file SETTINGS INPUT OUTPUT\n");
    return 2;
  }
  substitution::SubstitutionTable table;
  testing_support::MemorySource settingsFile(testing_support::readFile(argv[1]));
  if (settings::loadSettings(settingsFile, table).outcome != settings::SettingsOutcome::ok) {
    std::fprintf(stderr, "undo_file: %s: not a settings file\n", argv[1]);
    return 2;
  }
  const std::optional<substitution::InverseTable> inverse = substitution::InverseTable::build(table);
  if (!inverse) {
    std::fprintf(stderr, "undo_file: %s: cannot be undone\n", argv[1]);
    return 2;
  }
  const int input = ::open(argv[2], O_RDONLY);
  const int output = ::open(argv[3], O_WRONLY | O_CREAT | O_TRUNC, 0644);
  if (input < 0 || output < 0) {
    std::perror("undo_file");
    return 2;
  }
  constexpr std::size_t kBlock = std::size_t{256} * 1024;
  std::vector<unsigned char> in(kBlock);
  std::vector<unsigned char> out(kBlock + substitution::UndoTranscoder::kFeedSlack);
  substitution::UndoTranscoder undo(*inverse);
  for (;;) {
    const ssize_t got = ::read(input, in.data(), kBlock);
    if (got < 0) {
      std::perror("undo_file");
      return 2;
    }
    const std::size_t written =
        got == 0 ? undo.finish(out.data()) : undo.feed(in.data(), static_cast<std::size_t>(got), out.data());
    if (!writeAll(output, out.data(), written)) {
      std::perror("undo_file");
      return 2;
    }
    if (got == 0 || undo.unreadable()) break;
  }
  if (const auto& unreadable = undo.unreadable()) {
    std::fprintf(stderr, "undo_file: %s: byte %" PRIu64 " (line %" PRIu64 ") has no byte in this table\n", argv[2],
                 unreadable->byte, unreadable->line);
    return 1;
  }
  return ::close(output) == 0 ? 0 : 2;
}
