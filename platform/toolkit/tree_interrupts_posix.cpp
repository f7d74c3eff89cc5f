// Interruptions of a conversion of many files on POSIX hosts: blocked in
// every thread, taken by sigtimedwait in the one that waits (or, on hosts
// without it such as macOS, looked for by sigpending between short sleeps
// and taken by sigwait), and unblocked there once a second one is to end
// the process.
#include <pthread.h>
#include <signal.h>

#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <ctime>

#include "platform/host/interrupts_posix.h"
#include "platform/toolkit/tree_interrupts.h"

namespace platform {
namespace {

sigset_t waitedSet;

}  // namespace

void holdInterrupts() {
  sigemptyset(&waitedSet);
  for (const int signal : interruptSignals(SigPipe::included)) {
    struct sigaction current {};
    if (::sigaction(signal, nullptr, &current) == 0 && current.sa_handler == SIG_IGN) continue;
    sigaddset(&waitedSet, signal);
  }
  ::pthread_sigmask(SIG_BLOCK, &waitedSet, nullptr);
  std::signal(SIGXFSZ, SIG_IGN);
}

int waitForInterrupt(int milliseconds) {
#if QUILLIX_HAVE_SIGTIMEDWAIT
  const struct timespec timeout = {milliseconds / 1000, static_cast<long>(milliseconds % 1000) * 1000000L};
  for (;;) {
    const int signal = ::sigtimedwait(&waitedSet, nullptr, &timeout);
    if (signal > 0) return signal;
    if (errno != EINTR) return 0;
  }
#else
  constexpr int kStepMilliseconds = 10;
  for (int waited = 0;; waited += kStepMilliseconds) {
    sigset_t pending;
    sigemptyset(&pending);
    ::sigpending(&pending);
    for (const int signal : interruptSignals(SigPipe::included)) {
      if (sigismember(&waitedSet, signal) != 1 || sigismember(&pending, signal) != 1) continue;
      sigset_t one;
      sigemptyset(&one);
      sigaddset(&one, signal);
      int taken = 0;
      if (::sigwait(&one, &taken) == 0) return taken;
    }
    if (waited >= milliseconds) return 0;
    const struct timespec step = {0, kStepMilliseconds * 1000000L};
    ::nanosleep(&step, nullptr);
  }
#endif
}

bool interruptEndsAtOnce(int signal) { return signal == SIGXCPU || signal == SIGPIPE; }

// A signal held off until now comes at once: the handlers of
// catchInterrupts() (platform/host/interrupts.h), or the default action, end
// the process.
void endOnNextInterrupt() { ::pthread_sigmask(SIG_UNBLOCK, &waitedSet, nullptr); }

const char* interruptName(int signal) {
  switch (signal) {
    case SIGINT:
      return "SIGINT";
    case SIGTERM:
      return "SIGTERM";
    case SIGHUP:
      return "SIGHUP";
    case SIGXCPU:
      return "SIGXCPU";
    case SIGPIPE:
      return "SIGPIPE";
    default:
      return "a signal";
  }
}

void endByInterrupt(int signal) { endBySignal(signal); }

}  // namespace platform
