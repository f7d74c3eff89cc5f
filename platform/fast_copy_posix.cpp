// The copy between files on POSIX hosts. Linux copies inside the kernel with
// copy_file_range (between regular files, possibly sharing blocks) or
// sendfile (from a file that can be mapped to anything); elsewhere, and
// whenever either refuses, the bytes go through the buffer.
//
// Neither call says which end failed, and copy_file_range has been known to
// report the end of files whose size the host does not know (/proc). So
// they only ever move bytes: on any error, and at what they take for the end,
// the copy goes on from the files' positions by read and write, which then
// meet the same error on the right end, or confirm the end with one read.
#include <cerrno>
#include <cstdint>

#include "platform/fast_copy.h"

#if defined(__linux__)
#include <sys/sendfile.h>
#include <sys/types.h>
#include <unistd.h>
#endif

namespace platform {
namespace {

#if defined(__linux__)
// Each call moves at most this much, so that an interruption loses little.
constexpr std::size_t kChunk = std::size_t{1} << 30;

// Copies by `call` until it reports the end or an error, retrying only
// interrupted calls.
template <typename Call>
void copyInKernel(Call call) {
  for (;;) {
    const ssize_t moved = call();
    if (moved > 0) continue;
    if (moved < 0 && errno == EINTR) continue;
    return;
  }
}
#endif

}  // namespace

Status copyFile(File& input, File& output, unsigned char* buffer, std::size_t capacity) {
#if defined(__linux__)
  const int in = static_cast<int>(input.nativeHandle());
  const int out = static_cast<int>(output.nativeHandle());
  copyInKernel([&] { return ::copy_file_range(in, nullptr, out, nullptr, kChunk, 0); });
  copyInKernel([&] { return ::sendfile(out, in, nullptr, kChunk); });
#endif
  return copyThroughBuffer(input, output, buffer, capacity);
}

}  // namespace platform
