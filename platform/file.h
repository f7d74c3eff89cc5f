// Files as raw bytes, with no translation of line ends and no end-of-file
// mark, and the few questions about names that a run asks. This interface is
// the same on every host; each host has its own file_<host>.cpp.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "platform/byte_io.h"
#include "platform/status.h"

namespace platform {

// An open file. It is closed when destroyed (any error then is lost: call
// close() where the outcome matters). Move-only.
class File final : public ByteSource, public ByteSink {
 public:
  File() = default;
  ~File() override;
  File(File&& other) noexcept;
  File& operator=(File&& other) noexcept;
  File(const File&) = delete;
  File& operator=(const File&) = delete;

  bool isOpen() const { return handle_ != kNoHandle; }

  // Interrupted calls are retried; a read may return fewer bytes than asked
  // for, 0 only at the end of the file.
  Result<std::size_t> read(unsigned char* buffer, std::size_t capacity) override;
  // Short writes are continued until every byte is written.
  Status write(const unsigned char* data, std::size_t size) override;
  // Cuts the file to length 0, for a file opened for writing; writeFailed
  // when the host refuses (a device, for one).
  Status truncate();
  // Closes the file; writeFailed when the host reports that data may be lost.
  // Closing a closed file succeeds.
  Status close();

  // Has the host copy this file, from its position to its end, to `output`
  // at its position, without the bytes passing through the program, as far
  // as the host will (Linux: copy_file_range, then sendfile). Reports
  // nothing: it stops at the first refusal or at what it takes for the end,
  // both positions after the bytes it moved, and the caller goes on with
  // read and write, which meet any error on the right end or confirm the end.
  // Does nothing on hosts without such a copy.
  void copyRestInHost(File& output);

 private:
  static constexpr std::intptr_t kNoHandle = -1;
  explicit File(std::intptr_t handle) : handle_(handle) {}
  friend Result<File> openForReading(const std::string& path);
  friend Result<File> createForWriting(const std::string& path);
  // The host's own handle (a file descriptor, or a Windows HANDLE), for the
  // data path's host code; see platform/native_handle.h.
  friend std::intptr_t nativeHandle(const File& file);

  std::intptr_t handle_ = kNoHandle;
};

// Opens an existing file for reading. Fails with notFound, accessDenied,
// isDirectory (a directory is never opened as a file) or openFailed.
Result<File> openForReading(const std::string& path);

// Creates a file for writing, or truncates an existing one to empty; a new
// file is readable and writable. Fails with notFound (a missing directory in
// the path), accessDenied, isDirectory or openFailed, leaving the disk as it
// was.
Result<File> createForWriting(const std::string& path);

// True when `first` and `second` both name one existing file, symbolic links
// followed (another spelling, a hard link, a link to it). False when either
// does not exist.
bool sameFile(const std::string& first, const std::string& second);

// Removes `path` when it names a regular file (not a link, a device or a
// directory); does nothing otherwise.
void removeIfRegularFile(const std::string& path);

}  // namespace platform
