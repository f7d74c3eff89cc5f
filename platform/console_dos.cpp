// The console on DOS: handles 1 and 2, written at once (nothing is held
// back, so standard output never needs flushing), each "\n" as CR LF.
#include "platform/console.h"
#include "platform/dos/dos_calls.h"
#include "platform/dos/dos_rules.h"

namespace platform {
namespace {

void writeHandle(std::uint16_t handle, std::string_view text) {
  const std::string bytes = dos::consoleText(text);
  dos::Registers r;
  r.ax = 0x4000;
  r.bx = handle;
  r.cx = static_cast<std::uint32_t>(bytes.size());
  r.dx = dos::offsetOf(bytes.data());
  if (!bytes.empty()) dos::int21(r);
}

}  // namespace

void writeStandardOutput(std::string_view text) { writeHandle(1, text); }

void writeStandardError(std::string_view text) { writeHandle(2, text); }

}  // namespace platform
