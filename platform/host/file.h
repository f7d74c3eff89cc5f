// Files as raw bytes, with no translation of line ends and no end-of-file
// mark, and the few questions about names that a run asks. This interface is
// the same on every host; each host has its own file_<host>.cpp.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "platform/host/byte_io.h"
#include "platform/host/status.h"

namespace platform {

struct OutputFile;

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
  // Cuts a regular file opened for writing to length 0. Anything else (a
  // device such as /dev/null or NUL, a pipe, a terminal or console) is left
  // as it is and the call succeeds, as the creation of such an output would
  // have left it. writeFailed when the host refuses to cut a regular file.
  Status truncate();
  // Closes the file; writeFailed when the host reports that data may be lost,
  // an interrupted close included (the file is closed all the same and never
  // closed twice). Closing a closed file succeeds.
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
  friend Result<File> openExistingOutput(const std::string& path, bool& created);
  friend Result<OutputFile> beginOutput(const std::string& outputName, File existing, const File* modeSource);
  // The host's own handle (a file descriptor, or a Windows HANDLE), for the
  // data path's host code; see platform/host/native_handle.h.
  friend std::intptr_t nativeHandle(const File& file);
  friend File adoptNativeHandle(std::intptr_t handle);

  std::intptr_t handle_ = kNoHandle;
};

// Opens an existing file for reading. Fails with notFound, accessDenied,
// isDirectory (a directory is never opened as a file) or openFailed.
Result<File> openForReading(const std::string& path);

// Opens the existing output `path` for writing WITHOUT changing it: it keeps
// its bytes, and beginOutput() (platform/placement/output_file.h) settles how it is
// replaced. This open is the access check: a file that may not be written
// fails here, whatever its directory allows. Where nothing exists at the
// name, the result is an unopened File, for beginOutput() to create the
// output aside; only DOS, which writes every output in place, creates it
// here, empty, readable and writable, and sets `created`. `created` is false
// otherwise. A pipe or device opens as it would for createForWriting. On
// Windows the file is also opened for deletion where the host allows it, so
// that removeWritten() can delete it through its handle. Fails with notFound
// (a missing directory in the path), accessDenied, isDirectory or
// openFailed, leaving the disk as it was; `created` is then false.
Result<File> openExistingOutput(const std::string& path, bool& created);

// True when `first` and `second` both name one existing file, symbolic links
// followed (another spelling, a hard link, a link to it). False when either
// does not exist.
bool sameFile(const std::string& first, const std::string& second);

// True when the two open files are one file, however each was reached: on
// POSIX the same device and inode (fstat), on Windows the same volume and
// 128-bit file id (FILE_ID_INFO, the 64-bit index where the host lacks it),
// taken from both handles. False when the host gives either no such identity
// (on Windows a device or a console has none; on POSIX every open file has
// one, a pipe or a device too), or cannot tell.
bool sameFile(const File& first, const File& second);

// True when `output` is a regular file that standard output or standard
// error writes to as well (a shell's `> OUT` with OUT the output): the
// console's texts would land over the output's first bytes. On POSIX also
// when it is the very pipe or socket that one of them writes to (`OUT` is
// /dev/stdout under `| cat`), where the texts would be mixed into the data.
// False for a device, a terminal or a console, which take both without
// harm, and for a pipe on Windows and DOS.
bool isStandardStreamFile(const File& output);

// Removes the output that a run wrote, and closes `output`. Requires:
// `output` is open, from openExistingOutput(path, ...). Only the file
// `output` writes is ever removed: on POSIX, which removes names and not
// files, `path` is unlinked when its own device and inode (a final link not
// followed) still equal those of the open file, compared right before the
// removal; a replacement of the name in the instant between the two is not
// seen. Where the name cannot be removed (it is a link to the output, it was
// replaced, its directory refuses) or another hard link keeps the file, a
// regular output is cut to length 0 as well. On Windows the file is marked
// for deletion through the handle itself, which leaves no such window. A
// pipe or device is left as it is.
void removeWritten(File& output, const std::string& path);

// Removes `path` when it names a regular file (not a link, a device or a
// directory); does nothing otherwise.
void removeIfRegularFile(const std::string& path);

}  // namespace platform
