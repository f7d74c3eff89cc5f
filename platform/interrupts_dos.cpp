// Interruptions on DOS: Ctrl-C and Ctrl-Break. While the guard is armed, the
// start-up code's INT 23h handler notes a break and lets the program go on,
// and the guarded output's next write, or its close, fails (file_dos.cpp);
// the run then removes the incomplete output and reports the failed write
// with status 249. DOS's own way to end an interrupted program would leave
// the status 0, which a batch file takes for success, and the output gone.
// At any other time a break goes to the handler that was there before, and
// DOS ends the program as it would without this one.
#include "platform/dos/dos_calls.h"
#include "platform/dos/runtime.h"
#include "platform/file.h"
#include "platform/interrupts.h"
#include "platform/native_handle.h"
#include "platform/output_file.h"

namespace platform {

void catchInterrupts() {
  dosPreviousBreakHandler = dos::interruptVector(0x23);
  dos::setInterruptVector(0x23, dosBreakHandler);
}

void removeArmedOutputNow() { dos::removeGuardedOutput(); }

InterruptGuard::~InterruptGuard() { disarm(); }

void InterruptGuard::arm(File& output, const std::string& path) { dos::guardOutput(nativeHandle(output), path); }

// A break noted while the output was open fails the close.
Status InterruptGuard::closeOutput(File& output) { return output.close(); }

// A break is only noted, and acted on by the guarded output's next write.
void InterruptGuard::holdUntilArmed() {}

// Every output is written in place: committing it is closing it.
Status InterruptGuard::commit(OutputFile& output, const File* input) { return placeOutput(output, input); }

void InterruptGuard::removeOutput(File& output) {
  const std::string path = dos::guardedOutputName();
  dos::unguardOutput();
  removeWritten(output, path);
}

void InterruptGuard::disarm() { dos::unguardOutput(); }

}  // namespace platform
