// The transcoder: applies a substitution table to a whole stream of bytes.
// The output is exactly the concatenation, in input order, of the entries of
// the input bytes: no separators, no line-end translation, no end mark.
#pragma once

#include <cstddef>

#include "platform/byte_io.h"
#include "platform/file.h"
#include "platform/status.h"
#include "substitution/substitution_table.h"

namespace substitution {

// Reads `input` to its end and writes each byte's entry to `output`.
// Fails with readFailed when a read of the input reports an error, and with
// writeFailed when the output does not take every byte; the output then holds
// part of the result. Memory use does not grow with the size of the input.
// Input is read and output written in blocks; the blocks' size depends on
// the table only, never on the input.
platform::Status transcodeFile(platform::ByteSource& input, platform::ByteSink& output,
                               const SubstitutionTable& table);

// The same between two open files, which lets a table that changes nothing
// have the host copy the bytes inside its kernel. The failures are the same.
platform::Status transcodeFile(platform::File& input, platform::File& output, const SubstitutionTable& table);

// The size of the input blocks that transcodeFile reads for `table`: the
// same for every input; smaller for tables whose entries are long, so that
// their output blocks take no more memory than those of other tables.
std::size_t inputBlockSize(const SubstitutionTable& table);

// Writes the entries of the `size` bytes at `in` to `out` and returns the
// number of bytes written: the plain per-byte definition, one entry at a
// time, against which the kernels are checked.
// Requires: `out` has room for size * table.longestEntry() bytes.
std::size_t transcodeBlock(const unsigned char* in, std::size_t size, unsigned char* out,
                           const SubstitutionTable& table);

}  // namespace substitution
