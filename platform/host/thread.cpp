// What every host's threads share: the moves, which only hand the handle on.
#include "platform/host/thread.h"

#include <utility>

namespace platform {

Thread::~Thread() { join(); }

Thread::Thread(Thread&& other) noexcept { *this = std::move(other); }

Thread& Thread::operator=(Thread&& other) noexcept {
  if (this != &other) {
    join();
    handle_ = other.handle_;
    running_ = other.running_;
    other.running_ = false;
  }
  return *this;
}

}  // namespace platform
