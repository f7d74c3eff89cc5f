// Threads on Windows hosts: _beginthreadex, which sets up the C library for
// the new thread as CreateThread would not, and says no by its result.
#include <process.h>

#include <cerrno>
#include <cstring>
#include <new>
#include <utility>

#include "platform/host/thread.h"
#include "platform/host/windows_host.h"

namespace platform {
namespace {

// What the new thread runs, handed over through the one pointer it gets.
struct Launch {
  Thread::Body body = nullptr;
  void* argument = nullptr;
};

unsigned __stdcall runBody(void* launch) {
  const auto* given = static_cast<const Launch*>(launch);
  const Launch copy = *given;
  delete given;
  copy.body(copy.argument);
  return 0;
}

}  // namespace

Result<Thread> Thread::start(Body body, void* argument) {
  auto* const launch = new (std::nothrow) Launch;
  if (launch == nullptr) return {Status::failure(ErrorKind::outOfMemory, "no memory for a thread"), Thread()};
  launch->body = body;
  launch->argument = argument;
  const std::uintptr_t handle = ::_beginthreadex(nullptr, 0, runBody, launch, 0, nullptr);
  if (handle == 0) {
    const int error = errno;
    delete launch;
    return {Status::failure(ErrorKind::outOfMemory, std::strerror(error)), Thread()};
  }
  Thread thread;
  thread.handle_ = handle;
  thread.running_ = true;
  return {Status::success(), std::move(thread)};
}

void Thread::join() {
  if (!running_) return;
  const HANDLE handle = reinterpret_cast<HANDLE>(handle_);
  ::WaitForSingleObject(handle, INFINITE);
  ::CloseHandle(handle);
  running_ = false;
}

}  // namespace platform
