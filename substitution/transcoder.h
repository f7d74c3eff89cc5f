// The transcoder: applies a substitution table to a whole stream of bytes.
// The output is exactly the concatenation, in input order, of the entries of
// the input bytes: no separators, no line-end translation, no end mark.
#pragma once

#include <cstddef>

#include "platform/byte_io.h"
#include "platform/status.h"
#include "substitution/substitution_table.h"

namespace substitution {

// Reads `input` to its end and writes each byte's entry to `output`.
// Fails with readFailed when a read of the input reports an error, and with
// writeFailed when the output does not take every byte; the output then holds
// part of the result. Memory use does not grow with the size of the input.
platform::Status transcodeFile(platform::ByteSource& input, platform::ByteSink& output,
                               const SubstitutionTable& table);

// Writes the entries of the `size` bytes at `in` to `out` and returns the
// number of bytes written.
// Requires: `out` has room for size * table.longestEntry() bytes.
std::size_t transcodeBlock(const unsigned char* in, std::size_t size, unsigned char* out,
                           const SubstitutionTable& table);

}  // namespace substitution
