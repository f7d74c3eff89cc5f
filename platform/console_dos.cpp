// The console on DOS: handles 1 and 2, written at once (nothing is held
// back, so standard output never needs flushing), each "\n" as CR LF,
// through a buffer on the stack: a run that has run out of memory can still
// say so.
#include "platform/console.h"
#include "platform/dos/dos_calls.h"
#include "platform/dos/dos_rules.h"

namespace platform {
namespace {

void writeHandle(std::uint16_t handle, std::string_view text) {
  char chunk[128];
  while (!text.empty()) {
    std::size_t consumed = 0;
    const std::size_t put = dos::consoleChunk(text, consumed, chunk, sizeof chunk);
    dos::Registers r;
    r.ax = 0x4000;
    r.bx = handle;
    r.cx = static_cast<std::uint32_t>(put);
    r.dx = dos::offsetOf(chunk);
    dos::int21(r);
    text.remove_prefix(consumed);
  }
}

}  // namespace

void writeStandardOutput(std::string_view text) { writeHandle(1, text); }

void writeStandardError(std::string_view text) { writeHandle(2, text); }

}  // namespace platform
