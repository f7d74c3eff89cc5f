// The copy that Linux does itself, between two open files, without the bytes
// passing through the program.
#include <sys/sendfile.h>
#include <sys/types.h>
#include <unistd.h>

#include <cerrno>
#include <cstddef>

#include "platform/host/file.h"

namespace platform {
namespace {

// Each call moves at most this much, so that an interruption loses little.
constexpr std::size_t kHostCopyChunk = std::size_t{1} << 30;

// Moves bytes by `call` until it reports the end or an error, retrying only
// interrupted calls.
template <typename Call>
void repeatHostCopy(Call call) {
  for (;;) {
    const ssize_t moved = call();
    if (moved > 0) continue;
    if (moved < 0 && errno == EINTR) continue;
    return;
  }
}

}  // namespace

// copy_file_range copies between regular files (possibly sharing blocks),
// sendfile from a file that can be mapped to anything. Neither says which end
// failed, and copy_file_range has been known to report the end of files
// whose size the host does not know (/proc); so they only ever move bytes,
// and the caller's reads and writes have the last word.
void File::copyRestInHost(File& output) {
  const int in = static_cast<int>(handle_);
  const int out = static_cast<int>(output.handle_);
  repeatHostCopy([&] { return ::copy_file_range(in, nullptr, out, nullptr, kHostCopyChunk, 0); });
  repeatHostCopy([&] { return ::sendfile(out, in, nullptr, kHostCopyChunk); });
}

}  // namespace platform
