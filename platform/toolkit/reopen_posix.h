// A second File for a file that a conversion holds open, for the data path
// to drive and close. Never the file's name opened again: by now that may
// lead to another file.
#pragma once

#include "platform/host/file.h"

namespace platform {

// A File of its own for the file open as `descriptor`, for reading, or for
// writing with `forWriting`: on Linux the same file opened anew through
// /proc/self/fd, with an offset of its own (reopen_linux.cpp); elsewhere a
// duplicate of the descriptor, which shares its offset (reopen_none.cpp).
Result<File> reopenDescriptor(int descriptor, bool forWriting);

}  // namespace platform
