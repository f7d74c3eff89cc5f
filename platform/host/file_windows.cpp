// Files on Windows hosts: CreateFileW/ReadFile/WriteFile/CloseHandle on
// handles, names turned from the program's WTF-8 into UTF-16 at each call;
// GetLastError becomes a Status here and nowhere else.
#include <algorithm>
#include <cstring>
#include <limits>

#include "platform/host/file.h"
#include "platform/host/files_windows.h"
#include "platform/host/long_names.h"
#include "platform/host/native_handle.h"
#include "platform/host/wide_names.h"
#include "platform/host/windows_host.h"
#include "platform/placement/output_file.h"
#include "platform/placement/output_removal_windows.h"

namespace platform {
namespace {

HANDLE toHandle(std::intptr_t handle) { return reinterpret_cast<HANDLE>(handle); }
std::intptr_t fromHandle(HANDLE handle) { return reinterpret_cast<std::intptr_t>(handle); }

bool isDirectoryName(const std::wstring& name) {
  const DWORD attributes = ::GetFileAttributesW(name.c_str());
  return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
}

}  // namespace

// --- what the Windows host's file code shares (platform/host/files_windows.h)

std::string errorText(DWORD error) {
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

std::wstring wholeNameOf(const std::wstring& name) {
  std::wstring whole(MAX_PATH, L'\0');
  for (;;) {
    const DWORD length = ::GetFullPathNameW(name.c_str(), static_cast<DWORD>(whole.size()), whole.data(), nullptr);
    if (length == 0) return {};
    // Too small a buffer gets the length it needs, its NUL counted.
    if (length < whole.size()) return whole.substr(0, length);
    whole.resize(length);
  }
}

// The host's calls take wchar_t, which is UTF-16 on Windows. A name longer
// than the host's old limit once made whole goes in the long form.
std::wstring hostName(const std::string& path) {
  const std::u16string wide = wideName(path);
  const std::wstring whole = wholeNameOf(std::wstring(wide.begin(), wide.end()));
  const std::u16string host = longNameForm(wide, std::u16string(whole.begin(), whole.end()));
  return std::wstring(host.begin(), host.end());
}

Status failureFromError(ErrorKind kind, DWORD error) { return Status::failure(kind, errorText(error)); }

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
    case ERROR_DIRECTORY:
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

namespace {

FileIdentity identityOfHandle(HANDLE handle) {
  FileIdentity identity;
  identity.wideKnown =
      ::GetFileInformationByHandleEx(handle, FileIdInfo, &identity.wide, sizeof identity.wide) != FALSE;
  BY_HANDLE_FILE_INFORMATION info{};
  if (::GetFileInformationByHandle(handle, &info)) {
    identity.narrowKnown = true;
    identity.volume = info.dwVolumeSerialNumber;
    identity.index = (static_cast<unsigned long long>(info.nFileIndexHigh) << 32) | info.nFileIndexLow;
  }
  return identity;
}

FileIdentity identityOf(const std::wstring& name) {
  // No access asked for and every sharing allowed: the file is only looked
  // at. Backup semantics let a directory be opened too; links are followed.
  const HANDLE handle = ::CreateFileW(name.c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                      nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
  if (handle == INVALID_HANDLE_VALUE) return FileIdentity();
  const FileIdentity identity = identityOfHandle(handle);
  ::CloseHandle(handle);
  return identity;
}

bool sameIdentity(const FileIdentity& a, const FileIdentity& b) {
  if (a.wideKnown && b.wideKnown) {
    return a.wide.VolumeSerialNumber == b.wide.VolumeSerialNumber &&
           std::memcmp(&a.wide.FileId, &b.wide.FileId, sizeof a.wide.FileId) == 0;
  }
  return a.narrowKnown && b.narrowKnown && a.volume == b.volume && a.index == b.index;
}

HANDLE handleOf(const File& file) { return toHandle(nativeHandle(file)); }

// Deletes `name` when it is, right now, the regular file `identity`: checked
// and deleted through one handle, a final link not followed, so what is
// deleted is what was checked.
void deleteNamedFile(const std::wstring& name, const FileIdentity& identity) {
  const HANDLE handle = ::CreateFileW(
      name.c_str(), DELETE | FILE_READ_ATTRIBUTES, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
      OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS | FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
  if (handle == INVALID_HANDLE_VALUE) return;
  if (sameIdentity(identityOfHandle(handle), identity)) markForDeletion(handle);
  ::CloseHandle(handle);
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
  const HANDLE handle = toHandle(handle_);
  // A device, a pipe or a console is left as it is.
  if (::GetFileType(handle) != FILE_TYPE_DISK) return Status::success();
  // The end of the file is set where the file pointer stands.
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

Result<File> openExistingOutput(const std::string& path, bool& created) {
  created = false;
  const std::wstring name = hostName(path);
  // Opened for its deletion too, so that an output written in place that
  // fails is removed through this very handle. Where that is refused
  // (another program holds the file without sharing its deletion; the input,
  // held so, is the output) it is opened for writing alone.
  HANDLE handle = ::CreateFileW(name.c_str(), GENERIC_WRITE | DELETE, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                                FILE_ATTRIBUTE_NORMAL, nullptr);
  DWORD error = ::GetLastError();
  if (handle == INVALID_HANDLE_VALUE && error != ERROR_FILE_NOT_FOUND && error != ERROR_PATH_NOT_FOUND) {
    handle = ::CreateFileW(name.c_str(), GENERIC_WRITE, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                           FILE_ATTRIBUTE_NORMAL, nullptr);
    error = ::GetLastError();
  }
  if (handle != INVALID_HANDLE_VALUE) return {Status::success(), File(fromHandle(handle))};
  // Nothing there (a missing directory included): beginOutput() creates it
  // aside, and tells a missing directory then.
  if (error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND) return {Status::success(), File()};
  return {openFailure(error, name), File()};
}

bool sameFile(const std::string& first, const std::string& second) {
  return sameIdentity(identityOf(hostName(first)), identityOf(hostName(second)));
}

bool sameFile(const File& first, const File& second) {
  // A device, a pipe or a console has no identity of its own.
  if (::GetFileType(handleOf(first)) != FILE_TYPE_DISK || ::GetFileType(handleOf(second)) != FILE_TYPE_DISK) {
    return false;
  }
  return sameIdentity(identityOfHandle(handleOf(first)), identityOfHandle(handleOf(second)));
}

bool isStandardStreamFile(const File& output) {
  const HANDLE handle = handleOf(output);
  if (::GetFileType(handle) != FILE_TYPE_DISK) return false;
  for (const DWORD stream : {STD_OUTPUT_HANDLE, STD_ERROR_HANDLE}) {
    const HANDLE written = ::GetStdHandle(stream);
    if (written == nullptr || written == INVALID_HANDLE_VALUE || ::GetFileType(written) != FILE_TYPE_DISK)
      continue;
    if (sameIdentity(identityOfHandle(written), identityOfHandle(handle))) return true;
  }
  return false;
}

Removal markForDeletion(HANDLE handle) {
  BY_HANDLE_FILE_INFORMATION info{};
  if (::GetFileType(handle) != FILE_TYPE_DISK || !::GetFileInformationByHandle(handle, &info) ||
      (info.dwFileAttributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_REPARSE_POINT)) != 0) {
    return Removal::leftAlone;
  }
  FILE_DISPOSITION_INFO disposition{};
  disposition.DeleteFile = TRUE;
  if (!::SetFileInformationByHandle(handle, FileDispositionInfo, &disposition, sizeof disposition)) {
    return Removal::mustCut;
  }
  // Its other names keep the file.
  return info.nNumberOfLinks > 1 ? Removal::mustCut : Removal::deleted;
}

void cutToNothing(HANDLE handle) {
  LARGE_INTEGER start{};
  if (::SetFilePointerEx(handle, start, nullptr, FILE_BEGIN)) ::SetEndOfFile(handle);
}

PendingRemoval removeThroughHandle(HANDLE handle) {
  PendingRemoval pending;
  if (markForDeletion(handle) != Removal::mustCut) return pending;
  cutToNothing(handle);
  pending.byName = true;
  pending.identity = identityOfHandle(handle);
  return pending;
}

void finishRemoval(const PendingRemoval& pending, const std::string& path) {
  if (pending.byName) deleteNamedFile(hostName(path), pending.identity);
}

void removeWritten(File& output, const std::string& path) {
  const PendingRemoval pending = removeThroughHandle(handleOf(output));
  ignoreFailure(output.close());
  finishRemoval(pending, path);
}

void removeIfRegularFile(const std::string& path) {
  // The name is opened without following a link, checked through the handle
  // and deleted through it, so what is deleted is what was checked.
  const HANDLE handle =
      ::CreateFileW(hostName(path).c_str(), DELETE, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                    nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS | FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
  if (handle == INVALID_HANDLE_VALUE) return;
  markForDeletion(handle);
  ::CloseHandle(handle);
}

std::wstring temporaryNamePart() {
  static constexpr wchar_t kAlphabet[] = L"ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
  thread_local unsigned long long counter = 0;
  LARGE_INTEGER now{};
  ::QueryPerformanceCounter(&now);
  unsigned long long mixed = static_cast<unsigned long long>(now.QuadPart) ^
                             (static_cast<unsigned long long>(::GetCurrentProcessId()) << 32) ^
                             (static_cast<unsigned long long>(::GetCurrentThreadId()) << 16) ^
                             (++counter * 0x9E3779B97F4A7C15ull) ^ ::GetTickCount64();
  std::wstring part;
  for (int i = 0; i < 10; ++i) {
    // splitmix64's finaliser spreads every bit of the seed over the result.
    mixed += 0x9E3779B97F4A7C15ull;
    unsigned long long z = mixed;
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
    z ^= z >> 31;
    part += kAlphabet[z % (sizeof kAlphabet / sizeof kAlphabet[0] - 1)];
  }
  return part;
}

std::size_t lastPartOf(const std::wstring& name) {
  const std::size_t separator = name.find_last_of(L"\\/");
  if (separator != std::wstring::npos) return separator + 1;
  return name.size() >= 2 && name[1] == L':' ? 2 : 0;
}

std::wstring finalNameOf(HANDLE handle) {
  std::wstring name(MAX_PATH, L'\0');
  for (;;) {
    const DWORD length =
        ::GetFinalPathNameByHandleW(handle, name.data(), static_cast<DWORD>(name.size()), VOLUME_NAME_DOS);
    if (length == 0) return {};
    if (length < name.size()) return name.substr(0, length);
    name.resize(length + 1);
  }
}

bool setDeletion(HANDLE handle, bool deleted) {
  FILE_DISPOSITION_INFO disposition{};
  disposition.DeleteFile = deleted ? TRUE : FALSE;
  return ::SetFileInformationByHandle(handle, FileDispositionInfo, &disposition, sizeof disposition) != FALSE;
}

HANDLE createTemporaryFile(const std::wstring& directory, DWORD attributes, std::wstring& name, DWORD& error) {
  HANDLE made = INVALID_HANDLE_VALUE;
  error = ERROR_FILE_EXISTS;
  for (int attempt = 0; attempt < 100 && made == INVALID_HANDLE_VALUE && error == ERROR_FILE_EXISTS; ++attempt) {
    name = directory + L".quillix-" + temporaryNamePart();
    made = ::CreateFileW(name.c_str(), GENERIC_WRITE | DELETE, FILE_SHARE_READ, nullptr, CREATE_NEW, attributes,
                         nullptr);
    error = ::GetLastError();
  }
  return made;
}

// The temporary file carries a deletion mark from right after its creation,
// so that the system removes it when the process ends in any way before the
// rename; a Ctrl-C in the instant between waits (InterruptGuard::
// holdUntilArmed()).
Result<OutputFile> beginOutput(const std::string& outputName, File existing, const File* /*modeSource*/) {
  DWORD attributes = FILE_ATTRIBUTE_NORMAL;
  std::wstring target;
  if (existing.isOpen()) {
    const HANDLE handle = handleOf(existing);
    BY_HANDLE_FILE_INFORMATION info{};
    if (::GetFileType(handle) != FILE_TYPE_DISK || !::GetFileInformationByHandle(handle, &info) ||
        info.nNumberOfLinks > 1) {
      return writeInPlace(outputName, std::move(existing));
    }
    // The replacement looks as the file did: hidden, system or archived.
    attributes = info.dwFileAttributes & (FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM | FILE_ATTRIBUTE_ARCHIVE |
                                          FILE_ATTRIBUTE_NOT_CONTENT_INDEXED);
    if (attributes == 0) attributes = FILE_ATTRIBUTE_NORMAL;
    target = finalNameOf(handle);
  } else if (outputName.empty() || outputName.back() == '\\' || outputName.back() == '/') {
    return {Status::failure(outputName.empty() ? ErrorKind::notFound : ErrorKind::isDirectory,
                            outputName.empty() ? "no name" : "is a directory"),
            OutputFile()};
  }
  if (target.empty()) target = hostName(outputName);
  const std::wstring directory = target.substr(0, lastPartOf(target));
  std::wstring temporary;
  DWORD error = 0;
  const HANDLE made = createTemporaryFile(directory, attributes, temporary, error);
  if (made == INVALID_HANDLE_VALUE) {
    // A directory that takes no new file, for a file that may be written.
    if (existing.isOpen() && error == ERROR_ACCESS_DENIED) return writeInPlace(outputName, std::move(existing));
    return {openFailure(error, temporary), OutputFile()};
  }
  File file(fromHandle(made));
  if (!setDeletion(made, true)) {
    // Without the mark the system would leave the file behind the process.
    const DWORD refused = ::GetLastError();
    ::CloseHandle(made);
    file = File();
    ::DeleteFileW(temporary.c_str());
    return {failureFromError(ErrorKind::openFailed, refused), OutputFile()};
  }
  // Closed, so that the rename over it is not refused by this program's own
  // handle, which does not share its deletion.
  ignoreFailure(existing.close());
  OutputFile output;
  output.file = std::move(file);
  output.writtenName = narrowName(std::u16string(temporary.begin(), temporary.end()));
  output.targetName = narrowName(std::u16string(target.begin(), target.end()));
  output.outputName = outputName;
  return {Status::success(), std::move(output)};
}

// Renamed through its own handle, with the deletion mark cleared just
// before: there is no moment at which the file is neither marked nor in
// place.
Status placeOutput(OutputFile& output, const File* input) {
  if (output.inPlace) return output.file.close();
  const HANDLE handle = handleOf(output.file);
  if (input != nullptr && ::GetFileType(handleOf(*input)) == FILE_TYPE_DISK &&
      sameIdentity(identityOf(hostName(output.outputName)), identityOfHandle(handleOf(*input)))) {
    return Status::failure(ErrorKind::sameFile, "the name leads to the input");
  }
  const std::u16string wideTarget = wideName(output.targetName);
  const std::wstring target(wideTarget.begin(), wideTarget.end());
  std::string buffer(sizeof(FILE_RENAME_INFO) + (target.size() + 1) * sizeof(wchar_t), '\0');
  auto* rename = reinterpret_cast<FILE_RENAME_INFO*>(buffer.data());
  rename->ReplaceIfExists = TRUE;
  rename->RootDirectory = nullptr;
  rename->FileNameLength = static_cast<DWORD>(target.size() * sizeof(wchar_t));
  std::memcpy(rename->FileName, target.c_str(), (target.size() + 1) * sizeof(wchar_t));
  if (!setDeletion(handle, false)) return failureFromError(ErrorKind::writeFailed, ::GetLastError());
  if (!::SetFileInformationByHandle(handle, FileRenameInfo, rename, static_cast<DWORD>(buffer.size()))) {
    const DWORD error = ::GetLastError();
    setDeletion(handle, true);
    return failureFromError(ErrorKind::writeFailed, error);
  }
  return output.file.close();
}

}  // namespace platform
