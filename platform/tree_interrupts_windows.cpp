// Interruptions of a conversion of many files on Windows hosts: Ctrl-C,
// Ctrl-Break and the closing of the console. The system runs the console
// control handler on a thread of its own; it hands the event over to the
// thread that waits and holds the system off (the process would end as soon
// as the handler returned from the closing of the console). That thread
// stops new temporary files and renames and ends the process with
// STATUS_CONTROL_C_EXIT, as the system's own handler does; the temporary
// files in progress carry their deletion marks (tree_files_windows.cpp) and
// go with the process.
#include <atomic>
#include <csignal>

#include "platform/tree_interrupts.h"
#include "platform/windows_host.h"

namespace platform {
namespace {

std::atomic<int> interruption{0};
HANDLE interrupted = nullptr;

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
  ::SetEvent(interrupted);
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

void endByInterrupt(int /*signal*/) {
  ::TerminateProcess(::GetCurrentProcess(), static_cast<UINT>(STATUS_CONTROL_C_EXIT));
  ::ExitProcess(static_cast<UINT>(STATUS_CONTROL_C_EXIT));
}

}  // namespace platform
