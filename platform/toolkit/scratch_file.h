// A file of the process's own for bytes that do not fit in memory: no name
// that another program could open, removed by the host when it is closed or
// the process ends. For quillix-dat git-filter, which holds an answer until
// git has sent all of a file.
#pragma once

#include <cstdio>

namespace platform {

// A new, empty scratch file open for writing and reading (binary); nullptr
// with errno set where the host gives none. Closed by std::fclose.
// scratch_file_posix.cpp (std::tmpfile), scratch_file_windows.cpp (in the
// user's temporary directory: the C runtime's own tmpfile makes its file in
// the drive's root, which Windows refuses to most users).
std::FILE* openScratchFile();

}  // namespace platform
