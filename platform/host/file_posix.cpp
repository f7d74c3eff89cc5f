// Files on POSIX hosts: open/read/write/close on descriptors; errno becomes a
// Status here and nowhere else.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstring>

#include "platform/data/block_lanes.h"
#include "platform/host/file.h"
#include "platform/host/files_posix.h"
#include "platform/host/native_handle.h"
#include "platform/placement/output_file.h"
#include "platform/placement/output_removal_posix.h"
#include "platform/placement/placement_posix.h"

namespace platform {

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

Result<File> openExistingOutput(const std::string& path, bool& created) {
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
