// How a POSIX host's errno becomes a Status: shared by the host's file code
// (file_posix.cpp, tree_files_posix.cpp), and used nowhere else.
#pragma once

#include <cerrno>
#include <cstring>

#include "platform/status.h"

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

}  // namespace platform
