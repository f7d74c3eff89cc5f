// BRKTEST.EXE: the start-up code's INT 23h handler, raised by hand, as DOS
// raises it when it sees Ctrl-C or Ctrl-Break. While an output is guarded the
// break is noted, the program goes on, and the output refuses its next write
// and its close. (Unguarded, the handler passes the break to the one that was
// there before, which ends the program; inside a batch file DOSBox then asks
// whether to end the batch too, so the suite cannot run that part.) Writes
// what it saw to standard output; the suite compares it.
#include <string>

#include "platform/dos/dos_calls.h"
#include "platform/host/file.h"
#include "platform/host/interrupts.h"

namespace {

void say(const char* text) {
  platform::dos::Registers r;
  r.ax = 0x4000;
  r.bx = 1;
  r.cx = static_cast<std::uint32_t>(std::string(text).size());
  r.dx = platform::dos::offsetOf(text);
  platform::dos::int21(r);
}

void raiseBreak() { asm volatile("int $0x23" : : : "memory", "cc"); }

}  // namespace

int main() {
  platform::catchInterrupts();
  const std::string name = "BREAK.OUT";
  bool created = false;
  platform::Result<platform::File> output = platform::openExistingOutput(name, created);
  if (!output.status.ok()) return 1;
  {
    platform::InterruptGuard guard;
    guard.arm(output.value, name);
    const unsigned char byte = 'x';
    say(output.value.write(&byte, 1).ok() ? "armed: written\r\n" : "armed: refused\r\n");
    raiseBreak();
    say("armed: went on\r\n");
    say(output.value.write(&byte, 1).ok() ? "after the break: written\r\n" : "after the break: refused\r\n");
    say(output.value.close().ok() ? "close: done\r\n" : "close: refused\r\n");
    guard.removeOutput(output.value);
  }
  say("disarmed\r\n");
  return 0;
}
