// The console's two streams. They are text streams: where the host ends a
// console line with CR LF, each "\n" is written as CR LF.
#pragma once

#include <cstddef>
#include <string_view>

#include "platform/host/status.h"

namespace platform {

void writeStandardOutput(std::string_view text);

// Flushes standard output first, so that on a shared console the texts
// appear in the order in which they were written.
void writeStandardError(std::string_view text);

// Writes `size` bytes to standard output as they are, with no translation of
// line ends (the stream is binary for the write, where the host translates),
// and flushes it. Fails with writeFailed, with the host's reason, when not
// every byte reached it.
Status writeStandardOutputBytes(const unsigned char* data, std::size_t size);

// Reads up to `capacity` bytes of standard input as they are, with no
// translation of line ends (binary on Windows, where the stream is text by
// default), for a program that takes "-" for a file. Returns fewer bytes
// only at the end of the input, 0 there; fails with readFailed, with the
// host's reason.
Result<std::size_t> readStandardInput(unsigned char* buffer, std::size_t capacity);

// Flushes standard output and tells whether everything written to it so far
// reached it: writeFailed, with the host's reason, when some write failed
// (a full disk, a closed pipe) and was not reported by the write itself.
// For a program whose report is its product.
[[nodiscard]] Status finishStandardOutput();

}  // namespace platform
