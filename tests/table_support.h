// Helpers shared by the tests of the table and the transcoder: an entry set
// from a string, the output as the per-byte definition gives it, and a whole
// transcoding between a memory source and sink through the plain loop, by
// the transcoder's one entry point.
#pragma once

#include <string>

#include "platform/data/block_stream.h"
#include "platform/host/byte_io.h"
#include "platform/host/status.h"
#include "substitution/substitution_table.h"
#include "substitution/transcoder.h"

namespace testing_support {

inline void setEntry(substitution::SubstitutionTable& table, unsigned char source, const std::string& bytes) {
  table.set(source, reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size());
}

// The plain per-byte definition, one entry at a time, against which the
// transcoder and every kernel are checked.
inline std::string perByteOutput(const std::string& input, const substitution::SubstitutionTable& table) {
  std::string out;
  for (const char c : input) {
    const substitution::Entry& entry = table.lookup(static_cast<unsigned char>(c));
    out.append(entry.bytes());
  }
  return out;
}

// Transcodes `input` to its end into `output` with the buffers the table's
// plan asks for, as the program does between two files.
inline platform::Status transcodeStream(platform::ByteSource& input, platform::ByteSink& output,
                                        const substitution::SubstitutionTable& table) {
  const substitution::Transcoder transcoder(table);
  platform::Result<platform::BlockBuffers> buffers = platform::BlockBuffers::reserve(transcoder.plan());
  if (!buffers.status.ok()) return buffers.status;
  platform::ByteBlockSource source(input, buffers.value.input());
  platform::ByteBlockSink sink(output, buffers.value.output());
  return transcoder.run(source, sink);
}

}  // namespace testing_support
