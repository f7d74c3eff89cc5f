// Interruptions of a conversion of many files on Windows hosts: Ctrl-C,
// Ctrl-Break and the closing of the console. The system runs the console
// control handler on a thread of its own; it hands the event over to the
// thread that waits and holds the system off (the process would end as soon
// as the handler returned from the closing of the console). That thread
// stops new temporary files and renames, finishes the report, and ends the
// process with STATUS_CONTROL_C_EXIT, as the system's own handler does; the
// temporary files in progress carry their deletion marks
// (tree_files_windows.cpp) and go with the process. A second event, once
// the renames are stopped, ends the process from the handler at once.
#include <atomic>
#include <csignal>

#include "platform/host/windows_host.h"
#include "platform/toolkit/tree_interrupts.h"

namespace platform {
namespace {

std::atomic<int> interruption{0};
std::atomic<int> events{0};
std::atomic<bool> endAtOnce{false};
HANDLE interrupted = nullptr;

[[noreturn]] void endNow() {
  ::TerminateProcess(::GetCurrentProcess(), static_cast<UINT>(STATUS_CONTROL_C_EXIT));
  ::ExitProcess(static_cast<UINT>(STATUS_CONTROL_C_EXIT));
}

BOOL WINAPI onConsoleControl(DWORD event) {
  int signal = 0;
  if (event == CTRL_C_EVENT) {
    signal = SIGINT;
  } else if (event == CTRL_BREAK_EVENT) {
    signal = SIGBREAK;
  } else if (event == CTRL_CLOSE_EVENT) {
    signal = SIGTERM;
  } else {
    return FALSE;
  }
  int none = 0;
  interruption.compare_exchange_strong(none, signal);
  const int count = events.fetch_add(1) + 1;
  ::SetEvent(interrupted);
  if (count > 1 && endAtOnce.load()) endNow();
  // The waiting thread ends the process.
  ::Sleep(INFINITE);
  return TRUE;
}

}  // namespace

// Where Ctrl-C is ignored from the start (a process group of its own), the
// system does not call the handler for it, so it stays ignored.
void holdInterrupts() {
  interrupted = ::CreateEventW(nullptr, TRUE, FALSE, nullptr);
  if (interrupted != nullptr) ::SetConsoleCtrlHandler(onConsoleControl, TRUE);
}

int waitForInterrupt(int milliseconds) {
  if (interrupted == nullptr) {
    ::Sleep(static_cast<DWORD>(milliseconds));
    return 0;
  }
  if (::WaitForSingleObject(interrupted, static_cast<DWORD>(milliseconds)) != WAIT_OBJECT_0) return 0;
  return interruption.load();
}

bool interruptEndsAtOnce(int /*signal*/) { return false; }

// Each event after the first is one more: either the handler sees the flag
// or this sees the count.
void endOnNextInterrupt() {
  endAtOnce.store(true);
  if (events.load() > 1) endNow();
}

const char* interruptName(int signal) {
  switch (signal) {
    case SIGINT:
      return "SIGINT";
    case SIGBREAK:
      return "SIGBREAK";
    case SIGTERM:
      return "SIGTERM";
    default:
      return "a signal";
  }
}

void endByInterrupt(int /*signal*/) { endNow(); }

}  // namespace platform
