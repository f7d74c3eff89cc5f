// Many files converted by one process: walking a tree, and the files of one
// conversion, each input read as it is and each output written aside under a
// temporary name and renamed into place. Unlike beginOutput()
// (platform/output_file.h), nothing here ever falls back to writing a file in
// place: where a new file cannot stand in for the old one (other hard links,
// an owner or group that cannot be kept, a directory that takes no new file,
// an existing output that is not a regular file), the output is refused and
// nothing of it is touched. The temporary file's name is ".quillix-" and ten
// letters and digits, in the output's directory, as for quillix's outputs.
//
// Several threads may use these at once, each on its own files.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <mutex>
#include <string>
#include <vector>

#include "platform/byte_io.h"
#include "platform/file.h"
#include "platform/status.h"

namespace platform {

enum class PathKind {
  file,          // a regular file
  directory,     //
  symbolicLink,  // only where links are not followed
  special,       // a FIFO, a socket or a device
};

// What a name is, symbolic links followed. Fails with notFound,
// accessDenied or openFailed (the host's reason in the detail).
Result<PathKind> examinePath(const std::string& path);

// One name met while walking a tree: every entry that is not a directory,
// and a directory that could not be read (its failure in `status`).
struct WalkedEntry {
  std::string path;
  PathKind kind = PathKind::file;
  std::uint64_t size = 0;  // of a file, where sizes were asked for
  Status status;
};

// Walks the directory `root` and everything below it: the names of each
// directory in the order of their bytes, hidden names too, a subdirectory
// entered where its name comes. Paths are `root`, '/' and the names below
// it. Symbolic links are reported as such and never followed. With
// `withSizes` each file's size is taken too (a call more per file).
void walkTree(const std::string& root, bool withSizes, const std::function<void(WalkedEntry&&)>& visit);

// Where `path` really is: the real path (links resolved) of its longest
// part that exists, and the rest of it as given. For telling whether one
// tree lies inside another.
std::string resolvedPath(const std::string& path);

// Makes the directory `path` and those above it that are missing, readable
// and writable by everyone less the umask, as `mkdir -p` does. Succeeds
// where it exists already. Fails with notFound, accessDenied or openFailed
// (a name on the way that is not a directory).
Status makeDirectories(const std::string& path);

// The CPUs this process may keep busy at once, counted as the data path
// counts them (its affinity, and the CPU quota of its control groups where
// that is less), a fraction rounded up. At least 1.
unsigned treeJobs();

// The whole of the file `path`, or of standard input for "-": a list of
// names. Fails with notFound, accessDenied, isDirectory, openFailed or
// readFailed (the host's reason in the detail).
Result<std::string> readWholeFile(const std::string& path);

// True when standard error is a terminal.
bool standardErrorIsTerminal();

// The temporary files in progress, one slot per thread, for the removal of
// those an interruption leaves incomplete. A slot is taken under its own
// lock while its file is created and while it is renamed, so that the
// removal sees every temporary file either whole in place or still to
// remove, never one half renamed.
class TemporaryFiles final {
 public:
  explicit TemporaryFiles(std::size_t slots);
  // Removes every temporary file in progress, and from now on refuses new
  // ones and renames (the run is ending). Called by one thread, once.
  void removeAll();

 private:
  friend class AsideOutput;
  struct Slot {
    std::mutex lock;
    std::string name;  // empty when no file is in progress
  };
  std::vector<Slot> slots_;
  std::atomic<bool> ending_{false};
};

// An input of the conversion, open for reading.
class TreeInput final : public ByteSource {
 public:
  TreeInput() = default;
  ~TreeInput() override;
  TreeInput(TreeInput&& other) noexcept;
  TreeInput& operator=(TreeInput&& other) noexcept;
  TreeInput(const TreeInput&) = delete;
  TreeInput& operator=(const TreeInput&) = delete;

  // Opens the regular file `path` (links followed). Fails with notFound,
  // accessDenied, isDirectory, or openFailed ("not a regular file" for a
  // FIFO, a socket or a device, which are never opened for reading).
  static Result<TreeInput> open(const std::string& path);

