// What the POSIX hosts' two ways of taking an interruption share: the
// handler that removes quillix's output (interrupts_posix.cpp) and the
// thread that waits for them in a conversion of many files
// (toolkit/tree_interrupts_posix.cpp).
#pragma once

#include <signal.h>

#include <span>

namespace platform {

enum class SigPipe {
  excluded,  // quillix: SIGPIPE is ignored, a write to a closed pipe fails as a write
  included,  // convert: a report with nowhere to go ends the run
};

// The interruptions: SIGINT, SIGTERM, SIGHUP and SIGXCPU (the soft limit on
// the CPU time, `ulimit -St`, reached), SIGPIPE with them where included.
std::span<const int> interruptSignals(SigPipe pipe);
// The same as a set, for a signal mask.
sigset_t interruptSet(SigPipe pipe);

// Ends the process by `signal`, as an interrupted program ends, so that the
// parent sees it killed by that signal: the default action restored, the
// signal unblocked in the calling thread and sent to it (with the status
// 128 + `signal` should it still return). Only async-signal-safe calls: a
// signal handler may call it.
[[noreturn]] void endBySignal(int signal);

}  // namespace platform
