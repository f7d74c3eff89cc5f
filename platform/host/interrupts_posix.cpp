// Interruptions on POSIX hosts: SIGINT, SIGTERM, SIGHUP and SIGXCPU, the
// list of interrupts_posix.h without SIGPIPE. The handler removes the armed
// output's name first and cuts the file only where the name cannot be
// removed: whatever is written after the name is gone (a write still in
// flight, a write of the interrupted loop) reaches no name. It then ends the
// process by the same signal. It never returns, so an interrupted call (a
// read blocked on a pipe) is never restarted.
#include "platform/host/interrupts_posix.h"

#include <signal.h>
#include <sys/stat.h>

#include <atomic>
#include <csignal>
#include <cstdlib>

#include "platform/data/block_lanes.h"
#include "platform/host/interrupts.h"
#include "platform/host/native_handle.h"
#include "platform/placement/output_removal_posix.h"

namespace platform {
namespace {

// The pipe's last: the list without it is the others.
constexpr int kInterrupts[] = {SIGINT, SIGTERM, SIGHUP, SIGXCPU, SIGPIPE};

// What the handler needs, set before `armed` and read only after it.
struct ArmedOutput {
  WrittenFile written;
  const char* name = nullptr;
  volatile std::sig_atomic_t descriptor = -1;  // -1 once the output is closed
  volatile std::sig_atomic_t armed = 0;
};
ArmedOutput armedOutput;

// The signal mask to restore once the guard holding interruptions off is
// armed or disarmed.
struct Hold {
  sigset_t previous{};
  bool holding = false;
};
Hold hold;

void removeArmedOutput() {
  if (armedOutput.armed == 0) return;
  std::atomic_signal_fence(std::memory_order_acquire);
  removeWrittenFile(armedOutput.written, armedOutput.name, armedOutput.descriptor, settleWritesForInterrupt);
  armedOutput.armed = 0;
}

extern "C" void onInterrupt(int signal) {
  removeArmedOutput();
  // The default action, at once: unblocked (the handler runs with it
  // blocked), the signal raised again ends the process there and then.
  endBySignal(signal);
}

// An interruption held off meanwhile comes now.
void releaseHold() {
  if (!hold.holding) return;
  hold.holding = false;
  ::sigprocmask(SIG_SETMASK, &hold.previous, nullptr);
}

}  // namespace

std::span<const int> interruptSignals(SigPipe pipe) {
  const std::span<const int> all(kInterrupts);
  return pipe == SigPipe::included ? all : all.first(all.size() - 1);
}

sigset_t interruptSet(SigPipe pipe) {
  sigset_t set;
  sigemptyset(&set);
  for (const int signal : interruptSignals(pipe)) sigaddset(&set, signal);
  return set;
}

void endBySignal(int signal) {
  std::signal(signal, SIG_DFL);
  sigset_t self;
  sigemptyset(&self);
  sigaddset(&self, signal);
  ::pthread_sigmask(SIG_UNBLOCK, &self, nullptr);
  // raise() sends it to the calling thread, which no longer holds it off: it
  // arrives before the call returns, and its default action ends the process.
  std::raise(signal);
  // cppcheck-suppress unreachableCode ; raise() returns where the signal's default is to go on
  std::_Exit(128 + signal);
}

void catchInterrupts() {
  struct sigaction action {};
  action.sa_handler = onInterrupt;
  // One interruption at a time: a second one waits until the first has ended the process.
  action.sa_mask = interruptSet(SigPipe::excluded);
  for (const int signal : interruptSignals(SigPipe::excluded)) {
    struct sigaction previous {};
    if (::sigaction(signal, nullptr, &previous) != 0 || previous.sa_handler == SIG_IGN) continue;
    ::sigaction(signal, &action, nullptr);
  }
}

void removeArmedOutputNow() {
  const sigset_t interrupts = interruptSet(SigPipe::excluded);
  ::sigprocmask(SIG_BLOCK, &interrupts, nullptr);
  removeArmedOutput();
}

InterruptGuard::~InterruptGuard() { disarm(); }

// The guard stands for the process's one handler, whose state is this file's.
// NOLINTBEGIN(readability-convert-member-functions-to-static)

void InterruptGuard::holdUntilArmed() {
  if (hold.holding) return;
  const sigset_t interrupts = interruptSet(SigPipe::excluded);
  ::sigprocmask(SIG_BLOCK, &interrupts, &hold.previous);
  hold.holding = true;
}

void InterruptGuard::arm(File& output, const std::string& path) {
  struct stat info {};
  const int descriptor = static_cast<int>(nativeHandle(output));
  if (::fstat(descriptor, &info) != 0) {
    releaseHold();
    return;
  }
  armedOutput.written = {info.st_dev, info.st_ino, S_ISREG(info.st_mode)};
  armedOutput.name = path.c_str();
  armedOutput.descriptor = descriptor;
  std::atomic_signal_fence(std::memory_order_release);
  armedOutput.armed = 1;
  releaseHold();
}

// Interruptions are held off from the close to the end of the rename, and
// the guard disarmed once the result is in place: the handler finds the
// output either still aside, which it removes, or in place, which it
// leaves, and never the moment between an exchange and the removal of the
// old file under the temporary name.
Status InterruptGuard::commit(OutputFile& output, const File* input) {
  const sigset_t interrupts = interruptSet(SigPipe::excluded);
  sigset_t previous;
  ::sigprocmask(SIG_BLOCK, &interrupts, &previous);
  // Before the descriptor is released: the handler must not cut a file that
  // a later open was given the same number for.
  armedOutput.descriptor = -1;
  std::atomic_signal_fence(std::memory_order_seq_cst);
  Status placed = placeOutput(output, input);
  if (placed.ok()) armedOutput.armed = 0;
  ::sigprocmask(SIG_SETMASK, &previous, nullptr);
  return placed;
}

void InterruptGuard::removeOutput(File& output) {
  const sigset_t interrupts = interruptSet(SigPipe::excluded);
  sigset_t previous;
  ::sigprocmask(SIG_BLOCK, &interrupts, &previous);
  removeArmedOutput();
  ignoreFailure(output.close());
  ::sigprocmask(SIG_SETMASK, &previous, nullptr);
}

void InterruptGuard::disarm() {
  armedOutput.armed = 0;
  releaseHold();
}
// NOLINTEND(readability-convert-member-functions-to-static)

}  // namespace platform
