// A scratch file on POSIX hosts: tmpfile(3), which removes its name at once.
#include "platform/toolkit/scratch_file.h"

namespace platform {

std::FILE* openScratchFile() { return std::tmpfile(); }

}  // namespace platform
