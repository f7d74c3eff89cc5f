// The files of a conversion of many files on Windows hosts. A held directory
// is a handle opened without sharing its deletion, so that nobody renames,
// removes or replaces it while it is held; every name below it is opened
// relative to that handle (NtCreateFile with a root directory), one name at
// a time and as itself: a reparse point (a symbolic link, a junction) is
// never followed. The walk reads each directory through its handle
// (FileIdBothDirectoryInfo), which gives each file's id with its name.
// Outputs are written aside as quillix's are (platform/host/file_windows.cpp): a
// temporary file that carries a deletion mark from its creation, renamed
// into place through its own handle, relative to the held directory. Names
// are turned from the program's WTF-8 into UTF-16 at each call; GetLastError
// and the NT calls' statuses become a Status here.
//
// ntdll, in every process, is not linked: its calls are looked up in it
// when first needed, so the program loads no DLL beyond kernel32's set.
//
// A handle is kept in the descriptor slots of HeldDirectory, TreeInput and
// AsideOutput: INVALID_HANDLE_VALUE is -1 there as it is here, and a real
// handle is never negative.
#include <algorithm>
#include <bit>
#include <cstring>
#include <limits>
#include <string_view>

#include "platform/host/files_windows.h"
#include "platform/host/long_names.h"
#include "platform/host/native_handle.h"
#include "platform/host/wide_names.h"
#include "platform/host/windows_host.h"
#include "platform/toolkit/tree_files.h"

// After <windows.h>: NtCreateFile's structures and flags.
#include <winternl.h>

