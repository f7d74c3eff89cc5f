// Files on POSIX hosts: open/read/write/close on descriptors; errno becomes a
// Status here and nowhere else.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "platform/file.h"
#include "platform/native_handle.h"
#include "platform/output_removal_posix.h"

#if defined(__linux__)
#include <sys/sendfile.h>
#include <sys/types.h>
#endif

namespace platform {
namespace {

ErrorKind openErrorKind(int error) {
  switch (error) {
    case ENOENT:
    case ENOTDIR:
      return ErrorKind::notFound;
    case EACCES:
    case EPERM:
    case EROFS:
      return ErrorKind::accessDenied;
    case EISDIR:
      return ErrorKind::isDirectory;
    default:
      return ErrorKind::openFailed;
  }
}

Status failureFromErrno(ErrorKind kind, int error) { return Status::failure(kind, std::strerror(error)); }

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
  while (size > 0) {
    const ssize_t put = ::write(static_cast<int>(handle_), data, size);
    if (put < 0) {
      if (errno == EINTR) continue;
      return failureFromErrno(ErrorKind::writeFailed, errno);
    }
    if (put == 0) return Status::failure(ErrorKind::writeFailed, "no progress");
    data += put;
    size -= static_cast<std::size_t>(put);
  }
  return Status::success();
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
  // Opened as it is, or else created: never both, so that `created` is known.
  for (int attempt = 0;; ++attempt) {
    int descriptor = -1;
    do {
      descriptor = ::open(path.c_str(), O_WRONLY | O_CLOEXEC);
    } while (descriptor < 0 && errno == EINTR);
    if (descriptor >= 0) return {Status::success(), File(descriptor)};
    if (errno != ENOENT) return {failureFromErrno(openErrorKind(errno), errno), File()};
    // A link to a missing file fails O_EXCL as an existing name; the second
    // time round it is created through the link, as O_CREAT alone does.
    const int exclusive = attempt == 0 ? O_EXCL : 0;
    do {
      descriptor = ::open(path.c_str(), O_WRONLY | O_CREAT | exclusive | O_CLOEXEC, 0666);
    } while (descriptor < 0 && errno == EINTR);
    if (descriptor >= 0) {
      created = exclusive != 0;
      return {Status::success(), File(descriptor)};
    }
    if (errno != EEXIST || attempt > 0) return {failureFromErrno(openErrorKind(errno), errno), File()};
  }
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
  if (::fstat(static_cast<int>(nativeHandle(output)), &file) != 0 || !S_ISREG(file.st_mode)) return false;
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
    removeWrittenFile({info.st_dev, info.st_ino, S_ISREG(info.st_mode)}, path.c_str(), descriptor);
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
