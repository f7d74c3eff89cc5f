// What the POSIX host's file code shares (file_posix.cpp,
// tree_files_posix.cpp and file_attributes_linux.cpp): how errno becomes a
// Status, which happens there and nowhere else, and the temporary files'
// names.
#pragma once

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

// Ten letters and digits that no other file is likely to have, for a
// temporary file's name: its exclusive creation refuses an existing name
// all the same, so this only makes a clash rare. Each thread draws from a
// generator of its own, seeded once from the host's entropy.
std::string temporaryNamePart();

}  // namespace platform
