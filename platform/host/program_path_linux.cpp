// The running program's path as Linux keeps it: /proc/self/exe, a link to
// the very file that was started.
#include <unistd.h>

#include <string>

#include "platform/host/process.h"

namespace platform {

std::string programPath() {
  std::string path(256, '\0');
  for (;;) {
    const ssize_t length = ::readlink("/proc/self/exe", path.data(), path.size());
    if (length < 0) return {};
    if (static_cast<std::size_t>(length) < path.size()) {
      path.resize(static_cast<std::size_t>(length));
      return path;
    }
    path.resize(path.size() * 2);  // the link may have been cut short
  }
}

}  // namespace platform
