// Copying the rest of one stream to another unchanged: the whole job of a
// run whose table changes nothing. Between two open files the host may do it
// inside its kernel, without the bytes passing through the program; every
// other pair of ends goes through a buffer.
#pragma once

#include <cstddef>

#include "platform/byte_io.h"
#include "platform/file.h"
#include "platform/status.h"

namespace platform {

// Reads `input` to its end through `buffer` and writes every byte to
// `output`. Fails with readFailed or writeFailed as the read or the write
// reported it; the output then holds a part of the input.
// Requires: `capacity` > 0.
Status copyThroughBuffer(ByteSource& input, ByteSink& output, unsigned char* buffer, std::size_t capacity);

// The same for two open files, from the input's position to its end, written
// at the output's position. The host's in-kernel copies are tried first
// where it has them; whenever one refuses (a pipe, a device, a file system
// that cannot), the copy goes on through `buffer`, so every failure is the
// one a read or a write of the same bytes gives, and `buffer` is only used
// then.
// Requires: `capacity` > 0.
Status copyFile(File& input, File& output, unsigned char* buffer, std::size_t capacity);

}  // namespace platform
