// The lanes' host side on POSIX hosts: the CPUs the process may keep busy
// (data/cpu_count.h), the inputs whose reads never wait, and a thread with
// the interruptions held off.
#include <pthread.h>
#include <signal.h>
#include <sys/stat.h>

#include "platform/data/block_lanes.h"
#include "platform/data/cpu_count.h"
#include "platform/host/interrupts_posix.h"
#include "platform/host/native_handle.h"

namespace platform {

bool twoCpusUsable() { return usableCpus() >= 200; }

bool readsNeverWait(const File& input) {
  struct stat info {};
  return ::fstat(static_cast<int>(nativeHandle(input)), &info) == 0 &&
         (S_ISREG(info.st_mode) || S_ISBLK(info.st_mode));
}

Result<Thread> startLaneThread(Thread::Body body, void* argument) {
  // A new thread starts with its creator's mask: the interruptions are held
  // off while it is made, and the creator's own mask put back.
  const sigset_t interrupts = interruptSet(SigPipe::excluded);
  sigset_t previous;
  ::pthread_sigmask(SIG_BLOCK, &interrupts, &previous);
  Result<Thread> thread = Thread::start(body, argument);
  ::pthread_sigmask(SIG_SETMASK, &previous, nullptr);
  return thread;
}

}  // namespace platform
