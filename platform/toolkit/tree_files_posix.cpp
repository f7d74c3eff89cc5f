// The files of a conversion of many files on POSIX hosts: descriptors,
// directory streams and renames; errno becomes a Status here.
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>

#include "platform/data/cpu_count.h"
#include "platform/host/files_posix.h"
#include "platform/placement/file_attributes.h"
#include "platform/placement/placement_posix.h"
#include "platform/toolkit/open_beneath.h"
#include "platform/toolkit/reopen_posix.h"
#include "platform/toolkit/tree_files.h"

namespace platform {
namespace {

PathKind kindOfMode(mode_t mode) {
  if (S_ISREG(mode)) return PathKind::file;
  if (S_ISDIR(mode)) return PathKind::directory;
  if (S_ISLNK(mode)) return PathKind::symbolicLink;
  return PathKind::special;
}

int openRetrying(const char* name, int flags, mode_t mode = 0) {
  int descriptor = -1;
  do {
    descriptor = ::open(name, flags, mode);
  } while (descriptor < 0 && errno == EINTR);
  return descriptor;
}

int openAtRetrying(int directory, const char* name, int flags, mode_t mode = 0) {
  int descriptor = -1;
  do {
    descriptor = ::openat(directory, name, flags, mode);
  } while (descriptor < 0 && errno == EINTR);
  return descriptor;
}

// Closes `descriptor`; false where the host says data may be lost.
bool closeChecked(int descriptor) {
  // An interrupted close has closed the descriptor all the same on Linux;
  // it is never closed twice.
  return ::close(descriptor) == 0;
}

FileIdentity identityOf(const struct stat& info) {
  return {static_cast<std::uint64_t>(info.st_dev), static_cast<std::uint64_t>(info.st_ino)};
}

int descriptorOf(std::intptr_t handle) { return static_cast<int>(handle); }

// What a failed look-up below a held directory tells the user.
Status beneathFailure(int error) {
  if (error == ELOOP) return Status::failure(ErrorKind::changed, "a symbolic link on the way");
  if (error == EXDEV) return Status::failure(ErrorKind::changed, "leads out of the tree");
  if (error == ENOTDIR) return Status::failure(ErrorKind::openFailed, "not a directory");
  return failureFromErrno(openErrorKind(error), error);
}

// Opens `relative` below `directory` one part at a time, each directory on
// the way opened without following a link (and made first, with `make`,
// which takes the last part for a directory to make too),
// where the host has no call that does it at once. -1 with errno set on
// failure: ELOOP for a link on the way, EXDEV for "..".
int openPartByPart(int directory, const std::string& relative, int flags, mode_t mode, bool make) {
  int current = directory;
  std::size_t start = 0;
  for (;;) {
    std::size_t end = relative.find('/', start);
    const bool last = end == std::string::npos;
    if (last) end = relative.size();
    const std::string part = relative.substr(start, end - start);
    start = end + 1;
    if ((part.empty() || part == ".") && !last) continue;
    if (part == "..") {
      if (current != directory) ::close(current);
      errno = EXDEV;
      return -1;
    }
    int next = -1;
    if (last && (!make || part.empty() || part == ".")) {
      next = part.empty() ? openAtRetrying(current, ".", flags, mode)
                          : openAtRetrying(current, part.c_str(), flags | O_NOFOLLOW, mode);
    } else {
      if (make && ::mkdirat(current, part.c_str(), 0777) != 0 && errno != EEXIST) {
        const int error = errno;
        if (current != directory) ::close(current);
        errno = error;
        return -1;
      }
      next = openAtRetrying(current, part.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    }
    // Linux refuses a link opened as a directory with ENOTDIR, not ELOOP.
    struct stat met {};
    if (next < 0 && errno == ENOTDIR && ::fstatat(current, part.c_str(), &met, AT_SYMLINK_NOFOLLOW) == 0 &&
        S_ISLNK(met.st_mode)) {
      errno = ELOOP;
    }
    const int error = errno;
    if (current != directory) ::close(current);
    if (next < 0) {
      errno = error;
      return -1;
    }
    if (last) return next;
    current = next;
  }
}

// Opens `relative` below `directory`, no symbolic link followed and no
// step out of it: in one call where the host has one, else part by part.
int openBelow(int directory, const std::string& relative, int flags, mode_t mode) {
  int descriptor = -1;
  do {
    descriptor = openBeneath(directory, relative.c_str(), flags, mode);
  } while (descriptor < 0 && errno == EINTR);
  // A name past the host's limit for one call is still reached part by part.
  if (descriptor >= 0 || (errno != ENOSYS && errno != ENAMETOOLONG)) return descriptor;
  return openPartByPart(directory, relative, flags, mode, false);
}

// True when the entry is a directory, asked of the file system where the
// entry does not say.
bool isDirectoryEntry(int directory, const dirent* entry) {
  if (entry->d_type != DT_UNKNOWN) return entry->d_type == DT_DIR;
  struct stat info {};
  return ::fstatat(directory, entry->d_name, &info, AT_SYMLINK_NOFOLLOW) == 0 && S_ISDIR(info.st_mode);
}

void walkDirectory(int directory, const std::string& path, const std::string& relative, bool withSizes,
                   const std::function<void(WalkedEntry&&)>& visit) {
  struct stat self {};
  DIR* stream = ::fstat(directory, &self) == 0 ? ::fdopendir(directory) : nullptr;
  if (stream == nullptr) {
    const int error = errno;
    ::close(directory);
    visit({path, relative, PathKind::directory, 0, {}, failureFromErrno(openErrorKind(error), error)});
    return;
  }
  struct Name {
    std::string name;
    unsigned char type;
    ino_t inode;
  };
  std::vector<Name> names;
  // One thread walks: readdir's own buffer is not shared.
  while (const dirent* entry = ::readdir(stream)) {  // cppcheck-suppress readdirCalled
    const char* name = entry->d_name;
    if (name[0] == '.' && (name[1] == '\0' || (name[1] == '.' && name[2] == '\0'))) continue;
    // Another run's file in progress is no input, nor anything to report;
    // a directory of that name is no such file.
    if (isTemporaryName(name) && entry->d_type != DT_DIR && !isDirectoryEntry(::dirfd(stream), entry)) continue;
    names.push_back({name, entry->d_type, entry->d_ino});
  }
  std::sort(names.begin(), names.end(), [](const Name& a, const Name& b) { return a.name < b.name; });
  const int fd = ::dirfd(stream);
  const std::string prefix = path.empty() || path.back() == '/' ? path : path + '/';
  const std::string below = relative.empty() ? relative : relative + '/';
  // The entries' own numbers are the files' where the directory holds the
  // files itself; a file system that numbers them apart (a union of
  // layers) is found out by its first file, and then each file is asked.
  bool entriesTell = true;
  bool entriesChecked = false;
  for (Name& entry : names) {
    WalkedEntry walked{prefix + entry.name, below + entry.name, PathKind::file, 0, {}, Status::success()};
    unsigned char type = entry.type;
    struct stat info {};
    const bool looked = type == DT_UNKNOWN || (type == DT_REG && (withSizes || !entriesTell || !entriesChecked));
    if (looked) {
      if (::fstatat(fd, entry.name.c_str(), &info, AT_SYMLINK_NOFOLLOW) != 0) {
        const int error = errno;
        walked.status = failureFromErrno(openErrorKind(error), error);
        visit(std::move(walked));
        continue;
      }
      walked.kind = kindOfMode(info.st_mode);
      walked.size = static_cast<std::uint64_t>(info.st_size);
      walked.identity = identityOf(info);
      if (walked.kind == PathKind::file && !entriesChecked) {
        entriesChecked = true;
        entriesTell = info.st_ino == entry.inode && info.st_dev == self.st_dev;
      }
    } else {
      walked.kind = type == DT_REG   ? PathKind::file
                    : type == DT_DIR ? PathKind::directory
                    : type == DT_LNK ? PathKind::symbolicLink
                                     : PathKind::special;
      walked.identity = {static_cast<std::uint64_t>(self.st_dev), static_cast<std::uint64_t>(entry.inode)};
    }
    if (walked.kind != PathKind::directory) {
      visit(std::move(walked));
      continue;
    }
    const int inner = ::openat(fd, entry.name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (inner < 0) {
      const int error = errno;
      visit({walked.path, walked.relative, PathKind::directory, 0, {}, beneathFailure(error)});
      continue;
    }
    walkDirectory(inner, walked.path, walked.relative, withSizes, visit);
  }
  ::closedir(stream);
}

// The real path of `path`, links resolved; empty, with `error` set, where
// the host cannot give it.
std::string realPath(const std::string& path, int& error) {
  std::array<char, PATH_MAX> real{};
  if (::realpath(path.c_str(), real.data()) == nullptr) {
    error = errno;
    return {};
  }
  return real.data();
}

}  // namespace

Result<PathKind> examinePath(const std::string& path, FileIdentity* identity) {
  struct stat info {};
  if (::stat(path.c_str(), &info) != 0) {
    const int error = errno;
    return {failureFromErrno(openErrorKind(error), error), PathKind::file};
  }
  if (identity != nullptr) *identity = identityOf(info);
  return {Status::success(), kindOfMode(info.st_mode)};
}

bool isSymbolicLink(const std::string& path) {
  struct stat info {};
  return ::lstat(path.c_str(), &info) == 0 && S_ISLNK(info.st_mode);
}

// --- held directories

void HeldDirectory::close() {
  if (handle_ >= 0) ::close(descriptorOf(handle_));
  handle_ = -1;
}

Result<HeldDirectory> HeldDirectory::open(const std::string& path, const FileIdentity* expected) {
  const int descriptor = openRetrying(path.empty() ? "." : path.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (descriptor < 0) {
    const int error = errno;
    if (error == ENOTDIR) return {Status::failure(ErrorKind::openFailed, "not a directory"), HeldDirectory()};
    return {failureFromErrno(openErrorKind(error), error), HeldDirectory()};
  }
  HeldDirectory held;
  held.handle_ = descriptor;
  struct stat info {};
  if (::fstat(descriptor, &info) != 0) {
    const int error = errno;
    return {failureFromErrno(ErrorKind::openFailed, error), HeldDirectory()};
  }
  held.identity_ = identityOf(info);
  if (expected != nullptr && held.identity_ != *expected) {
    return {Status::failure(ErrorKind::changed, "changed during the run"), HeldDirectory()};
  }
  return {Status::success(), std::move(held)};
}

Result<HeldDirectory> HeldDirectory::below(const std::string& relative, bool make) const {
  const int directory = descriptorOf(handle_);
  constexpr int kFlags = O_RDONLY | O_DIRECTORY | O_CLOEXEC;
  int descriptor =
      relative.empty() ? openAtRetrying(directory, ".", kFlags) : openBelow(directory, relative, kFlags, 0);
  if (descriptor < 0 && errno == ENOENT && make) {
    descriptor = openPartByPart(directory, relative, kFlags, 0, true);
  }
  if (descriptor < 0) return {beneathFailure(errno), HeldDirectory()};
  HeldDirectory held;
  held.handle_ = descriptor;
  return {Status::success(), std::move(held)};
}

Result<FileIdentity> HeldDirectory::identityBelow(const std::string& relative) const {
  const std::size_t slash = relative.rfind('/');
  if (slash != std::string::npos) {
    Result<HeldDirectory> directory = below(relative.substr(0, slash), false);
    if (!directory.status.ok()) return {directory.status, {}};
    return directory.value.identityBelow(relative.substr(slash + 1));
  }
  struct stat info {};
  if (::fstatat(descriptorOf(handle_), relative.c_str(), &info, AT_SYMLINK_NOFOLLOW) != 0) {
    const int error = errno;
    return {failureFromErrno(openErrorKind(error), error), {}};
  }
  return {Status::success(), identityOf(info)};
}

void walkTree(const HeldDirectory& root, const std::string& rootPath, bool withSizes,
              const std::function<void(WalkedEntry&&)>& visit) {
  const int directory = ::fcntl(descriptorOf(root.handle_), F_DUPFD_CLOEXEC, 0);
  if (directory < 0) {
    const int error = errno;
    visit({rootPath, {}, PathKind::directory, 0, {}, failureFromErrno(openErrorKind(error), error)});
    return;
  }
  walkDirectory(directory, rootPath, {}, withSizes, visit);
}

std::string resolvedPath(const std::string& path) {
  std::string rest;
  std::string existing = path.empty() ? "." : path;
  for (;;) {
    int error = 0;
    std::string resolved = realPath(existing, error);
    if (!resolved.empty()) {
      if (rest.empty()) return resolved;
      if (resolved != "/") resolved += '/';
      resolved += rest;
      return resolved;
    }
    while (existing.size() > 1 && existing.back() == '/') existing.pop_back();
    const std::size_t slash = existing.rfind('/');
    const std::string last = slash == std::string::npos ? existing : existing.substr(slash + 1);
    if (!rest.empty()) rest.insert(0, 1, '/');
    rest.insert(0, last);
    if (slash == std::string::npos) {
      existing = ".";
    } else if (slash == 0) {
      existing = "/";
    } else {
      existing.resize(slash);
    }
  }
}

Status makeDirectories(const std::string& path) {
  if (::mkdir(path.c_str(), 0777) == 0) return Status::success();
  int error = errno;
  if (error == ENOENT) {
    std::string parent = path;
    while (parent.size() > 1 && parent.back() == '/') parent.pop_back();
    const std::size_t slash = parent.rfind('/');
    if (slash != std::string::npos && slash > 0) {
      Status above = makeDirectories(parent.substr(0, slash));
      if (!above.ok()) return above;
      if (::mkdir(path.c_str(), 0777) == 0) return Status::success();
      error = errno;
    }
  }
  if (error == EEXIST) {
    struct stat info {};
    if (::stat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode)) return Status::success();
    return Status::failure(ErrorKind::openFailed, "not a directory");
  }
  return failureFromErrno(openErrorKind(error), error);
}

unsigned treeJobs() { return static_cast<unsigned>(std::max(1L, (usableCpus() + 99) / 100)); }

Result<std::string> readWholeFile(const std::string& path) {
  int descriptor = STDIN_FILENO;
  if (path != "-") {
    descriptor = openRetrying(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (descriptor < 0) {
      const int error = errno;
      return {failureFromErrno(openErrorKind(error), error), {}};
    }
  }
  std::string text;
  char buffer[65536];
  Status status = Status::success();
  for (;;) {
    const ssize_t got = ::read(descriptor, buffer, sizeof buffer);
    if (got > 0) {
      text.append(buffer, static_cast<std::size_t>(got));
    } else if (got == 0) {
      break;
    } else if (errno != EINTR) {
      status = failureFromErrno(errno == EISDIR ? ErrorKind::isDirectory : ErrorKind::readFailed, errno);
      break;
    }
  }
  if (descriptor != STDIN_FILENO) ::close(descriptor);
  return {status, status.ok() ? std::move(text) : std::string()};
}

bool standardErrorIsTerminal() { return ::isatty(STDERR_FILENO) == 1; }

// --- the temporary files in progress

void TemporaryFiles::removeAll() {
  for (Slot& slot : slots_) {
    const std::lock_guard<std::mutex> held(slot.lock);
    ending_ = true;
    if (!slot.name.empty()) ::unlinkat(descriptorOf(slot.directory), slot.name.c_str(), 0);
    slot.name.clear();
  }
}

// --- inputs

void TreeInput::close() {
  if (handle_ >= 0) ::close(descriptorOf(handle_));
  handle_ = -1;
}

namespace {

bool sameTimes(const struct timespec& time, const std::int64_t (&kept)[2]) {
  return time.tv_sec == kept[0] && time.tv_nsec == kept[1];
}

}  // namespace

Result<TreeInput> TreeInput::open(const HeldDirectory& directory, const std::string& name,
                                  const FileIdentity* expected) {
  // Not blocking: a FIFO must not hold the run until a writer comes.
  const int descriptor = openAtRetrying(descriptorOf(directory.handle_), name.c_str(),
                                        O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK | O_NOFOLLOW);
  if (descriptor < 0) {
    const int error = errno;
    // A symbolic link where the walk met a file.
    if (error == ELOOP) return {Status::failure(ErrorKind::changed, "changed during the run"), TreeInput()};
    return {failureFromErrno(openErrorKind(error), error), TreeInput()};
  }
  TreeInput input;
  input.handle_ = descriptor;
  struct stat info {};
  if (::fstat(descriptor, &info) != 0) {
    const int error = errno;
    return {failureFromErrno(ErrorKind::openFailed, error), TreeInput()};
  }
  input.identity_ = identityOf(info);
  // Another file than the walk met (a FIFO put in its place too), unless
  // it is a file mounted over the name, which the directory's entry does
  // not tell.
  // The number of a file removed meanwhile may have gone to the one put in
  // its place: a file met as a regular one that is none now has changed.
  bool unknown = false;
  if (expected != nullptr &&
      (!S_ISREG(info.st_mode) || (input.identity_ != *expected && !isMountRoot(descriptor, "", unknown)))) {
    return {Status::failure(ErrorKind::changed, "changed during the run"), TreeInput()};
  }
  if (S_ISDIR(info.st_mode)) return {Status::failure(ErrorKind::isDirectory, "is a directory"), TreeInput()};
  if (!S_ISREG(info.st_mode)) return {Status::failure(ErrorKind::notRegular, "not a regular file"), TreeInput()};
  input.size_ = static_cast<std::uint64_t>(info.st_size);
  input.links_ = info.st_nlink;
  input.mode_ = info.st_mode;
  input.owner_ = info.st_uid;
  input.group_ = info.st_gid;
  input.accessed_[0] = accessTimeOf(info).tv_sec;
  input.accessed_[1] = accessTimeOf(info).tv_nsec;
  input.modified_[0] = modifyTimeOf(info).tv_sec;
  input.modified_[1] = modifyTimeOf(info).tv_nsec;
  input.changed_[0] = changeTimeOf(info).tv_sec;
  input.changed_[1] = changeTimeOf(info).tv_nsec;
  return {Status::success(), std::move(input)};
}

Status TreeInput::checkUnchanged() const {
  struct stat info {};
  if (::fstat(descriptorOf(handle_), &info) != 0) return failureFromErrno(ErrorKind::readFailed, errno);
  if (static_cast<std::uint64_t>(info.st_size) != size_ || !sameTimes(modifyTimeOf(info), modified_) ||
      !sameTimes(changeTimeOf(info), changed_)) {
    return Status::failure(ErrorKind::changed, "changed while it was converted");
  }
  return Status::success();
}

Result<std::size_t> TreeInput::read(unsigned char* buffer, std::size_t capacity) {
  for (;;) {
    const ssize_t got = ::read(descriptorOf(handle_), buffer, capacity);
    if (got >= 0) return {Status::success(), static_cast<std::size_t>(got)};
    if (errno != EINTR) return {failureFromErrno(ErrorKind::readFailed, errno), 0};
  }
}

Result<std::size_t> TreeInput::readAt(unsigned char* buffer, std::size_t capacity, std::uint64_t offset) {
  std::size_t got = 0;
  while (got < capacity) {
    const ssize_t part =
        ::pread(descriptorOf(handle_), buffer + got, capacity - got, static_cast<off_t>(offset + got));
    if (part == 0) break;
    if (part < 0) {
      if (errno == EINTR) continue;
      return {failureFromErrno(ErrorKind::readFailed, errno), got};
    }
    got += static_cast<std::size_t>(part);
  }
  return {Status::success(), got};
}

Status TreeInput::rewind() {
  if (::lseek(descriptorOf(handle_), 0, SEEK_SET) != 0) return failureFromErrno(ErrorKind::readFailed, errno);
  return Status::success();
}

Result<File> TreeInput::reopen() const { return reopenDescriptor(descriptorOf(handle_), false); }

// --- outputs

namespace {

// Renames `from` to `to` in `directory` unless `to` exists: false with
// EEXIST then. Where the host cannot tell (no such rename), the name is
// looked at first, which leaves an instant between the two.
bool renameIfNew(int directory, const std::string& from, const std::string& to) {
  if (renameWithoutReplacing(directory, from.c_str(), to.c_str()) == 0) return true;
  if (!renameUnsupported(errno)) return false;
  struct stat named {};
  if (::fstatat(directory, to.c_str(), &named, AT_SYMLINK_NOFOLLOW) == 0) {
    errno = EEXIST;
    return false;
  }
  return ::renameat(directory, from.c_str(), directory, to.c_str()) == 0;
}

// What became of the swap of the complete temporary file `temporary` with
// the file at `name`.
enum class Swap {
  placed,    // the output is at `name`; the file it replaced is gone
  refused,   // nothing was renamed: the temporary file is still the output
  restored,  // another file than `expected` was at `name`: both are back
  stranded,  // as restored, but the swap back failed: the output is at
             // `name` and the file found there has the temporary name
};

// Puts the temporary file `temporary` of `directory`, the file `incoming`,
// at `name` over the file `expected`, and over nothing else: where the
// host swaps two names at once, both files are checked after the swap and
// swapped back where either is another one (a name swapped by someone
// else meanwhile); elsewhere both names are checked right before a plain
// rename.
Swap swapInto(int directory, const std::string& temporary, const std::string& name, const FileIdentity& expected,
              const FileIdentity& incoming, Status& failure) {
  // ext4 also takes a rename over an existing file for a program saving its
  // data, and writes the new file back to the disk within the rename
  // (auto_da_alloc); a swap spares that.
  if (exchangeNames(directory, temporary.c_str(), directory, name.c_str()) == 0) {
    struct stat out {};
    struct stat in {};
    if (::fstatat(directory, temporary.c_str(), &out, AT_SYMLINK_NOFOLLOW) == 0 && identityOf(out) == expected &&
        ::fstatat(directory, name.c_str(), &in, AT_SYMLINK_NOFOLLOW) == 0 && identityOf(in) == incoming) {
      // Gone already (someone's clean-up of temporary files): all the same.
      ::unlinkat(directory, temporary.c_str(), 0);
      return Swap::placed;
    }
    failure = Status::failure(ErrorKind::changed, "changed during the run");
    if (exchangeNames(directory, temporary.c_str(), directory, name.c_str()) == 0) {
      return Swap::restored;
    }
    failure = Status::failure(ErrorKind::changed,
                              "changed during the run; the file found at its name is now " + temporary);
    return Swap::stranded;
  }
  if (errno == ENOENT) {
    // The name is gone: it was removed during the run.
    failure = Status::failure(ErrorKind::changed, "changed during the run");
    return Swap::refused;
  }
  if (!renameUnsupported(errno)) {
    failure = failureFromErrno(ErrorKind::writeFailed, errno);
    return Swap::refused;
  }
  struct stat named {};
  struct stat aside {};
  if (::fstatat(directory, name.c_str(), &named, AT_SYMLINK_NOFOLLOW) != 0 || identityOf(named) != expected ||
      ::fstatat(directory, temporary.c_str(), &aside, AT_SYMLINK_NOFOLLOW) != 0 || identityOf(aside) != incoming) {
    failure = Status::failure(ErrorKind::changed, "changed during the run");
    return Swap::refused;
  }
  if (::renameat(directory, temporary.c_str(), directory, name.c_str()) != 0) {
    failure = failureFromErrno(ErrorKind::writeFailed, errno);
    return Swap::refused;
  }
  return Swap::placed;
}

}  // namespace

Result<AsideOutput> AsideOutput::begin(const HeldDirectory& directory, const std::string& name,
                                       const TreeInput& input, bool replacingInput, TemporaryFiles& temporaries,
                                       std::size_t slot, std::vector<std::string>& notKept) {
  AsideOutput output;
  const int held = descriptorOf(directory.handle_);
  output.directory_ = directory.handle_;
  output.replacingInput_ = replacingInput;
  output.name_ = name;
  struct stat old {};
  if (replacingInput) {
    // Whether the file may be written is the access check: a file that may
    // not be written is not replaced, whatever its directory allows. Asked
    // without opening it, which on a union of layers would copy it up.
    if (::faccessat(held, name.c_str(), W_OK, AT_EACCESS | AT_SYMLINK_NOFOLLOW) != 0) {
      const int error = errno;
      return {failureFromErrno(openErrorKind(error), error), AsideOutput()};
    }
    if (::fstatat(held, name.c_str(), &old, AT_SYMLINK_NOFOLLOW) != 0 || identityOf(old) != input.identity_) {
      return {Status::failure(ErrorKind::changed, "changed during the run"), AsideOutput()};
    }
    bool unknown = false;
    const bool mounted = isMountRoot(held, name.c_str(), unknown);
    if (mounted) return {Status::failure(ErrorKind::openFailed, "it is a mount of its own"), AsideOutput()};
    output.deviceMustMatch_ = unknown;
  }
  // A new output is taken to be new: an existing one is met at the rename,
  // and only then looked at (most outputs of a tree are new).
  // A replacement is made with the old file's mode where the umask lets it
  // through, which spares the change of mode after.
  const mode_t mode = replacingInput ? (old.st_mode & 0777) : ((input.mode_ & 0777) | 0600);
  {
    TemporaryFiles::Slot& taken = temporaries.slots_[slot];
    const std::lock_guard<std::mutex> lock(taken.lock);
    if (temporaries.ending_) return {Status::failure(ErrorKind::writeFailed, "the run is ending"), AsideOutput()};
    const AsideFile made = createAside(held, {}, mode);
    if (made.descriptor < 0) {
      const int error = made.error;
      if (replacingInput && (error == EACCES || error == EPERM || error == EROFS)) {
        return {Status::failure(ErrorKind::openFailed,
                                std::string("its directory takes no new file: ") + std::strerror(error)),
                AsideOutput()};
      }
      return {failureFromErrno(openErrorKind(error), error), AsideOutput()};
    }
    output.temporaryName_ = made.name;
    output.handle_ = made.descriptor;
    taken.directory = directory.handle_;
    taken.name = output.temporaryName_;
  }
  output.temporaries_ = &temporaries;
  output.slot_ = slot;
  if (replacingInput) {
    struct stat made {};
    if (::fstat(descriptorOf(output.handle_), &made) != 0) {
      const int error = errno;
      return {failureFromErrno(ErrorKind::openFailed, error), AsideOutput()};
    }
    // Told now, before anything is converted in vain; given again, with
    // the rest the file keeps, once its bytes are written (a write clears
    // a file's set-id bits and capabilities).
    output.temporaryIdentity_ = identityOf(made);
    // Where the host cannot tell a mount of its own, a new file on another
    // device than the old one says it.
    if (output.deviceMustMatch_ && made.st_dev != old.st_dev) {
      return {Status::failure(ErrorKind::openFailed, "it is a mount of its own"), AsideOutput()};
    }
    const Status taken = takeOver(old, made, descriptorOf(output.handle_));
    if (!taken.ok()) return {taken, AsideOutput()};
    output.notKept_ = &notKept;
  }
  return {Status::success(), std::move(output)};
}

// An output that exists already, met at the rename: the open for writing,
// without a change, is the access check; the temporary file then takes over
// its mode, owner and group, or the output is refused.
Status AsideOutput::replaceExisting(const TreeInput& input, const FileIdentities& inputs, FileIdentity& replaced) {
  const int held = descriptorOf(directory_);
  const int existing =
      openAtRetrying(held, name_.c_str(), O_WRONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK | O_NOFOLLOW);
  if (existing < 0) {
    // The rename would put a file where the link is, and leave the file it
    // leads to as it was.
    if (errno == ELOOP) return Status::failure(ErrorKind::openFailed, "it is a symbolic link");
    // ENXIO: a FIFO that nobody reads.
    if (errno == ENXIO) return Status::failure(ErrorKind::notRegular, "not a regular file");
    return failureFromErrno(openErrorKind(errno), errno);
  }
  struct stat old {};
  const bool known = ::fstat(existing, &old) == 0;
  ::close(existing);
  if (!known) return Status::failure(ErrorKind::openFailed, "cannot be examined");
  replaced = identityOf(old);
  if (replaced == input.identity_ || inputs.contains(replaced)) {
    return Status::failure(ErrorKind::sameFile, "is an input of this run");
  }
  bool unknown = false;
  if (isMountRoot(held, name_.c_str(), unknown))
    return Status::failure(ErrorKind::openFailed, "it is a mount of its own");
  // The temporary file opened again, without following a link: the owner
  // and mode go through the descriptor, never by a name that someone may
  // have swapped for a link meanwhile.
  const int again =
      openAtRetrying(held, temporaryName_.c_str(), O_WRONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK | O_NOFOLLOW);
  if (again < 0) return Status::failure(ErrorKind::changed, "changed during the run");
  // The file at the temporary name must be one this process made: a
  // regular file of its own with no other name. A file someone else put
  // there is theirs, and a hard link to another file has two names.
  struct stat made {};
  const auto takeOverAgain = [&] {
    if (::fstat(again, &made) != 0 || !S_ISREG(made.st_mode) || made.st_nlink != 1 || made.st_uid != ::geteuid()) {
      return Status::failure(ErrorKind::changed, "changed during the run");
    }
    temporaryIdentity_ = identityOf(made);
    if (unknown && made.st_dev != old.st_dev)
      return Status::failure(ErrorKind::openFailed, "it is a mount of its own");
    return takeOver(old, made, again);
  };
  Status taken = takeOverAgain();
  ::close(again);
  return taken;
}

Status AsideOutput::write(const unsigned char* data, std::size_t size) {
  return writeAll(descriptorOf(handle_), data, size, &written_);
}

Result<File> AsideOutput::reopen() const { return reopenDescriptor(descriptorOf(handle_), true); }

Result<std::uint64_t> AsideOutput::size() const {
  struct stat info {};
  if (::fstat(descriptorOf(handle_), &info) != 0) return {failureFromErrno(ErrorKind::writeFailed, errno), 0};
  return {Status::success(), static_cast<std::uint64_t>(info.st_size)};
}

Status AsideOutput::place(TreeInput& input, bool keepTimes, const FileIdentities& inputs) {
  if (replacingInput_) {
    // The writes cleared the set-id bits that begin() gave.
    Status kept = Status::success();
    if ((input.mode_ & (S_ISUID | S_ISGID)) != 0 && ::fchmod(descriptorOf(handle_), input.mode_ & 07777) != 0) {
      kept = failureFromErrno(ErrorKind::openFailed, errno);
    }
    if (kept.ok()) kept = keepAttributes(descriptorOf(input.handle_), descriptorOf(handle_), *notKept_);
    if (!kept.ok()) {
      discard();
      return kept;
    }
  }
  if (keepTimes) {
    const struct timespec times[2] = {
        {static_cast<time_t>(input.accessed_[0]), static_cast<long>(input.accessed_[1])},
        {static_cast<time_t>(input.modified_[0]), static_cast<long>(input.modified_[1])}};
    if (::futimens(descriptorOf(handle_), times) != 0) {
      Status failed = failureFromErrno(ErrorKind::writeFailed, errno);
      discard();
      return failed;
    }
  }
  const int descriptor = descriptorOf(handle_);
  handle_ = -1;
  if (!closeChecked(descriptor)) {
    Status failed = failureFromErrno(ErrorKind::writeFailed, errno);
    discard();
    return failed;
  }
  const int held = descriptorOf(directory_);
  TemporaryFiles::Slot& slot = temporaries_->slots_[slot_];
  const std::lock_guard<std::mutex> lock(slot.lock);
  if (temporaries_->ending_) {
    // The end of the run removes the temporary files slot by slot: this
    // one goes now, while its directory is still held, if it is not gone
    // already.
    if (!slot.name.empty()) ::unlinkat(held, slot.name.c_str(), 0);
    slot.name.clear();
    temporaries_ = nullptr;
    return Status::failure(ErrorKind::writeFailed, "the run is ending");
  }
  Status placed = Status::success();
  Swap swap = Swap::placed;
  if (replacingInput_) {
    swap = swapInto(held, temporaryName_, name_, input.identity_, temporaryIdentity_, placed);
  } else if (!renameIfNew(held, temporaryName_, name_)) {
    if (errno != EEXIST) {
      placed = failureFromErrno(
          openErrorKind(errno) == ErrorKind::openFailed ? ErrorKind::writeFailed : openErrorKind(errno), errno);
      swap = Swap::refused;
    } else {
      FileIdentity replaced;
      placed = replaceExisting(input, inputs, replaced);
      swap = placed.ok() ? swapInto(held, temporaryName_, name_, replaced, temporaryIdentity_, placed)
                         : Swap::refused;
    }
  }
  if (swap == Swap::refused || swap == Swap::restored) ::unlinkat(held, temporaryName_.c_str(), 0);
  slot.name.clear();
  temporaries_ = nullptr;
  return placed;
}

void AsideOutput::discard() {
  if (handle_ >= 0) ::close(descriptorOf(handle_));
  handle_ = -1;
  if (temporaries_ == nullptr) return;
  TemporaryFiles::Slot& slot = temporaries_->slots_[slot_];
  const std::lock_guard<std::mutex> lock(slot.lock);
  if (!slot.name.empty()) ::unlinkat(descriptorOf(slot.directory), slot.name.c_str(), 0);
  slot.name.clear();
  temporaries_ = nullptr;
}

}  // namespace platform
