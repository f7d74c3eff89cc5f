// The console's two streams. They are text streams: where the host ends a
// console line with CR LF, each "\n" is written as CR LF.
#pragma once

#include <cstddef>
#include <string_view>

#include "platform/status.h"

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

}  // namespace platform
