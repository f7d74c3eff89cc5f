// The console on DOS: handles 1 and 2, written at once (nothing is held
// back, so standard output never needs flushing), each "\n" as CR LF,
// through a buffer on the stack: a run that has run out of memory can still
// say so.
#include "platform/dos/dos_calls.h"
#include "platform/dos/dos_rules.h"
#include "platform/host/console.h"

namespace platform {
namespace {

// A text write to standard output that did not take every byte, for
// finishStandardOutput() to report.
bool standardOutputFailed = false;

// Writes `size` bytes to `handle`. False when not all of them went; `error`
// is then the DOS error code, or 0 for a full disk.
bool writeBytes(std::uint16_t handle, const char* data, std::size_t size, std::uint16_t& error) {
  while (size > 0) {
    const std::size_t chunk = size < dos::kMaxTransfer ? size : dos::kMaxTransfer;
    dos::Registers r;
    r.ax = 0x4000;
    r.bx = handle;
    r.cx = static_cast<std::uint32_t>(chunk);
    r.dx = dos::offsetOf(data);
    dos::int21(r);
    error = r.carry ? dos::low16(r.ax) : 0;
    if (r.carry || dos::low16(r.ax) != chunk) return false;
    data += chunk;
    size -= chunk;
  }
  return true;
}

void writeHandle(std::uint16_t handle, std::string_view text) {
  char chunk[128];
  while (!text.empty()) {
    std::size_t consumed = 0;
    const std::size_t put = dos::consoleChunk(text, consumed, chunk, sizeof chunk);
    std::uint16_t error = 0;
    if (!writeBytes(handle, chunk, put, error) && handle == 1) standardOutputFailed = true;
    text.remove_prefix(consumed);
  }
}

}  // namespace

void writeStandardOutput(std::string_view text) { writeHandle(1, text); }

void writeStandardError(std::string_view text) { writeHandle(2, text); }

Status writeStandardOutputBytes(const unsigned char* data, std::size_t size) {
  std::uint16_t error = 0;
  if (writeBytes(1, reinterpret_cast<const char*>(data), size, error)) return Status::success();
  return Status::failure(ErrorKind::writeFailed, error != 0 ? dos::errorDetail(error) : "the disk is full");
}

Status finishStandardOutput() {
  if (!standardOutputFailed) return Status::success();
  standardOutputFailed = false;
  return Status::failure(ErrorKind::writeFailed, "a write failed");
}

}  // namespace platform
