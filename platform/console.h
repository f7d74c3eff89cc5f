// The console's two streams. They are text streams: where the host ends a
// console line with CR LF, each "\n" is written as CR LF.
#pragma once

#include <string_view>

namespace platform {

void writeStandardOutput(std::string_view text);

// Flushes standard output first, so that on a shared console the texts
// appear in the order in which they were written.
void writeStandardError(std::string_view text);

}  // namespace platform
