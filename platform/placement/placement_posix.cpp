// The steps of an output written aside on POSIX hosts; errno becomes a
// Status here.
#include "platform/placement/placement_posix.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "platform/host/files_posix.h"

namespace platform {

// Makes an output's temporary file, gives it the old file's owner and mode, and writes its bytes.
// createAside() draws names from temporaryNamePart() and lets the exclusive open decide whether
// one is free; takeOver() and writeAll() work through an open descriptor, which stays the caller's
// to close.
AsideFile createAside(int directory, const std::string& prefix, mode_t mode) {
  AsideFile made;
  for (int attempt = 0; attempt < 100; ++attempt) {
    made.name = prefix + ".quillix-" + temporaryNamePart();
    do {
      made.descriptor =
          ::openat(directory, made.name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, mode);
    } while (made.descriptor < 0 && errno == EINTR);
    // Only a taken name is worth another draw; a hundred taken ones leave EEXIST as the error.
    if (made.descriptor >= 0 || errno != EEXIST) break;
  }
  made.error = made.descriptor < 0 ? errno : 0;
  return made;
}

Status takeOver(const struct stat& old, const struct stat& made, int descriptor) {
  if (!S_ISREG(old.st_mode)) return Status::failure(ErrorKind::notRegular, "not a regular file");
  if (old.st_nlink > 1) return Status::failure(ErrorKind::openFailed, "it has other hard links");
  const bool ownerChanges = made.st_uid != old.st_uid || made.st_gid != old.st_gid;
  if (ownerChanges && ::fchown(descriptor, old.st_uid, old.st_gid) != 0) {
    return Status::failure(ErrorKind::openFailed, "its owner or group cannot be kept");
  }
  // After the owner: a change of owner clears the set-id bits.
  if (!ownerChanges && (made.st_mode & 07777) == (old.st_mode & 07777)) return Status::success();
  // Reached after any change of owner, even where the modes looked equal, since `made` was read
  // before it.
  if (::fchmod(descriptor, old.st_mode & 07777) != 0) return failureFromErrno(ErrorKind::openFailed, errno);
  return Status::success();
}

Status writeAll(int descriptor, const unsigned char* data, std::size_t size, std::uint64_t* written) {
  while (size > 0) {
    const ssize_t put = ::write(descriptor, data, size);
    if (put < 0) {
      if (errno == EINTR) continue;
      return failureFromErrno(ErrorKind::writeFailed, errno);
    }
    if (put == 0) return Status::failure(ErrorKind::writeFailed, "no progress");
    // Of 10 bytes, a write that takes 4 leaves 6 to go, starting 4 further on.
    data += put;
    size -= static_cast<std::size_t>(put);
    if (written != nullptr) *written += static_cast<std::uint64_t>(put);
  }
  return Status::success();
}

std::string temporaryNamePart() {
  static constexpr char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
  thread_local std::uint64_t state = 0;
  // Zero marks a thread not yet seeded; the shifts below would never leave it.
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
    // sizeof counts the terminating zero, so one less gives the 62 characters.
    c = kAlphabet[(state >> 32) % (sizeof kAlphabet - 1)];
  }
  return part;
}

}  // namespace platform
