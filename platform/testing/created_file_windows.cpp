// A file created for writing on Windows hosts.
#include "platform/host/files_windows.h"
#include "platform/host/native_handle.h"
#include "platform/host/windows_host.h"
#include "platform/testing/created_file.h"

namespace platform {

Result<File> createForWriting(const std::string& path) {
  const std::wstring name = hostName(path);
  // OPEN_ALWAYS and then truncating, rather than CREATE_ALWAYS, which refuses
  // an existing hidden or system file and rewrites a file's attributes.
  const HANDLE handle = ::CreateFileW(name.c_str(), GENERIC_WRITE, FILE_SHARE_READ, nullptr, OPEN_ALWAYS,
                                      FILE_ATTRIBUTE_NORMAL, nullptr);
  if (handle == INVALID_HANDLE_VALUE) return {openFailure(::GetLastError(), name), File()};
  File file = adoptNativeHandle(reinterpret_cast<std::intptr_t>(handle));
  if (::GetFileType(handle) == FILE_TYPE_DISK && !::SetEndOfFile(handle)) {
    return {failureFromError(ErrorKind::openFailed, ::GetLastError()), File()};
  }
  return {Status::success(), std::move(file)};
}

}  // namespace platform
