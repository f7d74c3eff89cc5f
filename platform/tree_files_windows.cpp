// The files of a conversion of many files on Windows hosts: FindFirstFileExW
// for the walk, CreateFileW on handles, and outputs written aside as
// quillix's are (platform/file_windows.cpp): a temporary file that carries a
// deletion mark from its creation, renamed into place through its own
// handle. Names are turned from the program's WTF-8 into UTF-16 at each
// call; GetLastError becomes a Status here.
//
// A handle is kept in the descriptor slots of TreeInput and AsideOutput:
// the system gives handles only 32 significant bits, and INVALID_HANDLE_VALUE
// is -1 there as it is here.
#include <algorithm>
#include <bit>
#include <cstring>
#include <limits>

#include "platform/files_windows.h"
#include "platform/long_names.h"
#include "platform/native_handle.h"
#include "platform/tree_files.h"
#include "platform/wide_names.h"
#include "platform/windows_host.h"

namespace platform {
namespace {

int toDescriptor(HANDLE handle) { return static_cast<int>(reinterpret_cast<std::intptr_t>(handle)); }
HANDLE toHandle(int descriptor) { return reinterpret_cast<HANDLE>(static_cast<std::intptr_t>(descriptor)); }

std::string programName(const std::wstring& name) { return narrowName(std::u16string(name.begin(), name.end())); }

bool isSeparator(wchar_t c) { return c == L'\\' || c == L'/'; }

std::uint64_t indexOf(const BY_HANDLE_FILE_INFORMATION& info) {
  return (static_cast<std::uint64_t>(info.nFileIndexHigh) << 32) | info.nFileIndexLow;
}

std::uint64_t timeOf(const FILETIME& time) {
  return (static_cast<std::uint64_t>(time.dwHighDateTime) << 32) | time.dwLowDateTime;
}

FILETIME fileTime(std::int64_t value) {
  const auto bits = static_cast<std::uint64_t>(value);
  return {static_cast<DWORD>(bits & 0xFFFFFFFFu), static_cast<DWORD>(bits >> 32)};
}

// Opened only to be looked at: no access asked for, every sharing allowed,
// links followed; a directory too.
HANDLE openToLook(const std::wstring& name) {
  return ::CreateFileW(name.c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                       OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
}

// The class of the rename with flags, from Windows 10 1607 on; the headers
// name it only for such targets.
constexpr auto kRenameWithFlags = static_cast<FILE_INFO_BY_HANDLE_CLASS>(22);

// Renames the file open as `handle` to `target` through that handle. Where
// `replacing`, an existing `target` is replaced, with the host's POSIX
// semantics where it has them (the input, still open here, may be
// replaced), else as the host always did.
bool renameThrough(HANDLE handle, const std::wstring& target, bool replacing) {
  std::string buffer(sizeof(FILE_RENAME_INFO) + (target.size() + 1) * sizeof(wchar_t), '\0');
  auto* rename = reinterpret_cast<FILE_RENAME_INFO*>(buffer.data());
  rename->RootDirectory = nullptr;
  rename->FileNameLength = static_cast<DWORD>(target.size() * sizeof(wchar_t));
  std::memcpy(rename->FileName, target.c_str(), (target.size() + 1) * sizeof(wchar_t));
  if (replacing) {
    // The flags share their place with ReplaceIfExists.
    const DWORD flags = FILE_RENAME_FLAG_REPLACE_IF_EXISTS | FILE_RENAME_FLAG_POSIX_SEMANTICS;
    std::memcpy(buffer.data(), &flags, sizeof flags);
    if (::SetFileInformationByHandle(handle, kRenameWithFlags, rename, static_cast<DWORD>(buffer.size()))) {
      return true;
    }
    std::memset(buffer.data(), 0, sizeof flags);
    rename->ReplaceIfExists = TRUE;
  } else {
    rename->ReplaceIfExists = FALSE;
  }
  return ::SetFileInformationByHandle(handle, FileRenameInfo, rename, static_cast<DWORD>(buffer.size())) != FALSE;
}

void walkDirectory(const std::string& path, bool withSizes, const std::function<void(WalkedEntry&&)>& visit) {
  std::wstring pattern = hostName(path);
  if (!pattern.empty() && !isSeparator(pattern.back())) pattern += L'\\';
  pattern += L'*';
  WIN32_FIND_DATAW found{};
  const HANDLE search = ::FindFirstFileExW(pattern.c_str(), FindExInfoBasic, &found, FindExSearchNameMatch,
                                           nullptr, FIND_FIRST_EX_LARGE_FETCH);
  if (search == INVALID_HANDLE_VALUE) {
    const DWORD error = ::GetLastError();
    // A directory with nothing in it, not even its dot entries (a drive's root).
    if (error == ERROR_FILE_NOT_FOUND || error == ERROR_NO_MORE_FILES) return;
    visit({path, PathKind::directory, 0, openFailure(error, hostName(path))});
    return;
  }
  struct Name {
    std::string name;
    PathKind kind;
    std::uint64_t size;
  };
  std::vector<Name> names;
  DWORD ended = ERROR_NO_MORE_FILES;
  do {
    const wchar_t* name = found.cFileName;
    if (name[0] == L'.' && (name[1] == L'\0' || (name[1] == L'.' && name[2] == L'\0'))) continue;
    const DWORD attributes = found.dwFileAttributes;
    // A link or a junction is a reparse point; its target is not entered.
    const PathKind kind = (attributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0 ? PathKind::symbolicLink
                          : (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0   ? PathKind::directory
                          : (attributes & FILE_ATTRIBUTE_DEVICE) != 0      ? PathKind::special
                                                                           : PathKind::file;
    const std::uint64_t size = (static_cast<std::uint64_t>(found.nFileSizeHigh) << 32) | found.nFileSizeLow;
    names.push_back({programName(name), kind, withSizes ? size : 0});
  } while (::FindNextFileW(search, &found) || (ended = ::GetLastError()) != ERROR_NO_MORE_FILES);
  ::FindClose(search);
  // The order of the names' bytes, as on every host.
  std::sort(names.begin(), names.end(), [](const Name& a, const Name& b) { return a.name < b.name; });
  const std::string prefix = path.empty() || path.back() == '/' || path.back() == '\\' ? path : path + '/';
  for (Name& entry : names) {
    WalkedEntry walked{prefix + entry.name, entry.kind, entry.size, Status::success()};
    if (walked.kind != PathKind::directory) {
      visit(std::move(walked));
      continue;
    }
    walkDirectory(walked.path, withSizes, visit);
  }
  if (ended != ERROR_NO_MORE_FILES)
    visit({path, PathKind::directory, 0, failureFromError(ErrorKind::openFailed, ended)});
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
    return Status::failure(ErrorKind::openFailed, "not a regular file");
  }
  if ((info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0) {
    return Status::failure(ErrorKind::isDirectory, "is a directory");
  }
  if (info.nNumberOfLinks > 1) return Status::failure(ErrorKind::openFailed, "it has other hard links");
  return Status::success();
}

// Opens the existing file `name` for writing without a change: the access
// check. Links are followed.
HANDLE openToCheck(const std::wstring& name) {
  return ::CreateFileW(name.c_str(), GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                       nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
}

}  // namespace

Result<PathKind> examinePath(const std::string& path) {
  const std::wstring name = hostName(path);
  const HANDLE handle = openToLook(name);
  if (handle == INVALID_HANDLE_VALUE) return {openFailure(::GetLastError(), name), PathKind::file};
  BY_HANDLE_FILE_INFORMATION info{};
  PathKind kind = PathKind::special;
  if (::GetFileType(handle) == FILE_TYPE_DISK && ::GetFileInformationByHandle(handle, &info)) {
    kind = (info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0 ? PathKind::directory : PathKind::file;
  }
  ::CloseHandle(handle);
  return {Status::success(), kind};
}

void walkTree(const std::string& root, bool withSizes, const std::function<void(WalkedEntry&&)>& visit) {
  const std::wstring name = hostName(root);
  const DWORD attributes = ::GetFileAttributesW(name.c_str());
  if (attributes == INVALID_FILE_ATTRIBUTES) {
    visit({root, PathKind::directory, 0, openFailure(::GetLastError(), name)});
    return;
  }
  if ((attributes & FILE_ATTRIBUTE_DIRECTORY) == 0) {
    visit({root, PathKind::directory, 0, failureFromError(ErrorKind::notFound, ERROR_DIRECTORY)});
    return;
  }
  walkDirectory(root, withSizes, visit);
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
  if (descriptor_ != -1) ::CloseHandle(toHandle(descriptor_));
  descriptor_ = -1;
}

Result<TreeInput> TreeInput::open(const std::string& path) {
  const std::wstring name = hostName(path);
  // Others may go on reading and writing it, and it may be replaced while it
  // is open: the conversion in place renames its output over it.
  const HANDLE handle =
      ::CreateFileW(name.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                    OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL | FILE_FLAG_SEQUENTIAL_SCAN, nullptr);
  if (handle == INVALID_HANDLE_VALUE) return {openFailure(::GetLastError(), name), TreeInput()};
  TreeInput input;
  input.descriptor_ = toDescriptor(handle);
  BY_HANDLE_FILE_INFORMATION info{};
  if (::GetFileType(handle) != FILE_TYPE_DISK) {
    return {Status::failure(ErrorKind::openFailed, "not a regular file"), TreeInput()};
  }
  if (!::GetFileInformationByHandle(handle, &info)) {
    return {failureFromError(ErrorKind::openFailed, ::GetLastError()), TreeInput()};
  }
  if ((info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0) {
    return {Status::failure(ErrorKind::isDirectory, "is a directory"), TreeInput()};
  }
  input.size_ = (static_cast<std::uint64_t>(info.nFileSizeHigh) << 32) | info.nFileSizeLow;
  input.device_ = info.dwVolumeSerialNumber;
  input.inode_ = indexOf(info);
  input.links_ = info.nNumberOfLinks;
  input.mode_ = info.dwFileAttributes;
  // A FILETIME each, whole in the first place.
  input.accessed_[0] = static_cast<std::int64_t>(timeOf(info.ftLastAccessTime));
  input.modified_[0] = static_cast<std::int64_t>(timeOf(info.ftLastWriteTime));
  return {Status::success(), std::move(input)};
}

Result<std::size_t> TreeInput::read(unsigned char* buffer, std::size_t capacity) {
  const DWORD asked = static_cast<DWORD>(std::min<std::size_t>(capacity, std::numeric_limits<DWORD>::max()));
  DWORD got = 0;
  if (::ReadFile(toHandle(descriptor_), buffer, asked, &got, nullptr)) return {Status::success(), got};
  const DWORD error = ::GetLastError();
  if (error == ERROR_HANDLE_EOF) return {Status::success(), 0};
  return {failureFromError(ErrorKind::readFailed, error), 0};
}

// A read at an offset moves the file pointer of a handle opened for
// sequential use: it is put back where it was.
Result<std::size_t> TreeInput::readAt(unsigned char* buffer, std::size_t capacity, std::uint64_t offset) {
  const HANDLE handle = toHandle(descriptor_);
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
  if (!::SetFilePointerEx(toHandle(descriptor_), start, nullptr, FILE_BEGIN)) {
    return failureFromError(ErrorKind::readFailed, ::GetLastError());
  }
  return Status::success();
}

// A duplicate of the handle, at the first byte: it shares the file pointer,
// which nothing else moves while the data path reads.
Result<File> TreeInput::reopen() const {
  const HANDLE process = ::GetCurrentProcess();
  HANDLE copy = nullptr;
  if (!::DuplicateHandle(process, toHandle(descriptor_), process, &copy, 0, FALSE, DUPLICATE_SAME_ACCESS)) {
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

Result<AsideOutput> AsideOutput::begin(const std::string& outputName, const TreeInput& input, bool replacingInput,
                                       TemporaryFiles& temporaries, std::size_t slot) {
  AsideOutput output;
  output.replacingInput_ = replacingInput;
  std::wstring target = hostName(outputName);
  DWORD attributes = FILE_ATTRIBUTE_NORMAL;
  if (replacingInput) {
    // The open for writing, without a change, is the access check: a file
    // that may not be written (read-only) is not replaced. A link is
    // followed to the file it leads to, which is replaced.
    const HANDLE check = openToCheck(target);
    if (check == INVALID_HANDLE_VALUE) return {openFailure(::GetLastError(), target), AsideOutput()};
    BY_HANDLE_FILE_INFORMATION old{};
    Status taken = replaceable(check, old);
    if (taken.ok() && (old.dwVolumeSerialNumber != input.device_ || indexOf(old) != input.inode_)) {
      taken = Status::failure(ErrorKind::openFailed, "replaced during the run");
    }
    if (taken.ok() && (::GetFileAttributesW(target.c_str()) & FILE_ATTRIBUTE_REPARSE_POINT) != 0) {
      const std::wstring real = finalNameOf(check);
      if (real.empty()) taken = failureFromError(ErrorKind::openFailed, ::GetLastError());
      target = real;
    }
    ::CloseHandle(check);
    if (!taken.ok()) return {taken, AsideOutput()};
    attributes = keptAttributes(old.dwFileAttributes);
  }
  output.targetName_ = programName(target);
  const std::wstring directory = target.substr(0, lastPartOf(target));
  {
    TemporaryFiles::Slot& held = temporaries.slots_[slot];
    const std::lock_guard<std::mutex> lock(held.lock);
    if (temporaries.ending_) return {Status::failure(ErrorKind::writeFailed, "the run is ending"), AsideOutput()};
    std::wstring temporary;
    DWORD error = 0;
    const HANDLE made = createTemporaryFile(directory, attributes, temporary, error);
    if (made == INVALID_HANDLE_VALUE) {
      if (replacingInput && error == ERROR_ACCESS_DENIED) {
        return {Status::failure(ErrorKind::accessDenied, "its directory takes no new file: " + errorText(error)),
                AsideOutput()};
      }
      if (error == ERROR_PATH_NOT_FOUND) return {failureFromError(ErrorKind::notFound, error), AsideOutput()};
      return {openFailure(error, temporary), AsideOutput()};
    }
    // Without the mark the system would leave the file behind the process.
    if (!setDeletion(made, true)) {
      const DWORD refused = ::GetLastError();
      ::CloseHandle(made);
      ::DeleteFileW(temporary.c_str());
      return {failureFromError(ErrorKind::openFailed, refused), AsideOutput()};
    }
    output.descriptor_ = toDescriptor(made);
    output.temporaryName_ = programName(temporary);
    held.name = output.temporaryName_;
  }
  output.temporaries_ = &temporaries;
  output.slot_ = slot;
  return {Status::success(), std::move(output)};
}

// An output that exists already, met at the rename: the open for writing,
// without a change, is the access check; the temporary file then takes over
// its attributes, or the output is refused.
Status AsideOutput::replaceExisting(const TreeInput& input) {
  const std::wstring target = hostName(targetName_);
  // The rename would put a file where the link is, and leave the file it
  // leads to as it was.
  const DWORD attributes = ::GetFileAttributesW(target.c_str());
  if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0) {
    return Status::failure(ErrorKind::openFailed, "it is a symbolic link");
  }
  const HANDLE existing = openToCheck(target);
  if (existing == INVALID_HANDLE_VALUE) return openFailure(::GetLastError(), target);
  BY_HANDLE_FILE_INFORMATION old{};
  Status taken = replaceable(existing, old);
  ::CloseHandle(existing);
  if (!taken.ok()) return taken;
  if (old.dwVolumeSerialNumber == input.device_ && indexOf(old) == input.inode_) {
    return Status::failure(ErrorKind::sameFile, "is the input");
  }
  FILE_BASIC_INFO basic{};
  const HANDLE handle = toHandle(descriptor_);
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
    if (!::WriteFile(toHandle(descriptor_), data, chunk, &put, nullptr)) {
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
  if (!::DuplicateHandle(process, toHandle(descriptor_), process, &copy, 0, FALSE, DUPLICATE_SAME_ACCESS)) {
    return {failureFromError(ErrorKind::openFailed, ::GetLastError()), File()};
  }
  return {Status::success(), adoptNativeHandle(reinterpret_cast<std::intptr_t>(copy))};
}

Result<std::uint64_t> AsideOutput::size() const {
  LARGE_INTEGER size{};
  if (!::GetFileSizeEx(toHandle(descriptor_), &size))
    return {failureFromError(ErrorKind::writeFailed, ::GetLastError()), 0};
  return {Status::success(), static_cast<std::uint64_t>(size.QuadPart)};
}

// Renamed through its own handle, with the deletion mark cleared just
// before, under the slot's lock: the file is at every moment either marked
// or in place.
Status AsideOutput::place(TreeInput& input, bool keepTimes) {
  const HANDLE handle = toHandle(descriptor_);
  if (keepTimes) {
    const FILETIME accessed = fileTime(input.accessed_[0]);
    const FILETIME modified = fileTime(input.modified_[0]);
    if (!::SetFileTime(handle, nullptr, &accessed, &modified)) {
      Status failed = failureFromError(ErrorKind::writeFailed, ::GetLastError());
      discard();
      return failed;
    }
  }
  TemporaryFiles::Slot& held = temporaries_->slots_[slot_];
  Status placed = Status::success();
  {
    const std::lock_guard<std::mutex> lock(held.lock);
    if (temporaries_->ending_) {
      placed = Status::failure(ErrorKind::writeFailed, "the run is ending");
    } else {
      const std::wstring target = hostName(targetName_);
      if (replacingInput_) {
        // The host refuses to rename over a file that is open, the input's
        // own handle included: it is closed here, its last use being over.
        input.close();
      }
      if (!setDeletion(handle, false)) {
        placed = failureFromError(ErrorKind::writeFailed, ::GetLastError());
      } else if (!renameThrough(handle, target, replacingInput_)) {
        const DWORD error = ::GetLastError();
        if (replacingInput_ || (error != ERROR_ALREADY_EXISTS && error != ERROR_FILE_EXISTS)) {
          placed = failureFromError(error == ERROR_PATH_NOT_FOUND  ? ErrorKind::notFound
                                    : error == ERROR_ACCESS_DENIED ? ErrorKind::accessDenied
                                                                   : ErrorKind::writeFailed,
                                    error);
        } else {
          placed = replaceExisting(input);
          if (placed.ok() && !renameThrough(handle, target, true)) {
            placed = failureFromError(ErrorKind::writeFailed, ::GetLastError());
          }
        }
      }
      // Not renamed: marked again, to go with its handle.
      if (!placed.ok()) setDeletion(handle, true);
      held.name.clear();
    }
  }
  temporaries_ = nullptr;
  descriptor_ = -1;
  if (!::CloseHandle(handle) && placed.ok()) placed = failureFromError(ErrorKind::writeFailed, ::GetLastError());
  return placed;
}

void AsideOutput::discard() {
  // Still marked for deletion: it goes with its handle.
  if (descriptor_ != -1) ::CloseHandle(toHandle(descriptor_));
  descriptor_ = -1;
  if (temporaries_ == nullptr) return;
  TemporaryFiles::Slot& held = temporaries_->slots_[slot_];
  const std::lock_guard<std::mutex> lock(held.lock);
  held.name.clear();
  temporaries_ = nullptr;
}

}  // namespace platform
