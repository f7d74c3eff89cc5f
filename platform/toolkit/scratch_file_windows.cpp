// A scratch file on Windows hosts: a new name in the user's temporary
// directory, opened with the C runtime's "D" mode, which has the system
// delete the file when it is closed or the process ends.
#include <cerrno>
#include <cstdio>

#include "platform/host/windows_host.h"
#include "platform/toolkit/scratch_file.h"

namespace platform {

std::FILE* openScratchFile() {
  wchar_t directory[MAX_PATH + 1] = {};
  const DWORD length = ::GetTempPathW(MAX_PATH + 1, directory);
  wchar_t name[MAX_PATH + 1] = {};
  if (length == 0 || length > MAX_PATH || ::GetTempFileNameW(directory, L"qlx", 0, name) == 0) {
    errno = EACCES;
    return nullptr;
  }
  std::FILE* file = ::_wfopen(name, L"w+bD");
  if (file == nullptr) ::DeleteFileW(name);
  return file;
}

}  // namespace platform
