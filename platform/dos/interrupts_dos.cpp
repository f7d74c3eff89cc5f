// Interruptions on DOS: Ctrl-C and Ctrl-Break. While the guard is armed, the
// start-up code's INT 23h handler notes a break and lets the program go on,
// and the guarded output's next write, or its close, fails (file_dos.cpp);
// the run then removes the incomplete output and reports the failed write
// with status 249. DOS's own way to end an interrupted program would leave
// the status 0, which a batch file takes for success, and the output gone.
// At any other time a break goes to the handler that was there before, and
// DOS ends the program as it would without this one.
#include <cstring>

#include "platform/dos/dos_calls.h"
#include "platform/dos/dos_rules.h"
#include "platform/dos/guarded_output.h"
#include "platform/host/file.h"
#include "platform/host/interrupts.h"
#include "platform/host/native_handle.h"
#include "platform/placement/output_file.h"

namespace platform {
namespace {

using dos::Registers;

dos::BreakGuard breakGuard() { return dos::BreakGuard(dosBreakArmed, dosBreakSeen); }

// The output that an interruption or a failed allocation removes: its name
// while it is guarded, its handle until it is closed.
bool guarded = false;
std::intptr_t guardedHandle = -1;
char guardedName[128] = {};

void guardOutput(std::intptr_t handle, const std::string& name) {
  guarded = true;
  guardedHandle = handle;
  const std::size_t n = name.size() < sizeof guardedName - 1 ? name.size() : sizeof guardedName - 1;
  std::memcpy(guardedName, name.data(), n);
  guardedName[n] = '\0';
  breakGuard().arm();
}

void unguardOutput() {
  breakGuard().disarm();
  guarded = false;
  guardedHandle = -1;
  guardedName[0] = '\0';
}

// Closes the handle if it is still open, then deletes the file by its name.
// Allocates nothing: a run out of memory removes its output this way.
void removeGuardedOutput() {
  if (!guarded) return;
  if (guardedHandle >= 0) {
    Registers close;
    close.ax = 0x3e00;
    close.bx = static_cast<std::uint32_t>(guardedHandle);
    dos::int21(close);
  }
  Registers r;
  r.ax = 0x4100;
  r.dx = dos::offsetOf(guardedName);
  dos::int21(r);
  unguardOutput();
}

}  // namespace

namespace dos {

bool isGuardedHandle(std::intptr_t handle) { return handle >= 0 && handle == guardedHandle; }

bool guardedOutputMayWrite() {
  Registers r;
  r.ax = 0x0b00;
  int21(r);
  bool empty = true;
  const std::uint16_t key = int16(0x01, &empty);
  if (!empty && isBreakKey(key)) {
    int16(0x00);
    breakGuard().noteBreak();
  }
  return breakGuard().mayWrite();
}

void forgetGuardedHandle(std::intptr_t handle) {
  if (isGuardedHandle(handle)) guardedHandle = -1;
}

}  // namespace dos

void catchInterrupts() {
  dosPreviousBreakHandler = dos::interruptVector(0x23);
  dos::setInterruptVector(0x23, dosBreakHandler);
}

void removeArmedOutputNow() { removeGuardedOutput(); }

InterruptGuard::~InterruptGuard() { disarm(); }

void InterruptGuard::arm(File& output, const std::string& path) { guardOutput(nativeHandle(output), path); }

// A break is only noted, and acted on by the guarded output's next write.
void InterruptGuard::holdUntilArmed() {}

// Every output is written in place: committing it is closing it.
Status InterruptGuard::commit(OutputFile& output, const File* input) { return placeOutput(output, input); }

void InterruptGuard::removeOutput(File& output) {
  const std::string path = guardedName;
  unguardOutput();
  removeWritten(output, path);
}

void InterruptGuard::disarm() { unguardOutput(); }

}  // namespace platform
