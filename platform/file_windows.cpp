// Files on Windows hosts: CreateFileW/ReadFile/WriteFile/CloseHandle on
// handles, names turned from the program's WTF-8 into UTF-16 at each call;
// GetLastError becomes a Status here and nowhere else.
#include <algorithm>
#include <cstring>
#include <limits>

#include "platform/file.h"
#include "platform/wide_names.h"
#include "platform/windows_host.h"

namespace platform {
namespace {

// The host's calls take wchar_t, which is UTF-16 on Windows.
std::wstring hostName(const std::string& path) {
  const std::u16string wide = wideName(path);
  return std::wstring(wide.begin(), wide.end());
}

HANDLE toHandle(std::intptr_t handle) { return reinterpret_cast<HANDLE>(handle); }
std::intptr_t fromHandle(HANDLE handle) { return reinterpret_cast<std::intptr_t>(handle); }

bool isDirectoryName(const std::wstring& name) {
  const DWORD attributes = ::GetFileAttributesW(name.c_str());
  return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
}

std::string describe(DWORD error) {
  char* text = nullptr;
  const DWORD length =
      ::FormatMessageA(FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
                       nullptr, error, 0, reinterpret_cast<char*>(&text), 0, nullptr);
  std::string detail = "error " + std::to_string(error);
  if (length > 0 && text != nullptr) {
    std::string message(text, length);
    while (!message.empty() && (message.back() == '\n' || message.back() == '\r' || message.back() == ' ')) {
      message.pop_back();
    }
    detail += ": " + message;
  }
  if (text != nullptr) ::LocalFree(text);
  return detail;
}

Status failureFromError(ErrorKind kind, DWORD error) { return Status::failure(kind, describe(error)); }

// An open or create that failed. A directory is refused with
// ERROR_ACCESS_DENIED, so that error is told apart by looking at the name.
Status openFailure(DWORD error, const std::wstring& name) {
  switch (error) {
    case ERROR_FILE_NOT_FOUND:
    case ERROR_PATH_NOT_FOUND:
    case ERROR_INVALID_DRIVE:
    case ERROR_BAD_NETPATH:
    case ERROR_BAD_NET_NAME:
    case ERROR_BAD_UNIT:
    case ERROR_NOT_READY:
      return failureFromError(ErrorKind::notFound, error);
    case ERROR_ACCESS_DENIED:
      if (isDirectoryName(name)) return Status::failure(ErrorKind::isDirectory, "is a directory");
      return failureFromError(ErrorKind::accessDenied, error);
    case ERROR_SHARING_VIOLATION:
    case ERROR_LOCK_VIOLATION:
    case ERROR_WRITE_PROTECT:
    case ERROR_PRIVILEGE_NOT_HELD:
      return failureFromError(ErrorKind::accessDenied, error);
    default:
      return failureFromError(ErrorKind::openFailed, error);
  }
}

// The identity of a file: its volume and its number on that volume.
// FileIdInfo has the 128-bit numbers that ReFS needs; the older 64-bit index
// serves where the host lacks it.
struct FileIdentity {
  bool wideKnown = false;
  FILE_ID_INFO wide{};
  bool narrowKnown = false;
  DWORD volume = 0;
  unsigned long long index = 0;
};

FileIdentity identityOf(const std::wstring& name) {
  FileIdentity identity;
  // No access asked for and every sharing allowed: the file is only looked
  // at. Backup semantics let a directory be opened too; links are followed.
  const HANDLE handle = ::CreateFileW(name.c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                      nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
  if (handle == INVALID_HANDLE_VALUE) return identity;
  identity.wideKnown =
      ::GetFileInformationByHandleEx(handle, FileIdInfo, &identity.wide, sizeof identity.wide) != FALSE;
  BY_HANDLE_FILE_INFORMATION info{};
  if (::GetFileInformationByHandle(handle, &info)) {
    identity.narrowKnown = true;
    identity.volume = info.dwVolumeSerialNumber;
    identity.index = (static_cast<unsigned long long>(info.nFileIndexHigh) << 32) | info.nFileIndexLow;
  }
  ::CloseHandle(handle);
  return identity;
}

}  // namespace

File::~File() {
  if (isOpen()) ::CloseHandle(toHandle(handle_));
}

File::File(File&& other) noexcept : handle_(other.handle_) { other.handle_ = kNoHandle; }

File& File::operator=(File&& other) noexcept {
  if (this != &other) {
    if (isOpen()) ::CloseHandle(toHandle(handle_));
    handle_ = other.handle_;
    other.handle_ = kNoHandle;
  }
  return *this;
}

Result<std::size_t> File::read(unsigned char* buffer, std::size_t capacity) {
  const DWORD asked = static_cast<DWORD>(std::min<std::size_t>(capacity, std::numeric_limits<DWORD>::max()));
  DWORD got = 0;
  if (::ReadFile(toHandle(handle_), buffer, asked, &got, nullptr)) return {Status::success(), got};
  const DWORD error = ::GetLastError();
  // The far end of a pipe closing is the end of its data.
  if (error == ERROR_HANDLE_EOF || error == ERROR_BROKEN_PIPE) return {Status::success(), 0};
  return {failureFromError(ErrorKind::readFailed, error), 0};
}

Status File::write(const unsigned char* data, std::size_t size) {
  while (size > 0) {
    // One call takes at most a DWORD's worth; stay well below it.
    const DWORD chunk = static_cast<DWORD>(std::min<std::size_t>(size, 1u << 30));
    DWORD put = 0;
    if (!::WriteFile(toHandle(handle_), data, chunk, &put, nullptr)) {
      return failureFromError(ErrorKind::writeFailed, ::GetLastError());
    }
    if (put == 0) return Status::failure(ErrorKind::writeFailed, "no progress");
    data += put;
    size -= put;
  }
  return Status::success();
}

Status File::truncate() {
  // The end of the file is set where the file pointer stands.
  const HANDLE handle = toHandle(handle_);
  LARGE_INTEGER start{};
  if (!::SetFilePointerEx(handle, start, nullptr, FILE_BEGIN) || !::SetEndOfFile(handle)) {
    return failureFromError(ErrorKind::writeFailed, ::GetLastError());
  }
  return Status::success();
}

Status File::close() {
  if (!isOpen()) return Status::success();
  const HANDLE handle = toHandle(handle_);
  handle_ = kNoHandle;
  if (!::CloseHandle(handle)) return failureFromError(ErrorKind::writeFailed, ::GetLastError());
  return Status::success();
}

// No copy inside the host of ours here: the bytes go through the program.
void File::copyRestInHost(File&) {}

Result<File> openForReading(const std::string& path) {
  const std::wstring name = hostName(path);
  // Others may go on reading and writing it, as on other hosts.
  const HANDLE handle = ::CreateFileW(name.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                                      OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL | FILE_FLAG_SEQUENTIAL_SCAN, nullptr);
  if (handle == INVALID_HANDLE_VALUE) return {openFailure(::GetLastError(), name), File()};
  File file(fromHandle(handle));
  BY_HANDLE_FILE_INFORMATION info{};
  if (::GetFileType(handle) == FILE_TYPE_DISK && ::GetFileInformationByHandle(handle, &info) &&
      (info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0) {
    return {Status::failure(ErrorKind::isDirectory, "is a directory"), File()};
  }
  return {Status::success(), std::move(file)};
}

Result<File> createForWriting(const std::string& path) {
  const std::wstring name = hostName(path);
  // OPEN_ALWAYS and then truncating, rather than CREATE_ALWAYS, which refuses
  // an existing hidden or system file and rewrites a file's attributes.
  const HANDLE handle = ::CreateFileW(name.c_str(), GENERIC_WRITE, FILE_SHARE_READ, nullptr, OPEN_ALWAYS,
                                      FILE_ATTRIBUTE_NORMAL, nullptr);
  if (handle == INVALID_HANDLE_VALUE) return {openFailure(::GetLastError(), name), File()};
  File file(fromHandle(handle));
  if (::GetFileType(handle) == FILE_TYPE_DISK && !::SetEndOfFile(handle)) {
    return {failureFromError(ErrorKind::openFailed, ::GetLastError()), File()};
  }
  return {Status::success(), std::move(file)};
}

bool sameFile(const std::string& first, const std::string& second) {
  const FileIdentity a = identityOf(hostName(first));
  const FileIdentity b = identityOf(hostName(second));
  if (a.wideKnown && b.wideKnown) {
    return a.wide.VolumeSerialNumber == b.wide.VolumeSerialNumber &&
           std::memcmp(&a.wide.FileId, &b.wide.FileId, sizeof a.wide.FileId) == 0;
  }
  return a.narrowKnown && b.narrowKnown && a.volume == b.volume && a.index == b.index;
}

void removeIfRegularFile(const std::string& path) {
  // The name is opened without following a link, checked through the handle
  // and deleted through it, so what is deleted is what was checked.
  const HANDLE handle =
      ::CreateFileW(hostName(path).c_str(), DELETE, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                    nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS | FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
  if (handle == INVALID_HANDLE_VALUE) return;
  BY_HANDLE_FILE_INFORMATION info{};
  if (::GetFileType(handle) == FILE_TYPE_DISK && ::GetFileInformationByHandle(handle, &info) &&
      (info.dwFileAttributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_REPARSE_POINT)) == 0) {
    FILE_DISPOSITION_INFO disposition{};
    disposition.DeleteFile = TRUE;
    ::SetFileInformationByHandle(handle, FileDispositionInfo, &disposition, sizeof disposition);
  }
  ::CloseHandle(handle);
}

}  // namespace platform
