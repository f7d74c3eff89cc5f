// The host's own handle of an open file, for host code inside platform/ that
// drives the file itself (the data path's reads ahead and writes behind).
// Nothing outside platform/ includes this.
#pragma once

#include <cstdint>

#include "platform/host/file.h"

namespace platform {

// A file descriptor on POSIX hosts, a HANDLE on Windows; -1 when not open.
inline std::intptr_t nativeHandle(const File& file) { return file.handle_; }

// A File that owns the host's handle `handle` (a duplicate made by the
// caller), for host code that opens a file once more through a handle of
// its own.
inline File adoptNativeHandle(std::intptr_t handle) { return File(handle); }

}  // namespace platform