  std::uint64_t size() const { return size_; }
  // Other names of the same file (hard links).
  bool hasOtherLinks() const { return links_ > 1; }

  Result<std::size_t> read(unsigned char* buffer, std::size_t capacity) override;
  // Reads up to `capacity` bytes at `offset`, leaving the position as it is;
  // fewer only at the end of the file.
  Result<std::size_t> readAt(unsigned char* buffer, std::size_t capacity, std::uint64_t offset);
  // Back to the first byte. Fails with readFailed.
  Status rewind();
  // The same file opened once more, at its first byte, for the data path of
  // a big file. Fails as openForReading() does.
  Result<File> reopen() const;

 private:
  friend class AsideOutput;
  // Closes the host's handle, if any (each host's own).
  void close();

  int descriptor_ = -1;
  std::uint64_t size_ = 0;
  std::uint64_t device_ = 0;
  std::uint64_t inode_ = 0;
  std::uint64_t links_ = 0;
  unsigned mode_ = 0;
  unsigned owner_ = 0;
  unsigned group_ = 0;
  std::int64_t accessed_[2] = {};  // seconds, nanoseconds
  std::int64_t modified_[2] = {};
};

// An output being written aside, from begin() until place() or discard().
class AsideOutput final : public ByteSink {
 public:
  AsideOutput() = default;
  ~AsideOutput() override;  // discards an output not placed
  AsideOutput(AsideOutput&& other) noexcept;
  AsideOutput& operator=(AsideOutput&& other) noexcept;
  AsideOutput(const AsideOutput&) = delete;
  AsideOutput& operator=(const AsideOutput&) = delete;

  // Begins the output named `outputName` of `input`, in the temporary slot
  // `slot` of `temporaries` (which must be free). With `replacingInput` the
  // output replaces the input itself (`outputName` names it; links are
  // followed to the file they lead to). A new output gets the input's
  // permission bits plus read and write for its owner, less the umask; the
  // replacement of an existing file gets that file's mode, owner and group.
  // Fails, leaving every existing file as it was, with accessDenied (the
  // existing output may not be written, or its directory refuses a new
  // file: the detail says which), isDirectory, notFound (a missing
  // directory), sameFile (the output is the input, without
  // `replacingInput`), openFailed for an output that a new file cannot
  // replace (the detail says why: "not a regular file", "it has other hard
  // links", "its owner or group cannot be kept", "it is a mount of its
  // own"), or openFailed
  // or writeFailed with the host's reason. Fails with writeFailed "the run
  // is ending" once `temporaries` are being removed.
  static Result<AsideOutput> begin(const std::string& outputName, const TreeInput& input, bool replacingInput,
                                   TemporaryFiles& temporaries, std::size_t slot);

  Status write(const unsigned char* data, std::size_t size) override;
  // Bytes written through write().
  std::uint64_t written() const { return written_; }
  // The temporary file opened once more for writing at its first byte, for
  // the data path of a big file; what it writes counts in size(), not in
  // written(). Fails as openOutput() does.
  Result<File> reopen() const;
  // The temporary file's size now. Fails with writeFailed.
  Result<std::uint64_t> size() const;

  // Completes the output: with `keepTimes` it gets the input's access and
  // modification times; it is closed and renamed to its name. Where that
  // name exists already (and the output does not replace the input), the
  // existing file is opened for writing without a change (the access check)
  // and replaced only as begin() replaces the input, and only once its name
  // is known not to lead to `input`. Fails with writeFailed (the close, the
  // times or the rename, with the host's reason), sameFile, or as begin()
  // fails for an existing file it cannot replace; the temporary file is
  // then removed, every existing file as it was. Where the output replaces
  // the input, the input's use is over: Windows, which refuses a rename over
  // an open file, closes it here.
  Status place(TreeInput& input, bool keepTimes);
  // Removes the temporary file and closes it.
  void discard();

 private:
  Status replaceExisting(const TreeInput& input);

  int descriptor_ = -1;
  std::string temporaryName_;
  std::string targetName_;
  bool replacingInput_ = false;
  std::uint64_t written_ = 0;
  TemporaryFiles* temporaries_ = nullptr;
  std::size_t slot_ = 0;
};

}  // namespace platform
