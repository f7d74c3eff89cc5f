// Interruptions of a conversion of many files, which runs on several threads:
// SIGINT, SIGTERM, SIGHUP, SIGXCPU and SIGPIPE (a report written to a pipe
// that nobody reads any more) are held off in every thread, and the thread
// that started the others waits for them between its own tasks. When one
// comes, that thread removes the temporary files in progress
// (TemporaryFiles::removeAll(), platform/toolkit/tree_files.h) and keeps the outputs
// already in place. SIGXCPU (the CPU time is spent) and SIGPIPE (the report
// has nowhere to go) then end the process at once; after the others the run
// lets a second one end it at once, finishes its report, and then ends the
// process by the same signal, its default action, so that a shell or xargs
// sees an interrupted run. A signal that was ignored when the process
// started (nohup) stays ignored.
#pragma once

namespace platform {

// Holds the interruptions off in the calling thread, and in every thread it
// starts afterwards; a write over the limit on file size fails as a write
// (no signal). Called once, before any thread is started.
void holdInterrupts();

// Waits up to `milliseconds` for an interruption; its signal number, or 0
// when none came.
int waitForInterrupt(int milliseconds);

// True for an interruption after which nothing more is written: the process
// ends as soon as the temporary files are removed.
bool interruptEndsAtOnce(int signal);

// From now on, in the thread that waits for them, an interruption ends the
// process at once, by its default action; one that came already since the
// last waitForInterrupt() ends it now. For a run that winds down after an
// interruption, its temporary files removed.
void endOnNextInterrupt();

// The signal's name, as the report gives it: "SIGINT", "SIGTERM"...
const char* interruptName(int signal);

// Ends the process by the signal `signal`, as its default action does.
[[noreturn]] void endByInterrupt(int signal);

}  // namespace platform
