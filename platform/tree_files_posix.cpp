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

#include "platform/files_posix.h"
#include "platform/tree_files.h"

#if defined(__linux__)
#include "platform/cpu_count.h"
#endif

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

// Closes `descriptor`; false where the host says data may be lost.
bool closeChecked(int descriptor) {
  // An interrupted close has closed the descriptor all the same on Linux;
  // it is never closed twice.
  return ::close(descriptor) == 0;
}

void walkDirectory(int directory, const std::string& path, bool withSizes,
                   const std::function<void(WalkedEntry&&)>& visit) {
  DIR* stream = ::fdopendir(directory);
  if (stream == nullptr) {
    const int error = errno;
    ::close(directory);
    visit({path, PathKind::directory, 0, failureFromErrno(openErrorKind(error), error)});
    return;
  }
  struct Name {
    std::string name;
    unsigned char type;
  };
  std::vector<Name> names;
  // One thread walks: readdir's own buffer is not shared.
  while (const dirent* entry = ::readdir(stream)) {  // cppcheck-suppress readdirCalled
    const char* name = entry->d_name;
    if (name[0] == '.' && (name[1] == '\0' || (name[1] == '.' && name[2] == '\0'))) continue;
    names.push_back({name, entry->d_type});
  }
  std::sort(names.begin(), names.end(), [](const Name& a, const Name& b) { return a.name < b.name; });
  const int fd = ::dirfd(stream);
  const std::string prefix = path.empty() || path.back() == '/' ? path : path + '/';
  for (Name& entry : names) {
    WalkedEntry walked{prefix + entry.name, PathKind::file, 0, Status::success()};
    unsigned char type = entry.type;
    struct stat info {};
    if (type == DT_UNKNOWN || (withSizes && type == DT_REG)) {
      if (::fstatat(fd, entry.name.c_str(), &info, AT_SYMLINK_NOFOLLOW) != 0) {
        const int error = errno;
        walked.status = failureFromErrno(openErrorKind(error), error);
        visit(std::move(walked));
        continue;
      }
      walked.kind = kindOfMode(info.st_mode);
      walked.size = static_cast<std::uint64_t>(info.st_size);
    } else {
      walked.kind = type == DT_REG   ? PathKind::file
                    : type == DT_DIR ? PathKind::directory
                    : type == DT_LNK ? PathKind::symbolicLink
                                     : PathKind::special;
    }
    if (walked.kind != PathKind::directory) {
      visit(std::move(walked));
      continue;
    }
    const int below = ::openat(fd, entry.name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (below < 0) {
      const int error = errno;
      visit({walked.path, PathKind::directory, 0, failureFromErrno(openErrorKind(error), error)});
      continue;
    }
    walkDirectory(below, walked.path, withSizes, visit);
  }
  ::closedir(stream);
}

std::string directoryOf(const std::string& path) {
  const std::size_t slash = path.rfind('/');
  return slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
}

bool leadsTo(const std::string& name, std::uint64_t device, std::uint64_t inode) {
  struct stat named {};
  return ::stat(name.c_str(), &named) == 0 && named.st_dev == device && named.st_ino == inode;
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

Result<PathKind> examinePath(const std::string& path) {
  struct stat info {};
  if (::stat(path.c_str(), &info) != 0) {
    const int error = errno;
    return {failureFromErrno(openErrorKind(error), error), PathKind::file};
  }
  return {Status::success(), kindOfMode(info.st_mode)};
}

void walkTree(const std::string& root, bool withSizes, const std::function<void(WalkedEntry&&)>& visit) {
  const int directory = openRetrying(root.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (directory < 0) {
    const int error = errno;
    visit({root, PathKind::directory, 0, failureFromErrno(openErrorKind(error), error)});
    return;
  }
  walkDirectory(directory, root, withSizes, visit);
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

unsigned treeJobs() {
#if defined(__linux__)
  return static_cast<unsigned>(std::max(1L, (usableCpus() + 99) / 100));
#else
  return static_cast<unsigned>(std::max(1L, ::sysconf(_SC_NPROCESSORS_ONLN)));
#endif
}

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
    if (!slot.name.empty()) ::unlink(slot.name.c_str());
    slot.name.clear();
  }
}

// --- inputs

void TreeInput::close() {
  if (descriptor_ >= 0) ::close(descriptor_);
  descriptor_ = -1;
}

Result<TreeInput> TreeInput::open(const std::string& path) {
  // Not blocking: a FIFO must not hold the run until a writer comes.
  const int descriptor = openRetrying(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK);
  if (descriptor < 0) {
    const int error = errno;
    return {failureFromErrno(openErrorKind(error), error), TreeInput()};
  }
  TreeInput input;
  input.descriptor_ = descriptor;
  struct stat info {};
  if (::fstat(descriptor, &info) != 0) {
    const int error = errno;
    return {failureFromErrno(ErrorKind::openFailed, error), TreeInput()};
  }
  if (S_ISDIR(info.st_mode)) return {Status::failure(ErrorKind::isDirectory, "is a directory"), TreeInput()};
  if (!S_ISREG(info.st_mode)) return {Status::failure(ErrorKind::openFailed, "not a regular file"), TreeInput()};
  input.size_ = static_cast<std::uint64_t>(info.st_size);
  input.device_ = info.st_dev;
  input.inode_ = info.st_ino;
  input.links_ = info.st_nlink;
  input.mode_ = info.st_mode;
  input.owner_ = info.st_uid;
  input.group_ = info.st_gid;
  input.accessed_[0] = info.st_atim.tv_sec;
  input.accessed_[1] = info.st_atim.tv_nsec;
  input.modified_[0] = info.st_mtim.tv_sec;
  input.modified_[1] = info.st_mtim.tv_nsec;
  return {Status::success(), std::move(input)};
}

Result<std::size_t> TreeInput::read(unsigned char* buffer, std::size_t capacity) {
  for (;;) {
    const ssize_t got = ::read(descriptor_, buffer, capacity);
    if (got >= 0) return {Status::success(), static_cast<std::size_t>(got)};
    if (errno != EINTR) return {failureFromErrno(ErrorKind::readFailed, errno), 0};
  }
}

Result<std::size_t> TreeInput::readAt(unsigned char* buffer, std::size_t capacity, std::uint64_t offset) {
  std::size_t got = 0;
  while (got < capacity) {
    const ssize_t part = ::pread(descriptor_, buffer + got, capacity - got, static_cast<off_t>(offset + got));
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
  if (::lseek(descriptor_, 0, SEEK_SET) != 0) return failureFromErrno(ErrorKind::readFailed, errno);
  return Status::success();
}

Result<File> TreeInput::reopen() const { return openForReading("/proc/self/fd/" + std::to_string(descriptor_)); }

// --- outputs

namespace {

// The existing file `old` that a new file stands in for: refused where the
// new one could not replace it unnoticed; else `descriptor` (or, closed,
// the file named `name`) gets its mode, owner and group.
Status takeOver(const struct stat& old, const struct stat& made, int descriptor, const std::string& name) {
  if (!S_ISREG(old.st_mode)) return Status::failure(ErrorKind::openFailed, "not a regular file");
  if (old.st_nlink > 1) return Status::failure(ErrorKind::openFailed, "it has other hard links");
  // A file bound over another by a mount of its own cannot be renamed over.
  if (made.st_dev != old.st_dev) return Status::failure(ErrorKind::openFailed, "it is a mount of its own");
  const bool ownerChanges = made.st_uid != old.st_uid || made.st_gid != old.st_gid;
  if (ownerChanges) {
    const int owned = descriptor >= 0
                          ? ::fchown(descriptor, old.st_uid, old.st_gid)
                          : ::fchownat(AT_FDCWD, name.c_str(), old.st_uid, old.st_gid, AT_SYMLINK_NOFOLLOW);
    if (owned != 0) return Status::failure(ErrorKind::openFailed, "its owner or group cannot be kept");
  }
  // After the owner: a change of owner clears the set-id bits.
  if (!ownerChanges && (made.st_mode & 07777) == (old.st_mode & 07777)) return Status::success();
  const int moded =
      descriptor >= 0 ? ::fchmod(descriptor, old.st_mode & 07777) : ::chmod(name.c_str(), old.st_mode & 07777);
  if (moded != 0) return failureFromErrno(ErrorKind::openFailed, errno);
  return Status::success();
}

// Renames `from` to `to` unless `to` exists: false with EEXIST then. Where
// the host cannot tell (no such rename), the name is looked at first.
bool renameIfNew(const std::string& from, const std::string& to) {
#if defined(__linux__) && defined(RENAME_NOREPLACE)
  if (::renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) == 0) return true;
  if (errno != EINVAL && errno != ENOSYS && errno != ENOTSUP) return false;
#endif
  struct stat named {};
  if (::lstat(to.c_str(), &named) == 0) {
    errno = EEXIST;
    return false;
  }
  return ::rename(from.c_str(), to.c_str()) == 0;
}

}  // namespace

Result<AsideOutput> AsideOutput::begin(const std::string& outputName, const TreeInput& input, bool replacingInput,
                                       TemporaryFiles& temporaries, std::size_t slot) {
  AsideOutput output;
  output.replacingInput_ = replacingInput;
  output.targetName_ = outputName;
  struct stat old {};
  if (replacingInput) {
    // A link is followed to the file it leads to, which is replaced; the
    // link stays a link.
    // Only a last part that is a link matters: the temporary file goes into
    // the directory the name reaches, whatever links lead there.
    struct stat named {};
    if (::lstat(outputName.c_str(), &named) == 0 && S_ISLNK(named.st_mode)) {
      int unresolved = 0;
      output.targetName_ = realPath(outputName, unresolved);
      if (output.targetName_.empty())
        return {failureFromErrno(openErrorKind(unresolved), unresolved), AsideOutput()};
    }
    // The open for writing, without a change, is the access check: a file
    // that may not be written is not replaced, whatever its directory allows.
    const int check = openRetrying(output.targetName_.c_str(), O_WRONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK);
    if (check < 0) {
      const int error = errno;
      return {failureFromErrno(openErrorKind(error), error), AsideOutput()};
    }
    const bool known = ::fstat(check, &old) == 0;
    ::close(check);
    if (!known || old.st_dev != input.device_ || old.st_ino != input.inode_) {
      return {Status::failure(ErrorKind::openFailed, "replaced during the run"), AsideOutput()};
    }
  }
  // A new output is taken to be new: an existing one is met at the rename,
  // and only then looked at (most outputs of a tree are new).
  // A replacement is made with the old file's mode where the umask lets it
  // through, which spares the change of mode after.
  const mode_t mode = replacingInput ? (old.st_mode & 0777) : ((input.mode_ & 0777) | 0600);
  const std::string directory = directoryOf(output.targetName_);
  {
    TemporaryFiles::Slot& held = temporaries.slots_[slot];
    const std::lock_guard<std::mutex> lock(held.lock);
    if (temporaries.ending_) return {Status::failure(ErrorKind::writeFailed, "the run is ending"), AsideOutput()};
    int error = EEXIST;
    for (int attempt = 0; attempt < 100 && error == EEXIST; ++attempt) {
      output.temporaryName_ = directory + ".quillix-" + temporaryNamePart();
      output.descriptor_ =
          openRetrying(output.temporaryName_.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, mode);
      error = output.descriptor_ < 0 ? errno : 0;
    }
    if (output.descriptor_ < 0) {
      if (replacingInput && (error == EACCES || error == EPERM || error == EROFS)) {
        return {Status::failure(ErrorKind::accessDenied,
                                std::string("its directory takes no new file: ") + std::strerror(error)),
                AsideOutput()};
      }
      return {failureFromErrno(openErrorKind(error), error), AsideOutput()};
    }
    held.name = output.temporaryName_;
  }
  output.temporaries_ = &temporaries;
  output.slot_ = slot;
  if (replacingInput) {
    struct stat made {};
    if (::fstat(output.descriptor_, &made) != 0) {
      const int error = errno;
      return {failureFromErrno(ErrorKind::openFailed, error), AsideOutput()};
    }
    const Status taken = takeOver(old, made, output.descriptor_, output.temporaryName_);
    if (!taken.ok()) return {taken, AsideOutput()};
  }
  return {Status::success(), std::move(output)};
}

// An output that exists already, met at the rename: the open for writing,
// without a change, is the access check; the temporary file then takes over
// its mode, owner and group, or the output is refused.
Status AsideOutput::replaceExisting(const TreeInput& input) {
  // The rename would put a file where the link is, and leave the file it
  // leads to as it was.
  struct stat named {};
  if (::lstat(targetName_.c_str(), &named) == 0 && S_ISLNK(named.st_mode)) {
    return Status::failure(ErrorKind::openFailed, "it is a symbolic link");
  }
  const int existing = openRetrying(targetName_.c_str(), O_WRONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK);
  if (existing < 0) {
    // ENXIO: a FIFO that nobody reads.
    if (errno == ENXIO) return Status::failure(ErrorKind::openFailed, "not a regular file");
    return failureFromErrno(openErrorKind(errno), errno);
  }
  struct stat old {};
  const bool known = ::fstat(existing, &old) == 0;
  ::close(existing);
  if (!known) return Status::failure(ErrorKind::openFailed, "cannot be examined");
  if (old.st_dev == input.device_ && old.st_ino == input.inode_) {
    return Status::failure(ErrorKind::sameFile, "is the input");
  }
  struct stat made {};
  if (::lstat(temporaryName_.c_str(), &made) != 0) return failureFromErrno(ErrorKind::writeFailed, errno);
  return takeOver(old, made, -1, temporaryName_);
}

Status AsideOutput::write(const unsigned char* data, std::size_t size) {
  while (size > 0) {
    const ssize_t put = ::write(descriptor_, data, size);
    if (put < 0) {
      if (errno == EINTR) continue;
      return failureFromErrno(ErrorKind::writeFailed, errno);
    }
    data += put;
    size -= static_cast<std::size_t>(put);
    written_ += static_cast<std::uint64_t>(put);
  }
  return Status::success();
}

Result<File> AsideOutput::reopen() const {
  bool created = false;
  Result<File> file = openOutput("/proc/self/fd/" + std::to_string(descriptor_), created);
  if (file.status.ok() && !file.value.isOpen()) {
    return {Status::failure(ErrorKind::openFailed, "cannot be opened again"), File()};
  }
  return file;
}

Result<std::uint64_t> AsideOutput::size() const {
  struct stat info {};
  if (::fstat(descriptor_, &info) != 0) return {failureFromErrno(ErrorKind::writeFailed, errno), 0};
  return {Status::success(), static_cast<std::uint64_t>(info.st_size)};
}

Status AsideOutput::place(TreeInput& input, bool keepTimes) {
  if (keepTimes) {
    const struct timespec times[2] = {
        {static_cast<time_t>(input.accessed_[0]), static_cast<long>(input.accessed_[1])},
        {static_cast<time_t>(input.modified_[0]), static_cast<long>(input.modified_[1])}};
    if (::futimens(descriptor_, times) != 0) {
      Status failed = failureFromErrno(ErrorKind::writeFailed, errno);
      discard();
      return failed;
    }
  }
  const int descriptor = descriptor_;
  descriptor_ = -1;
  if (!closeChecked(descriptor)) {
    Status failed = failureFromErrno(ErrorKind::writeFailed, errno);
    discard();
    return failed;
  }
  TemporaryFiles::Slot& held = temporaries_->slots_[slot_];
  const std::lock_guard<std::mutex> lock(held.lock);
  if (temporaries_->ending_) {
    // Removed already, by the end of the run.
    temporaries_ = nullptr;
    return Status::failure(ErrorKind::writeFailed, "the run is ending");
  }
  Status placed = Status::success();
  if (replacingInput_) {
    if (::rename(temporaryName_.c_str(), targetName_.c_str()) != 0)
      placed = failureFromErrno(ErrorKind::writeFailed, errno);
  } else if (!renameIfNew(temporaryName_, targetName_)) {
    if (errno != EEXIST) {
      placed = failureFromErrno(
          openErrorKind(errno) == ErrorKind::openFailed ? ErrorKind::writeFailed : openErrorKind(errno), errno);
    } else {
      placed = replaceExisting(input);
      // A link made during the run must not have the input replaced.
      if (placed.ok() && leadsTo(targetName_, input.device_, input.inode_)) {
        placed = Status::failure(ErrorKind::sameFile, "is the input");
      }
      if (placed.ok() && ::rename(temporaryName_.c_str(), targetName_.c_str()) != 0) {
        placed = failureFromErrno(ErrorKind::writeFailed, errno);
      }
    }
  }
  if (!placed.ok()) ::unlink(temporaryName_.c_str());
  held.name.clear();
  temporaries_ = nullptr;
  return placed;
}

void AsideOutput::discard() {
  if (descriptor_ >= 0) ::close(descriptor_);
  descriptor_ = -1;
  if (temporaries_ == nullptr) return;
  TemporaryFiles::Slot& held = temporaries_->slots_[slot_];
  const std::lock_guard<std::mutex> lock(held.lock);
  if (!held.name.empty()) ::unlink(held.name.c_str());
  held.name.clear();
  temporaries_ = nullptr;
}

}  // namespace platform
