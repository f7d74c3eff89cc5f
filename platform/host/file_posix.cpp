// Files on POSIX hosts: open/read/write/close on descriptors; errno becomes a
// Status here and nowhere else.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstring>

#include "platform/data/overlapped_path.h"
#include "platform/host/file.h"
#include "platform/host/files_posix.h"
#include "platform/host/native_handle.h"
#include "platform/placement/output_file.h"
#include "platform/placement/output_removal_posix.h"
#include "platform/placement/placement_posix.h"

#if defined(__linux__)
#include <sys/sendfile.h>
#include <sys/types.h>
#endif

namespace platform {
namespace {

#if defined(__linux__)
// Each call moves at most this much, so that an interruption loses little.
constexpr std::size_t kHostCopyChunk = std::size_t{1} << 30;

// Moves bytes by `call` until it reports the end or an error, retrying only
// interrupted calls.
template <typename Call>
void repeatHostCopy(Call call) {
  for (;;) {
    const ssize_t moved = call();
    if (moved > 0) continue;
    if (moved < 0 && errno == EINTR) continue;
    return;
  }
}
#endif

}  // namespace

File::~File() {
  if (isOpen()) ::close(static_cast<int>(handle_));
}

File::File(File&& other) noexcept : handle_(other.handle_) { other.handle_ = kNoHandle; }

File& File::operator=(File&& other) noexcept {
  if (this != &other) {
    if (isOpen()) ::close(static_cast<int>(handle_));
    handle_ = other.handle_;
    other.handle_ = kNoHandle;
  }
  return *this;
}

Result<std::size_t> File::read(unsigned char* buffer, std::size_t capacity) {
  for (;;) {
    const ssize_t got = ::read(static_cast<int>(handle_), buffer, capacity);
    if (got >= 0) return {Status::success(), static_cast<std::size_t>(got)};
    if (errno != EINTR) return {failureFromErrno(ErrorKind::readFailed, errno), 0};
  }
}

Status File::write(const unsigned char* data, std::size_t size) {
  return writeAll(static_cast<int>(handle_), data, size);
}

Status File::truncate() {
  struct stat info {};
  if (::fstat(static_cast<int>(handle_), &info) != 0) return failureFromErrno(ErrorKind::writeFailed, errno);
  // A device, a pipe or a terminal has no length to cut; O_TRUNC would have
  // left it alone too. Nor has an empty file: ext4 takes a file cut to
  // nothing for one being replaced, and writes all of it back to the disk
  // when it is closed (auto_da_alloc), which made a run of 256 MiB wait
  // 10 ms and more in close().
  if (!S_ISREG(info.st_mode) || info.st_size == 0) return Status::success();
  int result = -1;
  do {
    result = ::ftruncate(static_cast<int>(handle_), 0);
  } while (result != 0 && errno == EINTR);
  return result == 0 ? Status::success() : failureFromErrno(ErrorKind::writeFailed, errno);
}

Status File::close() {
  if (!isOpen()) return Status::success();
  const int descriptor = static_cast<int>(handle_);
  handle_ = kNoHandle;
  // The descriptor is gone even when close reports EINTR, so it is never
  // retried; but a write-back error may have been lost with it, so an
  // interrupted close is no proof that the data is safe.
  if (::close(descriptor) != 0) return failureFromErrno(ErrorKind::writeFailed, errno);
  return Status::success();
}

// copy_file_range copies between regular files (possibly sharing blocks),
// sendfile from a file that can be mapped to anything. Neither says which end
// failed, and copy_file_range has been known to report the end of files
// whose size the host does not know (/proc); so they only ever move bytes,
// and the caller's reads and writes have the last word.
void File::copyRestInHost([[maybe_unused]] File& output) {
#if defined(__linux__)
  const int in = static_cast<int>(handle_);
  const int out = static_cast<int>(output.handle_);
  repeatHostCopy([&] { return ::copy_file_range(in, nullptr, out, nullptr, kHostCopyChunk, 0); });
  repeatHostCopy([&] { return ::sendfile(out, in, nullptr, kHostCopyChunk); });
#endif
}

Result<File> openForReading(const std::string& path) {
  int descriptor = -1;
  do {
    descriptor = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  } while (descriptor < 0 && errno == EINTR);
  if (descriptor < 0) return {failureFromErrno(openErrorKind(errno), errno), File()};
  File file(descriptor);
  struct stat info {};
  if (::fstat(descriptor, &info) != 0) return {failureFromErrno(ErrorKind::openFailed, errno), File()};
  if (S_ISDIR(info.st_mode)) return {Status::failure(ErrorKind::isDirectory, "is a directory"), File()};
  return {Status::success(), std::move(file)};
}

Result<File> createForWriting(const std::string& path) {
  int descriptor = -1;
  do {
    descriptor = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
  } while (descriptor < 0 && errno == EINTR);
  if (descriptor < 0) return {failureFromErrno(openErrorKind(errno), errno), File()};
  return {Status::success(), File(descriptor)};
}

Result<File> openOutput(const std::string& path, bool& created) {
  created = false;
  int descriptor = -1;
  do {
    descriptor = ::open(path.c_str(), O_WRONLY | O_CLOEXEC);
  } while (descriptor < 0 && errno == EINTR);
  if (descriptor >= 0) return {Status::success(), File(descriptor)};
  // Nothing there (a missing directory included): beginOutput() creates it
  // aside, and tells a missing directory then.
  if (errno == ENOENT) return {Status::success(), File()};
  return {failureFromErrno(openErrorKind(errno), errno), File()};
}

bool sameFile(const File& first, const File& second) {
  struct stat a {};
  struct stat b {};
  if (::fstat(static_cast<int>(nativeHandle(first)), &a) != 0 ||
      ::fstat(static_cast<int>(nativeHandle(second)), &b) != 0) {
    return false;
  }
  return a.st_dev == b.st_dev && a.st_ino == b.st_ino;
}

bool isStandardStreamFile(const File& output) {
  struct stat file {};
  if (::fstat(static_cast<int>(nativeHandle(output)), &file) != 0) return false;
  // A pipe or a socket that the console writes to as well would carry the
  // texts amid the data; a device or a terminal takes both without harm.
  if (!S_ISREG(file.st_mode) && !S_ISFIFO(file.st_mode) && !S_ISSOCK(file.st_mode)) return false;
  for (const int stream : {STDOUT_FILENO, STDERR_FILENO}) {
    struct stat written {};
    if (::fstat(stream, &written) == 0 && written.st_dev == file.st_dev && written.st_ino == file.st_ino)
      return true;
  }
  return false;
}

void removeWritten(File& output, const std::string& path) {
  const int descriptor = static_cast<int>(nativeHandle(output));
  struct stat info {};
  if (::fstat(descriptor, &info) == 0) {
    removeWrittenFile({info.st_dev, info.st_ino, S_ISREG(info.st_mode)}, path.c_str(), descriptor,
                      settleWritesForInterrupt);
  }
  ignoreFailure(output.close());
}

bool sameFile(const std::string& first, const std::string& second) {
  struct stat a {};
  struct stat b {};
  if (::stat(first.c_str(), &a) != 0 || ::stat(second.c_str(), &b) != 0) return false;
  return a.st_dev == b.st_dev && a.st_ino == b.st_ino;
}

void removeIfRegularFile(const std::string& path) {
  struct stat info {};
  if (::lstat(path.c_str(), &info) == 0 && S_ISREG(info.st_mode)) ::unlink(path.c_str());
}

}  // namespace platform

