// Success or failure of an operation, and a value when it also produces one.
// This is the lowest layer, so every other layer reports through it; nothing
// in the program throws.
#pragma once

#include <string>
#include <utility>

namespace platform {

enum class ErrorKind {
  none,
  notFound,      // nothing exists at the name
  accessDenied,  // the host refused access
  isDirectory,   // the name is a directory where a file was wanted
  openFailed,    // any other reason a file could not be opened or created
  readFailed,    // a read reported an error (not the end of the data)
  writeFailed,   // a write, flush or close did not take every byte
  outOfMemory,   // the memory an operation needs could not be had
  sameFile,      // an output's name has come to lead to the input
  notRegular,    // a FIFO, a socket or a device where a regular file was wanted
  changed,       // a file or directory was replaced or written during the run
};

class [[nodiscard]] Status {
 public:
  static Status success() { return Status(); }
  static Status failure(ErrorKind kind, std::string detail) {
    Status status;
    status.kind_ = kind;
    status.detail_ = std::move(detail);
    return status;
  }

  bool ok() const { return kind_ == ErrorKind::none; }
  ErrorKind kind() const { return kind_; }
  // The host's reason for a failure; empty when ok().
  const std::string& detail() const { return detail_; }

 private:
  ErrorKind kind_ = ErrorKind::none;
  std::string detail_;
};

// Drops a result on purpose: where a later step reports the failure that
// matters, or where nothing more can be done about it.
inline void ignoreFailure(const Status& /*status*/) {}

template <typename T>
struct [[nodiscard]] Result {
  Status status;
  T value{};
};

}  // namespace platform
