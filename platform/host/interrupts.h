// Interruptions of a run (Ctrl-C, a kill, a closed terminal or console) and
// the output being written. An interrupted run must not leave an incomplete
// output that passes for a result: while the output is being written, an
// interruption removes it (as removeWritten() in platform/host/file.h does)
// and then ends the process the way the host ends an interrupted program, so
// that a shell, make or xargs sees an interrupted run. Nothing is written to
// the console for it. The interruptions are SIGINT, SIGTERM, SIGHUP and
// SIGXCPU (a soft CPU-time limit reached) on POSIX (the process ends by the
// same signal, its default action, raised again); Ctrl-C, Ctrl-Break and the
// closing of the console on Windows (the process ends with
// STATUS_CONTROL_C_EXIT). On DOS, whose end of an interrupted program leaves
// the status 0, Ctrl-C and Ctrl-Break make the armed output's next write or
// its close fail instead, and the run ends as a failed write does
// (dos/interrupts_dos.cpp).
#pragma once

#include <string>

#include "platform/host/file.h"
#include "platform/placement/output_file.h"

namespace platform {

// Installs the handlers, once, at the start of the process, before any file
// is opened (on Windows the loader has installed its handler already, before
// the C runtime starts: see interrupts_windows.cpp). A signal that is ignored
// when the process starts (nohup, the background jobs of a script) stays
// ignored. Until an InterruptGuard is armed, an interruption ends the process
// as it would without the handlers.
void catchInterrupts();

// The one output of a run that an interruption removes. At most one guard is
// armed at a time. Its destructor disarms it.
class InterruptGuard final {
 public:
  InterruptGuard() = default;
  ~InterruptGuard();
  InterruptGuard(const InterruptGuard&) = delete;
  InterruptGuard& operator=(const InterruptGuard&) = delete;
  InterruptGuard(InterruptGuard&&) = delete;
  InterruptGuard& operator=(InterruptGuard&&) = delete;

  // Holds interruptions off until the guard is armed or disarmed, so that
  // one that comes while an output is begun (its temporary file made, an
  // output in place cut) finds it armed and removes it, rather than ending
  // the process with it left behind (on Windows, the instant between the
  // temporary file's creation and its deletion mark). Where the host has no
  // such moment (DOS), it does nothing.
  void holdUntilArmed();

  // From now on an interruption removes `output` (named `path`) and ends the
  // process. Requires: `output` is open, from openExistingOutput(path, ...), and is
  // known not to be the input; `output` and `path` outlive the arming.
  void arm(File& output, const std::string& path);
  // The same for an output from beginOutput(): its written name is removed.
  void arm(OutputFile& output) { arm(output.file, output.writtenName); }

  // Closes the armed output and puts it in place: a temporary file is renamed
  // over its target, once the output's name is checked once more not to lead
  // to `input` (where given), so that a link made during the run cannot have
  // the input replaced. The guard stays armed: on a failure the caller
  // removes the output with removeOutput(output.file); on success, disarm().
  // Fails with writeFailed (the close or the rename; the detail says why) or
  // sameFile.
  [[nodiscard]] Status commit(OutputFile& output, const File* input);

  // Removes the incomplete output (the run failed), as removeWritten() does,
  // whether `output` is still open or already closed, and
  // disarms. Interruptions are held off meanwhile, so that the handler and
  // this removal never race; one that came meanwhile then ends the process.
  void removeOutput(File& output);

  // The output is complete and closed: from now on an interruption ends the
  // process without touching it. Called before the run reports success.
  void disarm();
};

// Removes the armed output, if any, as an interruption does, and disarms:
// for a run that must end at once, where its own clean-up cannot run (no
// memory is left for it). Allocates nothing. Interruptions stay held off
// afterwards: the process is about to end.
void removeArmedOutputNow();

}  // namespace platform
