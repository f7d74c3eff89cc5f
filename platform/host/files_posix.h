// What the POSIX host's file code shares (host/, placement/ and toolkit/'s
// POSIX files): how errno becomes a Status, which happens there and nowhere
// else, a file's times, and the temporary files' names.
#pragma once

#include <sys/stat.h>

#include <cerrno>
#include <cstring>
#include <string>

#include "platform/host/status.h"

namespace platform {

// The kind of a failed open, create or look-up.
inline ErrorKind openErrorKind(int error) {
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

inline Status failureFromErrno(ErrorKind kind, int error) { return Status::failure(kind, std::strerror(error)); }

// The same with what could not be done before the reason, as in "its
// attribute user.a cannot be kept: Operation not supported".
inline Status failureFromErrno(ErrorKind kind, int error, const std::string& what) {
  return Status::failure(kind, what + ": " + std::strerror(error));
}

// A file's times of last access, change of its bytes and change of its
// entry, as POSIX.1-2008 gives them; macOS names them st_*timespec.
#if defined(__APPLE__)
inline const struct timespec& accessTimeOf(const struct stat& info) { return info.st_atimespec; }
inline const struct timespec& modifyTimeOf(const struct stat& info) { return info.st_mtimespec; }
inline const struct timespec& changeTimeOf(const struct stat& info) { return info.st_ctimespec; }
#else
inline const struct timespec& accessTimeOf(const struct stat& info) { return info.st_atim; }
inline const struct timespec& modifyTimeOf(const struct stat& info) { return info.st_mtim; }
inline const struct timespec& changeTimeOf(const struct stat& info) { return info.st_ctim; }
#endif

// Ten letters and digits that no other file is likely to have, for a
// temporary file's name: its exclusive creation refuses an existing name
// all the same, so this only makes a clash rare. Each thread draws from a
// generator of its own, seeded once from the host's entropy.
std::string temporaryNamePart();

}  // namespace platform