namespace platform {
namespace {

std::intptr_t toDescriptor(HANDLE handle) { return reinterpret_cast<std::intptr_t>(handle); }
HANDLE toHandle(std::intptr_t descriptor) { return reinterpret_cast<HANDLE>(descriptor); }

std::string programName(const std::wstring& name) { return narrowName(std::u16string(name.begin(), name.end())); }

std::wstring wideOf(const std::string& name) {
  const std::u16string wide = wideName(name);
  return std::wstring(wide.begin(), wide.end());
}

bool isSeparator(wchar_t c) { return c == L'\\' || c == L'/'; }

FILETIME fileTime(std::int64_t value) {
  const auto bits = static_cast<std::uint64_t>(value);
  return {static_cast<DWORD>(bits & 0xFFFFFFFFu), static_cast<DWORD>(bits >> 32)};
}

// --- ntdll's calls

using CreateFileCall = NTSTATUS(NTAPI*)(PHANDLE, ACCESS_MASK, POBJECT_ATTRIBUTES, PIO_STATUS_BLOCK, PLARGE_INTEGER,
                                        ULONG, ULONG, ULONG, ULONG, PVOID, ULONG);
using SetInformationCall = NTSTATUS(NTAPI*)(HANDLE, PIO_STATUS_BLOCK, PVOID, ULONG, ULONG);
using ErrorOfStatusCall = ULONG(NTAPI*)(NTSTATUS);

struct NtCalls {
  CreateFileCall createFile = nullptr;
  SetInformationCall setInformation = nullptr;
  ErrorOfStatusCall errorOf = nullptr;
};

template <typename Call>
Call lookUp(HMODULE module, const char* name) {
  // Through void (*)(), which every function pointer converts from and to
  // without a warning.
  return reinterpret_cast<Call>(reinterpret_cast<void (*)()>(::GetProcAddress(module, name)));
}

const NtCalls& ntCalls() {
  static const NtCalls calls = [] {
    NtCalls found;
    const HMODULE ntdll = ::GetModuleHandleW(L"ntdll.dll");
    if (ntdll == nullptr) return found;
    found.createFile = lookUp<CreateFileCall>(ntdll, "NtCreateFile");
    found.setInformation = lookUp<SetInformationCall>(ntdll, "NtSetInformationFile");
    found.errorOf = lookUp<ErrorOfStatusCall>(ntdll, "RtlNtStatusToDosError");
    return found;
  }();
  return calls;
}

// The statuses told apart here.
constexpr NTSTATUS kNotImplemented = static_cast<NTSTATUS>(0xC0000002);
constexpr NTSTATUS kNameInvalid = static_cast<NTSTATUS>(0xC0000033);
constexpr NTSTATUS kNameCollision = static_cast<NTSTATUS>(0xC0000035);
constexpr NTSTATUS kIsADirectory = static_cast<NTSTATUS>(0xC00000BA);
constexpr NTSTATUS kNotADirectory = static_cast<NTSTATUS>(0xC0000103);

// The classes of NtSetInformationFile's renames, and the flags of the
// newer one (from Windows 10 1607 on).
constexpr ULONG kRenameInformation = 10;
constexpr ULONG kRenameInformationEx = 65;
constexpr ULONG kRenameReplaceIfExists = 0x1;
constexpr ULONG kRenamePosixSemantics = 0x2;

DWORD errorOfStatus(NTSTATUS status) {
  const NtCalls& nt = ntCalls();
  return nt.errorOf == nullptr ? ERROR_GEN_FAILURE : static_cast<DWORD>(nt.errorOf(status));
}

bool notFound(NTSTATUS status) {
  const DWORD error = errorOfStatus(status);
  return error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND;
}

// What a failed open or rename below a held directory tells the user.
Status failureOfStatus(NTSTATUS status, ErrorKind otherwise = ErrorKind::openFailed) {
  if (status == kIsADirectory) return Status::failure(ErrorKind::isDirectory, "is a directory");
  if (status == kNotADirectory) return Status::failure(ErrorKind::openFailed, "not a directory");
  const DWORD error = errorOfStatus(status);
  switch (error) {
    case ERROR_FILE_NOT_FOUND:
    case ERROR_PATH_NOT_FOUND:
    case ERROR_BAD_NETPATH:
    case ERROR_BAD_NET_NAME:
    case ERROR_NOT_READY:
      return failureFromError(ErrorKind::notFound, error);
    case ERROR_ACCESS_DENIED:
    case ERROR_SHARING_VIOLATION:
    case ERROR_LOCK_VIOLATION:
    case ERROR_WRITE_PROTECT:
    case ERROR_PRIVILEGE_NOT_HELD:
      return failureFromError(ErrorKind::accessDenied, error);
    default:
      return failureFromError(otherwise, error);
  }
}

// What an open below a held directory asks for.
struct Opening {
  ACCESS_MASK access = 0;
  ULONG share = 0;
  ULONG disposition = FILE_OPEN;  // or FILE_CREATE
  ULONG options = 0;              // FILE_DIRECTORY_FILE, FILE_NON_DIRECTORY_FILE, ...
  ULONG attributes = FILE_ATTRIBUTE_NORMAL;
  bool followReparsePoint = false;
};

// What every open shares: the file may be read, written, renamed and
// removed meanwhile (the conversion in place renames its output over it).
constexpr ULONG kEveryShare = FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE;
// A held directory: listed, opened below and looked at. Others may read and
// write in it, but not rename, remove or replace it while it is held.
constexpr ACCESS_MASK kDirectoryAccess = FILE_LIST_DIRECTORY | FILE_TRAVERSE | FILE_READ_ATTRIBUTES;
constexpr ULONG kDirectoryShare = FILE_SHARE_READ | FILE_SHARE_WRITE;

// Opens `name` of the directory open as `directory` through that handle,
// nothing above it looked up again; a reparse point is opened as itself
// unless `opening` says otherwise. The handle is synchronous, as
// CreateFileW's without FILE_FLAG_OVERLAPPED. INVALID_HANDLE_VALUE, with
// the host's `status`, on failure.
HANDLE openBelow(HANDLE directory, std::wstring name, const Opening& opening, NTSTATUS& status) {
  const NtCalls& nt = ntCalls();
  if (nt.createFile == nullptr) {
    status = kNotImplemented;
    return INVALID_HANDLE_VALUE;
  }
  // A name's length is counted in bytes, in 16 bits.
  if (name.size() * sizeof(wchar_t) > 0xFFFE) {
    status = kNameInvalid;
    return INVALID_HANDLE_VALUE;
  }
  UNICODE_STRING text{};
  text.Buffer = name.data();
  text.Length = static_cast<USHORT>(name.size() * sizeof(wchar_t));
  text.MaximumLength = text.Length;
  OBJECT_ATTRIBUTES object{};
  object.Length = sizeof object;
  object.RootDirectory = directory;
  object.ObjectName = &text;
  // As CreateFileW takes names.
  object.Attributes = OBJ_CASE_INSENSITIVE;
  IO_STATUS_BLOCK io{};
  HANDLE handle = INVALID_HANDLE_VALUE;
  const ULONG options =
      opening.options | FILE_SYNCHRONOUS_IO_NONALERT | (opening.followReparsePoint ? 0 : FILE_OPEN_REPARSE_POINT);
  status = nt.createFile(&handle, opening.access | SYNCHRONIZE, &object, &io, nullptr, opening.attributes,
                         opening.share, opening.disposition, options, nullptr, 0);
  return status >= 0 ? handle : INVALID_HANDLE_VALUE;
}

// Renames the file open as `file` to `name` of the directory open as
// `directory`. Where `replacing`, an existing file of that name is
// replaced, with the host's POSIX semantics where it has them (a file that
// others hold open, sharing its deletion, may be replaced), else as the
// host always did.
NTSTATUS renameBelow(HANDLE file, HANDLE directory, const std::wstring& name, bool replacing) {
  const NtCalls& nt = ntCalls();
  if (nt.setInformation == nullptr) return kNotImplemented;
  std::string buffer(sizeof(FILE_RENAME_INFO) + (name.size() + 1) * sizeof(wchar_t), '\0');
  auto* rename = reinterpret_cast<FILE_RENAME_INFO*>(buffer.data());
  rename->RootDirectory = directory;
  rename->FileNameLength = static_cast<DWORD>(name.size() * sizeof(wchar_t));
  std::memcpy(rename->FileName, name.c_str(), (name.size() + 1) * sizeof(wchar_t));
  IO_STATUS_BLOCK io{};
  const auto size = static_cast<ULONG>(buffer.size());
  if (replacing) {
    // The flags share their place with ReplaceIfExists.
    const ULONG flags = kRenameReplaceIfExists | kRenamePosixSemantics;
    std::memcpy(buffer.data(), &flags, sizeof flags);
    if (nt.setInformation(file, &io, rename, size, kRenameInformationEx) >= 0) return 0;
    std::memset(buffer.data(), 0, sizeof flags);
    rename->ReplaceIfExists = TRUE;
  }
  return nt.setInformation(file, &io, rename, size, kRenameInformation);
}

// --- what a file is

// The attributes of the file open as `handle`, and its reparse tag where it
// is a reparse point; false where the host cannot tell.
bool attributesOf(HANDLE handle, FILE_ATTRIBUTE_TAG_INFO& info) {
  return ::GetFileInformationByHandleEx(handle, FileAttributeTagInfo, &info, sizeof info) != FALSE;
}

// A reparse point that stands for another name: a symbolic link, a
// junction. The others (compressed, deduplicated or cloud files) hold the
// file's data.
bool isLink(const FILE_ATTRIBUTE_TAG_INFO& info) {
  return (info.FileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0 && IsReparseTagNameSurrogate(info.ReparseTag);
}

// The volume's serial number and the file's 64-bit index, as
// GetFileInformationByHandle gives them (sameFile()'s where the host has no
// other). A file system that numbers no file (an index of 0 or of all
// ones), or whose numbers take more than 64 bits, gives an identity of all
// zero: unknown, never the same as any.
FileIdentity identityOf(DWORD volume, std::uint64_t index) {
  if (index == 0 || index == ~std::uint64_t{0}) return {};
  return {volume, index};
}

FileIdentity identityOfHandle(HANDLE handle, const BY_HANDLE_FILE_INFORMATION& info) {
  FILE_ID_INFO wide{};
  if (::GetFileInformationByHandleEx(handle, FileIdInfo, &wide, sizeof wide)) {
    const unsigned char* high = wide.FileId.Identifier + 8;
    if (std::any_of(high, high + 8, [](unsigned char byte) { return byte != 0; })) return {};
  }
  return identityOf(info.dwVolumeSerialNumber,
                    (static_cast<std::uint64_t>(info.nFileIndexHigh) << 32) | info.nFileIndexLow);
}

FileIdentity identityOfHandle(HANDLE handle) {
  BY_HANDLE_FILE_INFORMATION info{};
  if (!::GetFileInformationByHandle(handle, &info)) return {};
  return identityOfHandle(handle, info);
}

bool known(const FileIdentity& identity) { return identity != FileIdentity{}; }

// Two identities that are known and differ: two files for sure.
bool differ(const FileIdentity& a, const FileIdentity& b) { return known(a) && known(b) && a != b; }

// Opens the directory `part` of the directory open as `directory`, as
// itself, made first with `make` where it is missing. INVALID_HANDLE_VALUE,
// with the reason in `failure`, where it cannot be had or is not a
// directory of its own (a link, a junction).
HANDLE openDirectoryPart(HANDLE directory, const std::wstring& part, bool make, Status& failure) {
  Opening opening{kDirectoryAccess, kDirectoryShare};
  NTSTATUS status = 0;
  HANDLE next = openBelow(directory, part, opening, status);
  if (next == INVALID_HANDLE_VALUE && make && notFound(status)) {
    opening.disposition = FILE_CREATE;
    opening.options = FILE_DIRECTORY_FILE;
    next = openBelow(directory, part, opening, status);
    if (next == INVALID_HANDLE_VALUE && status == kNameCollision) {
      // Made meanwhile by another thread of the run.
      opening.disposition = FILE_OPEN;
      opening.options = 0;
      next = openBelow(directory, part, opening, status);
    }
  }
  if (next == INVALID_HANDLE_VALUE) {
    failure = failureOfStatus(status);
    return INVALID_HANDLE_VALUE;
  }
  FILE_ATTRIBUTE_TAG_INFO info{};
  if (!attributesOf(next, info)) {
    failure = failureFromError(ErrorKind::openFailed, ::GetLastError());
  } else if ((info.FileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0) {
    failure = Status::failure(ErrorKind::changed, "a symbolic link on the way");
  } else if ((info.FileAttributes & FILE_ATTRIBUTE_DIRECTORY) == 0) {
    failure = Status::failure(ErrorKind::openFailed, "not a directory");
  } else {
    return next;
  }
  ::CloseHandle(next);
  return INVALID_HANDLE_VALUE;
}

// The names of `relative`, separated by '/' or '\', without the empty ones
// and ".". False for one that is "..".
bool partsOf(const std::string& relative, std::vector<std::wstring>& parts) {
  std::size_t start = 0;
  while (start <= relative.size()) {
    std::size_t end = relative.find_first_of("/\\", start);
    if (end == std::string::npos) end = relative.size();
    const std::string part = relative.substr(start, end - start);
    start = end + 1;
    if (part == "..") return false;
    if (!part.empty() && part != ".") parts.push_back(wideOf(part));
  }
  return true;
}

HANDLE duplicateOf(HANDLE handle) {
  const HANDLE process = ::GetCurrentProcess();
  HANDLE copy = nullptr;
  if (!::DuplicateHandle(process, handle, process, &copy, 0, FALSE, DUPLICATE_SAME_ACCESS)) {
    return INVALID_HANDLE_VALUE;
  }
  return copy;
}

// Opened only to be looked at: no access asked for, every sharing allowed,
// links followed; a directory too.
HANDLE openToLook(const std::wstring& name) {
  return ::CreateFileW(name.c_str(), 0, kEveryShare, nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
}

// Reads the directory open as `directory`, which it closes, and walks what
// is below it.
void walkDirectory(HANDLE directory, const std::string& path, const std::string& relative, bool withSizes,
                   const std::function<void(WalkedEntry&&)>& visit) {
  BY_HANDLE_FILE_INFORMATION self{};
  const DWORD volume = ::GetFileInformationByHandle(directory, &self) ? self.dwVolumeSerialNumber : 0;
  struct Name {
    std::string name;
    PathKind kind;
    std::uint64_t size;
    FileIdentity identity;
  };
  std::vector<Name> names;
  DWORD ended = ERROR_NO_MORE_FILES;
  {
    // 64 KiB at a time, aligned for the entries' 64-bit fields.
    std::vector<std::uint64_t> buffer(8192);
    const auto bytes = static_cast<DWORD>(buffer.size() * sizeof buffer[0]);
    FILE_INFO_BY_HANDLE_CLASS part = FileIdBothDirectoryRestartInfo;
    while (::GetFileInformationByHandleEx(directory, part, buffer.data(), bytes)) {
      part = FileIdBothDirectoryInfo;
      const auto* at = reinterpret_cast<const unsigned char*>(buffer.data());
      for (;;) {
        const auto* entry = reinterpret_cast<const FILE_ID_BOTH_DIR_INFO*>(at);
        const std::wstring_view wide(entry->FileName, entry->FileNameLength / sizeof(WCHAR));
        if (wide != L"." && wide != L"..") {
          std::string name = narrowName(std::u16string(wide.begin(), wide.end()));
          // Another run's file in progress is no input, nor anything to report.
          if (!isTemporaryName(name)) {
            const DWORD attributes = entry->FileAttributes;
            // A link or a junction is a reparse point; its target is not entered.
            const PathKind kind = (attributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0 ? PathKind::symbolicLink
                                  : (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0   ? PathKind::directory
                                  : (attributes & FILE_ATTRIBUTE_DEVICE) != 0      ? PathKind::special
                                                                                   : PathKind::file;
            const auto size = static_cast<std::uint64_t>(entry->EndOfFile.QuadPart);
            const auto index = static_cast<std::uint64_t>(entry->FileId.QuadPart);
            names.push_back({std::move(name), kind, withSizes ? size : 0, identityOf(volume, index)});
          }
        }
        if (entry->NextEntryOffset == 0) break;
        at += entry->NextEntryOffset;
      }
    }
    const DWORD error = ::GetLastError();
    // The end, or a directory with nothing in it, not even its dot entries
    // (a drive's root).
    if (error != ERROR_NO_MORE_FILES && error != ERROR_FILE_NOT_FOUND) ended = error;
  }
  // The order of the names' bytes, as on every host.
  std::sort(names.begin(), names.end(), [](const Name& a, const Name& b) { return a.name < b.name; });
  const std::string prefix = path.empty() || path.back() == '/' || path.back() == '\\' ? path : path + '/';
  const std::string below = relative.empty() ? relative : relative + '/';
  for (Name& entry : names) {
    WalkedEntry walked{prefix + entry.name, below + entry.name, entry.kind,
                       entry.size,          entry.identity,     Status::success()};
    if (walked.kind != PathKind::directory) {
      visit(std::move(walked));
      continue;
    }
    Status failure = Status::success();
    const HANDLE inner = openDirectoryPart(directory, wideOf(entry.name), false, failure);
    if (inner == INVALID_HANDLE_VALUE) {
      visit({walked.path, walked.relative, PathKind::directory, 0, {}, failure});
      continue;
    }
    walkDirectory(inner, walked.path, walked.relative, withSizes, visit);
  }
  ::CloseHandle(directory);
  if (ended != ERROR_NO_MORE_FILES) {
    visit({path, relative, PathKind::directory, 0, {}, failureFromError(ErrorKind::openFailed, ended)});
  }
}

// The attributes a replacement takes over from the file it stands in for.
DWORD keptAttributes(DWORD attributes) {
  const DWORD kept = attributes & (FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM | FILE_ATTRIBUTE_ARCHIVE |
                                   FILE_ATTRIBUTE_NOT_CONTENT_INDEXED);
  return kept == 0 ? FILE_ATTRIBUTE_NORMAL : kept;
}

// The existing file open as `handle` that a new file is to stand in for:
// refused where the new one could not replace it unnoticed.
Status replaceable(HANDLE handle, BY_HANDLE_FILE_INFORMATION& info) {
  if (::GetFileType(handle) != FILE_TYPE_DISK || !::GetFileInformationByHandle(handle, &info)) {
    return Status::failure(ErrorKind::notRegular, "not a regular file");
  }
  if ((info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0) {
    return Status::failure(ErrorKind::isDirectory, "is a directory");
  }
  if (info.nNumberOfLinks > 1) return Status::failure(ErrorKind::openFailed, "it has other hard links");
  return Status::success();
}

// Opens the existing file `name` of `directory` as itself, for writing
// without a change: the access check.
HANDLE openToCheck(HANDLE directory, const std::string& name, NTSTATUS& status) {
  return openBelow(directory, wideOf(name), {GENERIC_WRITE | FILE_READ_ATTRIBUTES, kEveryShare}, status);
}

// Fails with changed unless `name` of `directory` is, right now, the file
// `expected` (or, where that is unknown, a file that is no link).
Status checkNamed(HANDLE directory, const std::string& name, const FileIdentity& expected) {
  NTSTATUS status = 0;
  const HANDLE handle = openBelow(directory, wideOf(name), {FILE_READ_ATTRIBUTES, kEveryShare}, status);
  if (handle == INVALID_HANDLE_VALUE) {
    // The name is gone: it was removed during the run.
    if (notFound(status)) return Status::failure(ErrorKind::changed, "changed during the run");
    return failureOfStatus(status, ErrorKind::writeFailed);
  }
  FILE_ATTRIBUTE_TAG_INFO info{};
  const bool same = attributesOf(handle, info) && !isLink(info) && !differ(identityOfHandle(handle), expected);
  ::CloseHandle(handle);
  if (!same) return Status::failure(ErrorKind::changed, "changed during the run");
  return Status::success();
}

}  // namespace

Result<PathKind> examinePath(const std::string& path, FileIdentity* identity) {
  const std::wstring name = hostName(path);
  const HANDLE handle = openToLook(name);
  if (handle == INVALID_HANDLE_VALUE) return {openFailure(::GetLastError(), name), PathKind::file};
  BY_HANDLE_FILE_INFORMATION info{};
  PathKind kind = PathKind::special;
  if (::GetFileType(handle) == FILE_TYPE_DISK && ::GetFileInformationByHandle(handle, &info)) {
    kind = (info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0 ? PathKind::directory : PathKind::file;
    if (identity != nullptr) *identity = identityOfHandle(handle, info);
  }
  ::CloseHandle(handle);
  return {Status::success(), kind};
}

bool isSymbolicLink(const std::string& path) {
  const HANDLE handle =
      ::CreateFileW(hostName(path).c_str(), FILE_READ_ATTRIBUTES, kEveryShare, nullptr, OPEN_EXISTING,
                    FILE_FLAG_BACKUP_SEMANTICS | FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
  if (handle == INVALID_HANDLE_VALUE) return false;
  FILE_ATTRIBUTE_TAG_INFO info{};
  const bool link = attributesOf(handle, info) && isLink(info);
  ::CloseHandle(handle);
  return link;
}

// --- held directories

void HeldDirectory::close() {
  if (handle_ >= 0) ::CloseHandle(toHandle(handle_));
  handle_ = -1;
}

Result<HeldDirectory> HeldDirectory::open(const std::string& path, const FileIdentity* expected) {
  const std::wstring name = hostName(path.empty() ? "." : path);
  // Backup semantics open a directory; the name is followed to it, links
  // too, as a name given by the user is.
  const HANDLE handle = ::CreateFileW(name.c_str(), kDirectoryAccess | SYNCHRONIZE, kDirectoryShare, nullptr,
                                      OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
  if (handle == INVALID_HANDLE_VALUE) {
    const DWORD error = ::GetLastError();
    if (error == ERROR_DIRECTORY)
      return {Status::failure(ErrorKind::openFailed, "not a directory"), HeldDirectory()};
    if (error == ERROR_ACCESS_DENIED) return {failureFromError(ErrorKind::accessDenied, error), HeldDirectory()};
    return {openFailure(error, name), HeldDirectory()};
  }
  HeldDirectory held;
  held.handle_ = toDescriptor(handle);
  BY_HANDLE_FILE_INFORMATION info{};
  if (!::GetFileInformationByHandle(handle, &info)) {
    return {failureFromError(ErrorKind::openFailed, ::GetLastError()), HeldDirectory()};
  }
  if ((info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) == 0) {
    return {Status::failure(ErrorKind::openFailed, "not a directory"), HeldDirectory()};
  }
  held.identity_ = identityOfHandle(handle, info);
  if (expected != nullptr && differ(held.identity_, *expected)) {
    return {Status::failure(ErrorKind::changed, "changed during the run"), HeldDirectory()};
  }
  return {Status::success(), std::move(held)};
}

// Part by part, each opened through the one before: the handles between
// are closed as soon as the next one is open, since nothing is looked up
// through their names again.
Result<HeldDirectory> HeldDirectory::below(const std::string& relative, bool make) const {
  std::vector<std::wstring> parts;
  if (!partsOf(relative, parts)) {
    return {Status::failure(ErrorKind::changed, "leads out of the tree"), HeldDirectory()};
  }
  HANDLE current = toHandle(handle_);
  if (parts.empty()) {
    current = duplicateOf(current);
    if (current == INVALID_HANDLE_VALUE) {
      return {failureFromError(ErrorKind::openFailed, ::GetLastError()), HeldDirectory()};
    }
  }
  for (std::size_t i = 0; i < parts.size(); ++i) {
    Status failure = Status::success();
    const HANDLE next = openDirectoryPart(current, parts[i], make, failure);
    if (i > 0) ::CloseHandle(current);
    if (next == INVALID_HANDLE_VALUE) return {failure, HeldDirectory()};
    current = next;
  }
  HeldDirectory held;
  held.handle_ = toDescriptor(current);
  return {Status::success(), std::move(held)};
}

Result<FileIdentity> HeldDirectory::identityBelow(const std::string& relative) const {
  const std::size_t slash = relative.find_last_of("/\\");
  if (slash != std::string::npos) {
    Result<HeldDirectory> directory = below(relative.substr(0, slash), false);
    if (!directory.status.ok()) return {directory.status, {}};
    return directory.value.identityBelow(relative.substr(slash + 1));
  }
  NTSTATUS status = 0;
  const HANDLE handle =
      openBelow(toHandle(handle_), wideOf(relative), {FILE_READ_ATTRIBUTES, kEveryShare}, status);
  if (handle == INVALID_HANDLE_VALUE) return {failureOfStatus(status), {}};
  const FileIdentity identity = identityOfHandle(handle);
  ::CloseHandle(handle);
  return {Status::success(), identity};
}

// The walk reads through a handle of its own, from the directory's first
// entry on.
void walkTree(const HeldDirectory& root, const std::string& rootPath, bool withSizes,
              const std::function<void(WalkedEntry&&)>& visit) {
  const HANDLE directory = duplicateOf(toHandle(root.handle_));
  if (directory == INVALID_HANDLE_VALUE) {
    visit({rootPath, {}, PathKind::directory, 0, {}, failureFromError(ErrorKind::openFailed, ::GetLastError())});
    return;
  }
  walkDirectory(directory, rootPath, {}, withSizes, visit);
}

std::string resolvedPath(const std::string& path) {
  std::wstring whole = wholeNameOf(hostName(path.empty() ? "." : path));
  std::wstring rest;
  // The longest part that exists, links resolved, and the rest as given.
  while (!whole.empty()) {
    const HANDLE handle = openToLook(whole);
    if (handle != INVALID_HANDLE_VALUE) {
      std::wstring real = finalNameOf(handle);
      ::CloseHandle(handle);
      if (!real.empty()) whole = real;
      break;
    }
    while (whole.size() > 1 && isSeparator(whole.back())) whole.pop_back();
    const std::size_t last = lastPartOf(whole);
    if (last == 0 || last == whole.size()) break;
    rest = whole.substr(last) + (rest.empty() ? L"" : L"/") + rest;
    whole.resize(last);
  }
  // Without the long form's prefix, and with one kind of separator, so that
  // one tree's name starts with the other's where it lies inside it.
  if (whole.rfind(L"\\\\?\\UNC\\", 0) == 0) {
    whole = L"\\\\" + whole.substr(8);
  } else if (whole.rfind(L"\\\\?\\", 0) == 0) {
    whole = whole.substr(4);
  }
  if (!rest.empty()) {
    if (!whole.empty() && !isSeparator(whole.back())) whole += L'/';
    whole += rest;
  }
  std::replace(whole.begin(), whole.end(), L'\\', L'/');
  return programName(whole);
}

Status makeDirectories(const std::string& path) {
  const std::wstring name = hostName(path);
  if (::CreateDirectoryW(name.c_str(), nullptr)) return Status::success();
  DWORD error = ::GetLastError();
  if (error == ERROR_PATH_NOT_FOUND) {
    std::string parent = path;
    while (parent.size() > 1 && (parent.back() == '/' || parent.back() == '\\')) parent.pop_back();
    const std::size_t slash = parent.find_last_of("/\\");
    // Not above a drive's root.
    if (slash != std::string::npos && slash > 0 && parent[slash - 1] != ':') {
      const Status above = makeDirectories(parent.substr(0, slash));
      if (!above.ok()) return above;
      if (::CreateDirectoryW(name.c_str(), nullptr)) return Status::success();
      error = ::GetLastError();
    }
  }
  if (error == ERROR_ALREADY_EXISTS || error == ERROR_FILE_EXISTS || error == ERROR_ACCESS_DENIED) {
    const DWORD attributes = ::GetFileAttributesW(name.c_str());
    if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0) {
      return Status::success();
    }
    if (attributes != INVALID_FILE_ATTRIBUTES) return Status::failure(ErrorKind::openFailed, "not a directory");
  }
  if (error == ERROR_PATH_NOT_FOUND) return failureFromError(ErrorKind::notFound, error);
  if (error == ERROR_ACCESS_DENIED || error == ERROR_WRITE_PROTECT)
    return failureFromError(ErrorKind::accessDenied, error);
  return failureFromError(ErrorKind::openFailed, error);
}

unsigned treeJobs() {
  DWORD_PTR process = 0;
  DWORD_PTR system = 0;
  if (::GetProcessAffinityMask(::GetCurrentProcess(), &process, &system) && process != 0) {
    return static_cast<unsigned>(std::popcount(static_cast<std::uint64_t>(process)));
  }
  SYSTEM_INFO info{};
  ::GetSystemInfo(&info);
  return std::max<unsigned>(1, info.dwNumberOfProcessors);
}

Result<std::string> readWholeFile(const std::string& path) {
  HANDLE handle = ::GetStdHandle(STD_INPUT_HANDLE);
  const bool standardInput = path == "-";
  if (!standardInput) {
    const std::wstring name = hostName(path);
    handle = ::CreateFileW(name.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING,
                           FILE_FLAG_SEQUENTIAL_SCAN, nullptr);
    if (handle == INVALID_HANDLE_VALUE) return {openFailure(::GetLastError(), name), {}};
  }
  std::string text;
  char buffer[65536];
  Status status = Status::success();
  for (;;) {
    DWORD got = 0;
    if (!::ReadFile(handle, buffer, sizeof buffer, &got, nullptr)) {
      const DWORD error = ::GetLastError();
      // The far end of a pipe closing is the end of its data.
      if (error != ERROR_HANDLE_EOF && error != ERROR_BROKEN_PIPE)
        status = failureFromError(ErrorKind::readFailed, error);
      break;
    }
    if (got == 0) break;
    text.append(buffer, got);
  }
  if (!standardInput) ::CloseHandle(handle);
  return {status, status.ok() ? std::move(text) : std::string()};
}

bool standardErrorIsTerminal() {
  DWORD mode = 0;
  return ::GetConsoleMode(::GetStdHandle(STD_ERROR_HANDLE), &mode) != FALSE;
}

// --- the temporary files in progress

// Each temporary file carries its deletion mark until it is renamed, under
// its slot's lock: the system removes every one in progress as the process
// ends, so this only stops new ones and renames.
void TemporaryFiles::removeAll() {
  for (Slot& slot : slots_) {
    const std::lock_guard<std::mutex> held(slot.lock);
    ending_ = true;
    slot.name.clear();
  }
}

// --- inputs

void TreeInput::close() {
  if (handle_ != -1) ::CloseHandle(toHandle(handle_));
  handle_ = -1;
}

namespace {

// The size and the times that tell whether a file was written.
struct Written {
  std::uint64_t size = 0;
  FILE_BASIC_INFO times{};
};

bool writtenOf(HANDLE handle, Written& written) {
  FILE_STANDARD_INFO standard{};
  if (!::GetFileInformationByHandleEx(handle, FileStandardInfo, &standard, sizeof standard) ||
      !::GetFileInformationByHandleEx(handle, FileBasicInfo, &written.times, sizeof written.times)) {
    return false;
  }
  written.size = static_cast<std::uint64_t>(standard.EndOfFile.QuadPart);
  return true;
}

}  // namespace

// Opened as itself: a link where the walk met a file is refused. A reparse
// point that holds the file's data (a compressed or cloud file) is opened
// once more, followed this time, and must still be the same file.
Result<TreeInput> TreeInput::open(const HeldDirectory& directory, const std::string& name,
                                  const FileIdentity* expected) {
  const HANDLE held = toHandle(directory.handle_);
  Opening opening{GENERIC_READ, kEveryShare, FILE_OPEN, FILE_NON_DIRECTORY_FILE | FILE_SEQUENTIAL_ONLY};
  NTSTATUS status = 0;
  HANDLE handle = openBelow(held, wideOf(name), opening, status);
  if (handle == INVALID_HANDLE_VALUE) return {failureOfStatus(status), TreeInput()};
  TreeInput input;
  input.handle_ = toDescriptor(handle);
  if (::GetFileType(handle) != FILE_TYPE_DISK) {
    return {Status::failure(ErrorKind::notRegular, "not a regular file"), TreeInput()};
  }
  FILE_ATTRIBUTE_TAG_INFO tag{};
  BY_HANDLE_FILE_INFORMATION info{};
  if (!attributesOf(handle, tag) || !::GetFileInformationByHandle(handle, &info)) {
    return {failureFromError(ErrorKind::openFailed, ::GetLastError()), TreeInput()};
  }
  if (isLink(tag)) return {Status::failure(ErrorKind::changed, "changed during the run"), TreeInput()};
  if ((tag.FileAttributes & FILE_ATTRIBUTE_DEVICE) != 0) {
    return {Status::failure(ErrorKind::notRegular, "not a regular file"), TreeInput()};
  }
  input.identity_ = identityOfHandle(handle, info);
  if ((tag.FileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0) {
    opening.followReparsePoint = true;
    handle = openBelow(held, wideOf(name), opening, status);
    if (handle == INVALID_HANDLE_VALUE) return {failureOfStatus(status), TreeInput()};
    input.close();
    input.handle_ = toDescriptor(handle);
    if (!::GetFileInformationByHandle(handle, &info)) {
      return {failureFromError(ErrorKind::openFailed, ::GetLastError()), TreeInput()};
    }
    if (identityOfHandle(handle, info) != input.identity_) {
      return {Status::failure(ErrorKind::changed, "changed during the run"), TreeInput()};
    }
  }
  if (expected != nullptr && differ(input.identity_, *expected)) {
    return {Status::failure(ErrorKind::changed, "changed during the run"), TreeInput()};
  }
  Written written;
  if (!writtenOf(handle, written)) {
    return {failureFromError(ErrorKind::openFailed, ::GetLastError()), TreeInput()};
  }
  input.size_ = written.size;
  input.links_ = info.nNumberOfLinks;
  input.mode_ = info.dwFileAttributes;
  // A FILETIME each, whole in the first place.
  input.accessed_[0] = written.times.LastAccessTime.QuadPart;
  input.modified_[0] = written.times.LastWriteTime.QuadPart;
  input.changed_[0] = written.times.ChangeTime.QuadPart;
  return {Status::success(), std::move(input)};
}

Status TreeInput::checkUnchanged() const {
  Written now;
  if (!writtenOf(toHandle(handle_), now)) return failureFromError(ErrorKind::readFailed, ::GetLastError());
  if (now.size != size_ || now.times.LastWriteTime.QuadPart != modified_[0] ||
      now.times.ChangeTime.QuadPart != changed_[0]) {
    return Status::failure(ErrorKind::changed, "changed while it was converted");
  }
  return Status::success();
}

Result<std::size_t> TreeInput::read(unsigned char* buffer, std::size_t capacity) {
  const DWORD asked = static_cast<DWORD>(std::min<std::size_t>(capacity, std::numeric_limits<DWORD>::max()));
  DWORD got = 0;
  if (::ReadFile(toHandle(handle_), buffer, asked, &got, nullptr)) return {Status::success(), got};
  const DWORD error = ::GetLastError();
  if (error == ERROR_HANDLE_EOF) return {Status::success(), 0};
  return {failureFromError(ErrorKind::readFailed, error), 0};
}

// A read at an offset moves the file pointer of a handle opened for
// sequential use: it is put back where it was.
Result<std::size_t> TreeInput::readAt(unsigned char* buffer, std::size_t capacity, std::uint64_t offset) {
  const HANDLE handle = toHandle(handle_);
  LARGE_INTEGER here{};
  const LARGE_INTEGER none{};
  if (!::SetFilePointerEx(handle, none, &here, FILE_CURRENT)) {
    return {failureFromError(ErrorKind::readFailed, ::GetLastError()), 0};
  }
  std::size_t got = 0;
  Status status = Status::success();
  while (got < capacity) {
    OVERLAPPED at{};
    const std::uint64_t position = offset + got;
    at.Offset = static_cast<DWORD>(position & 0xFFFFFFFFu);
    at.OffsetHigh = static_cast<DWORD>(position >> 32);
    const DWORD asked = static_cast<DWORD>(std::min<std::size_t>(capacity - got, 1u << 30));
    DWORD part = 0;
    if (!::ReadFile(handle, buffer + got, asked, &part, &at)) {
      const DWORD error = ::GetLastError();
      if (error != ERROR_HANDLE_EOF) status = failureFromError(ErrorKind::readFailed, error);
      break;
    }
    if (part == 0) break;
    got += part;
  }
  if (!::SetFilePointerEx(handle, here, nullptr, FILE_BEGIN) && status.ok()) {
    status = failureFromError(ErrorKind::readFailed, ::GetLastError());
  }
  return {status, got};
}

Status TreeInput::rewind() {
  const LARGE_INTEGER start{};
  if (!::SetFilePointerEx(toHandle(handle_), start, nullptr, FILE_BEGIN)) {
    return failureFromError(ErrorKind::readFailed, ::GetLastError());
  }
  return Status::success();
}

// A duplicate of the handle, at the first byte: it shares the file pointer,
// which nothing else moves while the data path reads.
Result<File> TreeInput::reopen() const {
  const HANDLE process = ::GetCurrentProcess();
  HANDLE copy = nullptr;
  if (!::DuplicateHandle(process, toHandle(handle_), process, &copy, 0, FALSE, DUPLICATE_SAME_ACCESS)) {
    return {failureFromError(ErrorKind::openFailed, ::GetLastError()), File()};
  }
  File file = adoptNativeHandle(reinterpret_cast<std::intptr_t>(copy));
  const LARGE_INTEGER start{};
  if (!::SetFilePointerEx(copy, start, nullptr, FILE_BEGIN)) {
    return {failureFromError(ErrorKind::openFailed, ::GetLastError()), File()};
  }
  return {Status::success(), std::move(file)};
}

// --- outputs

Result<AsideOutput> AsideOutput::begin(const HeldDirectory& directory, const std::string& name,
                                       const TreeInput& input, bool replacingInput, TemporaryFiles& temporaries,
                                       std::size_t slot, std::vector<std::string>& notKept) {
  AsideOutput output;
  const HANDLE held = toHandle(directory.handle_);
  output.directory_ = directory.handle_;
  output.replacingInput_ = replacingInput;
  output.name_ = name;
  DWORD attributes = FILE_ATTRIBUTE_NORMAL;
  if (replacingInput) {
    // The open for writing, without a change, is the access check: a file
    // that may not be written (read-only) is not replaced.
    NTSTATUS status = 0;
    const HANDLE check = openToCheck(held, name, status);
    if (check == INVALID_HANDLE_VALUE) return {failureOfStatus(status), AsideOutput()};
    BY_HANDLE_FILE_INFORMATION old{};
    FILE_ATTRIBUTE_TAG_INFO tag{};
    Status taken = replaceable(check, old);
    if (taken.ok() &&
        (!attributesOf(check, tag) || isLink(tag) || differ(identityOfHandle(check, old), input.identity_))) {
      taken = Status::failure(ErrorKind::changed, "changed during the run");
    }
    ::CloseHandle(check);
    if (!taken.ok()) return {taken, AsideOutput()};
    attributes = keptAttributes(old.dwFileAttributes);
  }
  {
    TemporaryFiles::Slot& taken = temporaries.slots_[slot];
    const std::lock_guard<std::mutex> lock(taken.lock);
    if (temporaries.ending_) return {Status::failure(ErrorKind::writeFailed, "the run is ending"), AsideOutput()};
    const Opening creating{GENERIC_WRITE | DELETE | FILE_READ_ATTRIBUTES, FILE_SHARE_READ, FILE_CREATE,
                           FILE_NON_DIRECTORY_FILE, attributes};
    std::wstring temporary;
    NTSTATUS status = kNameCollision;
    HANDLE made = INVALID_HANDLE_VALUE;
    for (int attempt = 0; attempt < 100 && status == kNameCollision; ++attempt) {
      temporary = L".quillix-" + temporaryNamePart();
      made = openBelow(held, temporary, creating, status);
    }
    if (made == INVALID_HANDLE_VALUE) {
      const Status failed = failureOfStatus(status);
      if (replacingInput && failed.kind() == ErrorKind::accessDenied) {
        return {Status::failure(ErrorKind::openFailed,
                                "its directory takes no new file: " + errorText(errorOfStatus(status))),
                AsideOutput()};
      }
      return {failed, AsideOutput()};
    }
    // Without the mark the system would leave the file behind the process.
    if (!setDeletion(made, true)) {
      const DWORD refused = ::GetLastError();
      ::CloseHandle(made);
      const HANDLE removed =
          openBelow(held, temporary, {DELETE, kEveryShare, FILE_OPEN, FILE_DELETE_ON_CLOSE}, status);
      if (removed != INVALID_HANDLE_VALUE) ::CloseHandle(removed);
      return {failureFromError(ErrorKind::openFailed, refused), AsideOutput()};
    }
    output.handle_ = toDescriptor(made);
    output.temporaryName_ = programName(temporary);
    taken.directory = directory.handle_;
    taken.name = output.temporaryName_;
  }
  output.temporaries_ = &temporaries;
  output.slot_ = slot;
  // Windows keeps nothing more than the attributes given at the creation.
  if (replacingInput) output.notKept_ = &notKept;
  return {Status::success(), std::move(output)};
}

// An output that exists already, met at the rename: opened as itself, the
// open for writing, without a change, is the access check; the temporary
// file then takes over its attributes, or the output is refused.
Status AsideOutput::replaceExisting(const TreeInput& input, const FileIdentities& inputs, FileIdentity& replaced) {
  NTSTATUS status = 0;
  const HANDLE existing = openToCheck(toHandle(directory_), name_, status);
  if (existing == INVALID_HANDLE_VALUE) return failureOfStatus(status);
  FILE_ATTRIBUTE_TAG_INFO tag{};
  BY_HANDLE_FILE_INFORMATION old{};
  Status taken = Status::success();
  if (!attributesOf(existing, tag)) {
    taken = failureFromError(ErrorKind::openFailed, ::GetLastError());
  } else if (isLink(tag)) {
    // The rename would put a file where the link is, and leave the file it
    // leads to as it was.
    taken = Status::failure(ErrorKind::openFailed, "it is a symbolic link");
  } else {
    taken = replaceable(existing, old);
  }
  if (taken.ok()) replaced = identityOfHandle(existing, old);
  ::CloseHandle(existing);
  if (!taken.ok()) return taken;
  if (known(replaced) && (replaced == input.identity_ || inputs.count(replaced) != 0)) {
    return Status::failure(ErrorKind::sameFile, "is an input of this run");
  }
  FILE_BASIC_INFO basic{};
  const HANDLE handle = toHandle(handle_);
  if (::GetFileInformationByHandleEx(handle, FileBasicInfo, &basic, sizeof basic)) {
    basic.FileAttributes = keptAttributes(old.dwFileAttributes);
    ::SetFileInformationByHandle(handle, FileBasicInfo, &basic, sizeof basic);
  }
  return Status::success();
}

Status AsideOutput::write(const unsigned char* data, std::size_t size) {
  while (size > 0) {
    const DWORD chunk = static_cast<DWORD>(std::min<std::size_t>(size, 1u << 30));
    DWORD put = 0;
    if (!::WriteFile(toHandle(handle_), data, chunk, &put, nullptr)) {
      return failureFromError(ErrorKind::writeFailed, ::GetLastError());
    }
    if (put == 0) return Status::failure(ErrorKind::writeFailed, "no progress");
    data += put;
    size -= put;
    written_ += put;
  }
  return Status::success();
}

// A duplicate of the handle, whose file pointer nothing else moves: nothing
// has been written through write() when the data path takes the file.
Result<File> AsideOutput::reopen() const {
  const HANDLE process = ::GetCurrentProcess();
  HANDLE copy = nullptr;
  if (!::DuplicateHandle(process, toHandle(handle_), process, &copy, 0, FALSE, DUPLICATE_SAME_ACCESS)) {
    return {failureFromError(ErrorKind::openFailed, ::GetLastError()), File()};
  }
  return {Status::success(), adoptNativeHandle(reinterpret_cast<std::intptr_t>(copy))};
}

Result<std::uint64_t> AsideOutput::size() const {
  LARGE_INTEGER size{};
  if (!::GetFileSizeEx(toHandle(handle_), &size))
    return {failureFromError(ErrorKind::writeFailed, ::GetLastError()), 0};
  return {Status::success(), static_cast<std::uint64_t>(size.QuadPart)};
}

// Renamed through its own handle, relative to the held directory, with the
// deletion mark cleared just before, under the slot's lock: the file is at
// every moment either marked or in place. Windows swaps no two names: the
// name is checked right before the rename, and a file put there in the
// instant between is replaced.
Status AsideOutput::place(TreeInput& input, bool keepTimes, const FileIdentities& inputs) {
  const HANDLE handle = toHandle(handle_);
  if (keepTimes) {
    const FILETIME accessed = fileTime(input.accessed_[0]);
    const FILETIME modified = fileTime(input.modified_[0]);
    if (!::SetFileTime(handle, nullptr, &accessed, &modified)) {
      Status failed = failureFromError(ErrorKind::writeFailed, ::GetLastError());
      discard();
      return failed;
    }
  }
  const HANDLE held = toHandle(directory_);
  const std::wstring target = wideOf(name_);
  TemporaryFiles::Slot& slot = temporaries_->slots_[slot_];
  const std::lock_guard<std::mutex> lock(slot.lock);
  Status placed = Status::success();
  if (temporaries_->ending_) {
    // The end of the run removes no file itself: this one, still marked,
    // goes now with its handle, while its directory is still held.
    placed = Status::failure(ErrorKind::writeFailed, "the run is ending");
  } else if (replacingInput_) {
    placed = checkNamed(held, name_, input.identity_);
    // The host refuses to rename over a file that is open, the input's own
    // handle included: it is closed here, its last use being over.
    if (placed.ok()) input.close();
    if (placed.ok() && !setDeletion(handle, false)) {
      placed = failureFromError(ErrorKind::writeFailed, ::GetLastError());
    }
    if (placed.ok()) {
      const NTSTATUS status = renameBelow(handle, held, target, true);
      if (status < 0) placed = failureOfStatus(status, ErrorKind::writeFailed);
    }
  } else if (!setDeletion(handle, false)) {
    placed = failureFromError(ErrorKind::writeFailed, ::GetLastError());
  } else {
    const NTSTATUS status = renameBelow(handle, held, target, false);
    if (status == kNameCollision) {
      FileIdentity replaced;
      placed = replaceExisting(input, inputs, replaced);
      if (placed.ok()) {
        const NTSTATUS again = renameBelow(handle, held, target, true);
        if (again < 0) placed = failureOfStatus(again, ErrorKind::writeFailed);
      }
    } else if (status < 0) {
      placed = failureOfStatus(status, ErrorKind::writeFailed);
    }
  }
  // Not renamed: marked again, to go with its handle.
  if (!placed.ok()) setDeletion(handle, true);
  slot.name.clear();
  temporaries_ = nullptr;
  handle_ = -1;
  if (!::CloseHandle(handle) && placed.ok()) placed = failureFromError(ErrorKind::writeFailed, ::GetLastError());
  return placed;
}

void AsideOutput::discard() {
  // Still marked for deletion: it goes with its handle.
  if (handle_ != -1) ::CloseHandle(toHandle(handle_));
  handle_ = -1;
  if (temporaries_ == nullptr) return;
  TemporaryFiles::Slot& held = temporaries_->slots_[slot_];
  const std::lock_guard<std::mutex> lock(held.lock);
  held.name.clear();
  temporaries_ = nullptr;
}

}  // namespace platform
