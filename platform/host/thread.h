// Threads that the program starts itself. Where the host has no thread left
// to give (a limit on processes or on memory), start() fails and the caller
// does its work on fewer, rather than an exception ending the run.
//
// POSIX and Windows hosts; the DOS build has no threads.
#pragma once

#include <cstdint>

#include "platform/host/status.h"

namespace platform {

class Thread final {
 public:
  using Body = void (*)(void* argument);

  Thread() = default;
  ~Thread();  // waits for a thread still running, as join() does
  Thread(Thread&& other) noexcept;
  Thread& operator=(Thread&& other) noexcept;
  Thread(const Thread&) = delete;
  Thread& operator=(const Thread&) = delete;

  // Runs `body(argument)` on a new thread. Fails with outOfMemory, the
  // host's reason in the detail, where none can be started; `body` then
  // never runs.
  static Result<Thread> start(Body body, void* argument);

  // Waits for the thread to end. Nothing where none was started or it was
  // waited for already.
  void join();

 private:
  std::uintptr_t handle_ = 0;
  bool running_ = false;
};

}  // namespace platform
