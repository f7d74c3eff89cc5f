// Interruptions on Windows hosts: Ctrl-C, Ctrl-Break and the closing of the
// console. The system runs the console control handler on a thread of its
// own while the run's thread goes on, so the handler does the whole job
// itself and hands nothing back: it stops the run's thread, marks the armed
// output for deletion through a handle of its own onto the file, closes
// every handle of the program's onto it (the file goes with the last one, so
// it is gone before the process ends), and ends the process with
// STATUS_CONTROL_C_EXIT, as the system's own handler does. A file that may
// not be deleted (another program holds it without sharing its deletion) is
// cut to length 0 instead; the run's thread being stopped, none of its
// writes lands after the cut. A lock keeps the handler and the run's own
// making, closing, removal or disarming of the output apart.
#include "platform/host/interrupts_windows.h"

#include "platform/host/interrupts.h"
#include "platform/host/native_handle.h"
#include "platform/placement/output_file.h"
#include "platform/placement/output_removal_windows.h"

namespace platform {
namespace {

struct ArmedOutput {
  SRWLOCK lock = SRWLOCK_INIT;
  // Set while the run's thread keeps the lock from holdUntilArmed() on; only
  // that thread reads or sets it.
  bool held = false;
  // Null while nothing is armed.
  const std::string* name = nullptr;
  // A duplicate of the output's handle, which stays valid once the run has
  // closed its own; null where it could not be made.
  HANDLE file = nullptr;
  // The run's own handle, while it is open.
  HANDLE runs = nullptr;
  // The thread that armed the guard, the run's; null where it could not be had.
  HANDLE thread = nullptr;
};
ArmedOutput armedOutput;

// Set once catchInterrupts() has installed the handler.
bool handlerInstalled = false;

HANDLE handleOf(const File& file) { return reinterpret_cast<HANDLE>(nativeHandle(file)); }

// Takes the lock on the run's thread, where holdUntilArmed() has not taken
// it already; either way the run's thread holds it afterwards, not held over.
void lockForTheRun() {
  if (armedOutput.held) {
    armedOutput.held = false;
  } else {
    ::AcquireSRWLockExclusive(&armedOutput.lock);
  }
}

void closeArmed() {
  if (armedOutput.file != nullptr) ::CloseHandle(armedOutput.file);
  if (armedOutput.thread != nullptr) ::CloseHandle(armedOutput.thread);
  armedOutput.name = nullptr;
  armedOutput.file = nullptr;
  armedOutput.runs = nullptr;
  armedOutput.thread = nullptr;
}

void stopTheRun() {
  const HANDLE thread = armedOutput.thread;
  if (thread == nullptr || ::GetThreadId(thread) == ::GetCurrentThreadId()) return;
  if (::SuspendThread(thread) == static_cast<DWORD>(-1)) return;
  // The suspension is only sure to have happened once the thread's context
  // can be read; a call of the thread's that was under way has ended then.
  CONTEXT context{};
  context.ContextFlags = CONTEXT_CONTROL;
  static_cast<void>(::GetThreadContext(thread, &context));
}

// Called with the lock held, on the handler's thread.
void removeArmed() {
  if (armedOutput.name == nullptr) return;
  stopTheRun();
  const HANDLE target = armedOutput.file != nullptr ? armedOutput.file : armedOutput.runs;
  if (target != nullptr && markForDeletion(target) == Removal::mustCut) cutToNothing(target);
  if (armedOutput.runs != nullptr) ::CloseHandle(armedOutput.runs);
  closeArmed();
}

}  // namespace

bool onConsoleControl(DWORD event) {
  if (event != CTRL_C_EVENT && event != CTRL_BREAK_EVENT && event != CTRL_CLOSE_EVENT) return false;
  ::AcquireSRWLockExclusive(&armedOutput.lock);
  removeArmed();
  // Held until the end: the run cannot arm another output meanwhile.
  ::TerminateProcess(::GetCurrentProcess(), static_cast<UINT>(STATUS_CONTROL_C_EXIT));
  return true;
}

namespace {

BOOL WINAPI consoleControlHandler(DWORD event) { return onConsoleControl(event) ? TRUE : FALSE; }

}  // namespace

// Where Ctrl-C is ignored from the start (a process group of its own, or an
// inherited SetConsoleCtrlHandler(nullptr, TRUE)), the system does not call
// the handler for it, so it stays ignored. Installed once: the loader's call
// (below) comes before main()'s.
void catchInterrupts() {
  if (handlerInstalled) return;
  handlerInstalled = ::SetConsoleCtrlHandler(consoleControlHandler, TRUE) != FALSE;
}

namespace {

// The handler is installed by the loader, from a TLS callback, before the
// C runtime's start-up and main(): a Ctrl-C in that time would otherwise
// reach the system's own handler, which wine ends with status 0 rather than
// STATUS_CONTROL_C_EXIT. Everything the handler uses is initialized
// statically, before any callback runs.
void NTAPI catchInterruptsAtLoad(PVOID, DWORD reason, PVOID) {
  if (reason == DLL_PROCESS_ATTACH) catchInterrupts();
}

// Among the callbacks of the C runtime's TLS directory (.CRT$XLA to .CRT$XLZ).
[[gnu::section(".CRT$XLB"), gnu::used]] PIMAGE_TLS_CALLBACK interruptsAtLoad = catchInterruptsAtLoad;

}  // namespace

// On the run's own thread, which removeArmed() does not stop. The lock is
// kept: the process is about to end.
void removeArmedOutputNow() {
  lockForTheRun();
  removeArmed();
}

InterruptGuard::~InterruptGuard() { disarm(); }

void InterruptGuard::arm(File& output, const std::string& path) {
  const HANDLE process = ::GetCurrentProcess();
  HANDLE file = nullptr;
  HANDLE thread = nullptr;
  if (!::DuplicateHandle(process, handleOf(output), process, &file, 0, FALSE, DUPLICATE_SAME_ACCESS))
    file = nullptr;
  if (!::DuplicateHandle(process, ::GetCurrentThread(), process, &thread,
                         THREAD_SUSPEND_RESUME | THREAD_GET_CONTEXT, FALSE, 0)) {
    thread = nullptr;
  }
  lockForTheRun();
  closeArmed();
  armedOutput.name = &path;
  armedOutput.file = file;
  armedOutput.runs = handleOf(output);
  armedOutput.thread = thread;
  ::ReleaseSRWLockExclusive(&armedOutput.lock);
}

// The handler waits for the lock: one that comes while the temporary file is
// made, before its deletion mark is set, finds the output armed, or nothing
// left to remove.
void InterruptGuard::holdUntilArmed() {
  if (armedOutput.held) return;
  ::AcquireSRWLockExclusive(&armedOutput.lock);
  armedOutput.held = true;
}

// Under the lock, so that the handler finds the output either not yet
// placed (and removes it) or placed and no longer armed.
Status InterruptGuard::commit(OutputFile& output, const File* input) {
  lockForTheRun();
  const bool aside = !output.inPlace;
  if (output.inPlace) armedOutput.runs = nullptr;
  const Status placed = placeOutput(output, input);
  // Once renamed it is the output: nothing may remove it now, even where the
  // close then failed.
  if (aside && !output.file.isOpen()) closeArmed();
  ::ReleaseSRWLockExclusive(&armedOutput.lock);
  return placed;
}

void InterruptGuard::removeOutput(File& output) {
  lockForTheRun();
  if (armedOutput.name == nullptr) {
    ::ReleaseSRWLockExclusive(&armedOutput.lock);
    ignoreFailure(output.close());
    return;
  }
  const std::string& name = *armedOutput.name;
  const HANDLE target = armedOutput.file != nullptr ? armedOutput.file : armedOutput.runs;
  const PendingRemoval pending = target != nullptr ? removeThroughHandle(target) : PendingRemoval();
  ignoreFailure(output.close());
  closeArmed();
  // Every handle of the program's onto the file is closed now.
  finishRemoval(pending, name);
  ::ReleaseSRWLockExclusive(&armedOutput.lock);
}

void InterruptGuard::disarm() {
  lockForTheRun();
  closeArmed();
  ::ReleaseSRWLockExclusive(&armedOutput.lock);
}

}  // namespace platform