namespace platform {
namespace {

constexpr int kMostLinksFollowed = 40;

bool leadsTo(const std::string& name, const struct stat& file) {
  struct stat named {};
  return ::stat(name.c_str(), &named) == 0 && named.st_dev == file.st_dev && named.st_ino == file.st_ino;
}

// The name the links of `path` finally lead to: `path` itself where it is
// no symbolic link (or nothing at all), else the target of its last link,
// relative targets taken from the link's own directory.
Result<std::string> finalTarget(const std::string& path) {
  std::string name = path;
  for (int hop = 0; hop < kMostLinksFollowed; ++hop) {
    struct stat info {};
    if (::lstat(name.c_str(), &info) != 0 || !S_ISLNK(info.st_mode)) return {Status::success(), name};
    std::string target(static_cast<std::size_t>(info.st_size > 0 ? info.st_size : 255) + 1, '\0');
    const ssize_t length = ::readlink(name.c_str(), target.data(), target.size());
    if (length < 0) return {failureFromErrno(openErrorKind(errno), errno), {}};
    // A link that grew since lstat: read it again.
    if (static_cast<std::size_t>(length) == target.size()) {
      --hop;
      continue;
    }
    target.resize(static_cast<std::size_t>(length));
    if (target.empty()) return {failureFromErrno(ErrorKind::notFound, ENOENT), {}};
    const std::size_t slash = name.rfind('/');
    if (target.front() == '/' || slash == std::string::npos) {
      name = std::move(target);
    } else {
      name.resize(slash + 1);
      name += target;
    }
  }
  return {failureFromErrno(ErrorKind::openFailed, ELOOP), {}};
}

std::string directoryOf(const std::string& path) {
  const std::size_t slash = path.rfind('/');
  if (slash == std::string::npos) return {};
  return path.substr(0, slash + 1);
}

// The existing output `old`, opened once more to be written in place; a name
// that leads to another file now fails, as if it had been changed under the
// run.
Result<OutputFile> inPlaceAgain(const std::string& outputName, const struct stat& old) {
  bool created = false;
  Result<File> existing = openOutput(outputName, created);
  if (!existing.status.ok()) return {existing.status, OutputFile()};
  struct stat now {};
  if (!existing.value.isOpen() || ::fstat(static_cast<int>(nativeHandle(existing.value)), &now) != 0 ||
      now.st_dev != old.st_dev || now.st_ino != old.st_ino) {
    return {Status::failure(ErrorKind::openFailed, "replaced during the run"), OutputFile()};
  }
  return writeInPlace(outputName, std::move(existing.value));
}

}  // namespace

Result<OutputFile> beginOutput(const std::string& outputName, File existing, const File* modeSource) {
  struct stat old {};
  const bool exists = existing.isOpen() && ::fstat(static_cast<int>(existing.handle_), &old) == 0;
  if (exists && (!S_ISREG(old.st_mode) || old.st_nlink > 1)) return writeInPlace(outputName, std::move(existing));
  if (!exists && (outputName.empty() || outputName.back() == '/')) {
    return {Status::failure(outputName.empty() ? ErrorKind::notFound : ErrorKind::isDirectory,
                            outputName.empty() ? "no name" : "is a directory"),
            OutputFile()};
  }

  Result<std::string> target = finalTarget(outputName);
  if (!target.status.ok()) return {target.status, OutputFile()};
  // A name that reached the file without being its path (/dev/fd/N, a
  // descriptor of a removed file), or a file that is a mount of its own,
  // cannot be replaced by a rename: it is written where it is.
  bool unknownMount = false;
  if (exists && (old.st_nlink == 0 || !leadsTo(target.value, old) ||
                 isMountRoot(static_cast<int>(existing.handle_), "", unknownMount))) {
    return writeInPlace(outputName, std::move(existing));
  }
  mode_t mode = 0666;
  struct stat source {};
  if (exists) {
    // The old mode itself where the umask lets it through, which saves the
    // change of mode afterwards.
    mode = (old.st_mode & 0777) | 0600;
  } else if (modeSource != nullptr && ::fstat(static_cast<int>(modeSource->handle_), &source) == 0) {
    mode = (source.st_mode & 0777) | 0600;
  }
  // Closed meanwhile, so that a run needs no more descriptors than one that
  // writes in place; opened again where it is written in place after all.
  ignoreFailure(existing.close());
  const AsideFile made = createAside(AT_FDCWD, directoryOf(target.value), mode);
  if (made.descriptor < 0) {
    // A directory that takes no new file, for a file that may be written.
    if (exists && (made.error == EACCES || made.error == EPERM || made.error == EROFS)) {
      return inPlaceAgain(outputName, old);
    }
    return {failureFromErrno(openErrorKind(made.error), made.error), OutputFile()};
  }
  File file(made.descriptor);
  // A new file on another device than the old one is not where the old one
  // is: the old file is a mount of its own, which a rename cannot replace.
  struct stat taken {};
  if (exists && (::fstat(made.descriptor, &taken) != 0 || taken.st_dev != old.st_dev ||
                 !takeOver(old, taken, made.descriptor).ok())) {
    ::unlink(made.name.c_str());
    ignoreFailure(file.close());
    return inPlaceAgain(outputName, old);
  }
  OutputFile output;
  output.file = std::move(file);
  output.writtenName = made.name;
  output.targetName = std::move(target.value);
  output.outputName = outputName;
  return {Status::success(), std::move(output)};
}

Status placeOutput(OutputFile& output, const File* input) {
  Status closed = output.file.close();
  if (!closed.ok() || output.inPlace) return closed;
  struct stat read {};
  if (input != nullptr && ::fstat(static_cast<int>(nativeHandle(*input)), &read) == 0 &&
      (leadsTo(output.outputName, read) ||
       (output.targetName != output.outputName && leadsTo(output.targetName, read)))) {
    return Status::failure(ErrorKind::sameFile, "the name leads to the input");
  }
#if defined(__linux__) && defined(RENAME_EXCHANGE)
  // ext4 takes a rename over an existing file for a program saving its data
  // and starts writing the new file back to the disk within the rename
  // (auto_da_alloc), which made a run over an existing output of 256 MiB a
  // quarter slower. Exchanged, the two files never leave the name without a
  // whole one; the old file then goes under the temporary name.
  if (::renameat2(AT_FDCWD, output.writtenName.c_str(), AT_FDCWD, output.targetName.c_str(), RENAME_EXCHANGE) ==
      0) {
    // Gone already (someone's clean-up of temporary files): the result is
    // in place all the same.
    if (::unlink(output.writtenName.c_str()) == 0 || errno == ENOENT) return Status::success();
    // What the name held is no file to remove (a directory put there during
    // the run): both go back where they were, unless that fails too, which
    // leaves the whole result in place.
    const int error = errno;
    if (::renameat2(AT_FDCWD, output.writtenName.c_str(), AT_FDCWD, output.targetName.c_str(), RENAME_EXCHANGE) !=
        0) {
      return Status::success();
    }
    return failureFromErrno(ErrorKind::writeFailed, error);
  }
#endif
  if (::rename(output.writtenName.c_str(), output.targetName.c_str()) != 0) {
    return failureFromErrno(ErrorKind::writeFailed, errno);
  }
  return Status::success();
}

std::string temporaryNamePart() {
  static constexpr char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
  thread_local std::uint64_t state = 0;
  if (state == 0) {
    if (::getentropy(&state, sizeof state) != 0 || state == 0) {
      // The exclusive creation keeps names apart all the same.
      state = (static_cast<std::uint64_t>(::getpid()) << 32) ^ reinterpret_cast<std::uintptr_t>(&state) ^ 1u;
    }
  }
  std::string part(10, 'x');
  for (char& c : part) {
    state ^= state << 13;
    state ^= state >> 7;
    state ^= state << 17;
    c = kAlphabet[(state >> 32) % (sizeof kAlphabet - 1)];
  }
  return part;
}

}  // namespace platform
