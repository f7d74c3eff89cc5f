// Threads on POSIX hosts: pthread_create, which says no by its result.
#include <pthread.h>

#include <cstring>
#include <new>
#include <type_traits>
#include <utility>

#include "platform/host/thread.h"

namespace platform {
namespace {

// start() and join() copy the id's bytes into handle_ and back, so a larger type would overrun the
// field.
static_assert(sizeof(pthread_t) <= sizeof(std::uintptr_t) && std::is_trivially_copyable_v<pthread_t>,
              "a pthread_t is kept as a number");

// What the new thread runs, handed over through the one pointer it gets.
struct Launch {
  Thread::Body body = nullptr;
  void* argument = nullptr;
};

// Has C linkage because pthread_create is a C function. The block is freed before the body runs,
// so it is gone however the body ends.
extern "C" void* runBody(void* launch) {
  const auto* given = static_cast<const Launch*>(launch);
  const Launch copy = *given;
  delete given;
  copy.body(copy.argument);
  return nullptr;
}

}  // namespace

Result<Thread> Thread::start(Body body, void* argument) {
  auto* const launch = new (std::nothrow) Launch;
  if (launch == nullptr) return {Status::failure(ErrorKind::outOfMemory, "no memory for a thread"), Thread()};
  launch->body = body;
  launch->argument = argument;
  pthread_t id{};
  const int error = ::pthread_create(&id, nullptr, runBody, launch);
  if (error != 0) {
    // No thread took the block over, so it is freed here; after a successful start it belongs to
    // runBody.
    delete launch;
    return {Status::failure(ErrorKind::outOfMemory, std::strerror(error)), Thread()};
  }
  Thread thread;
  std::memcpy(&thread.handle_, &id, sizeof id);
  thread.running_ = true;
  return {Status::success(), std::move(thread)};
}

void Thread::join() {
  // The flag decides, not handle_, because a zero id could be a real one. Joining the same id
  // twice is undefined.
  if (!running_) return;
  pthread_t id{};
  std::memcpy(&id, &handle_, sizeof id);
  ::pthread_join(id, nullptr);
  running_ = false;
}

}  // namespace platform
