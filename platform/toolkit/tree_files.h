// Many files converted by one process: walking a tree, and the files of one
// conversion, each input read as it is and each output written aside under a
// temporary name and renamed into place. Unlike beginOutput()
// (platform/placement/output_file.h), nothing here ever falls back to writing a file in
// place: where a new file cannot stand in for the old one (other hard links,
// an owner or group that cannot be kept, a directory that takes no new file,
// an existing output that is not a regular file), the output is refused and
// nothing of it is touched. The temporary file's name is ".quillix-" and ten
// letters and digits, in the output's directory, as for quillix's outputs.
//
// A tree is reached by its top directory alone, opened once by its path
// (symbolic links followed there, as a name given by the user is); every
// name below it is opened through a held directory, without following a
// symbolic link, so that a link swapped in during the run leads nowhere
// outside the tree. Each file is checked to be the one the walk met.
//
// Several threads may use these at once, each on its own files.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <mutex>
#include <string>
#include <string_view>
#include <unordered_set>
#include <vector>

#include "platform/host/byte_io.h"
#include "platform/host/file.h"
#include "platform/host/status.h"

namespace platform {

enum class PathKind {
  file,          // a regular file
  directory,     //
  symbolicLink,  // only where links are not followed
  special,       // a FIFO, a socket or a device
};

// Which file a name leads to, whatever the name: the device (on Windows the
// volume's serial number) and the file's number on it (inode, 64-bit file
// index). Two names of one file have one identity. On Windows a file system
// that gives no number that fits (0, all ones, or an id past 64 bits) gives
// an identity of all zero: unknown, the same as no other.
struct FileIdentity {
  std::uint64_t device = 0;
  std::uint64_t index = 0;
  bool operator==(const FileIdentity&) const = default;
};
struct FileIdentityHash {
  std::size_t operator()(const FileIdentity& identity) const {
    return static_cast<std::size_t>(identity.index * 0x9E3779B97F4A7C15u ^ identity.device);
  }
};
using FileIdentities = std::unordered_set<FileIdentity, FileIdentityHash>;

// What a name is, symbolic links followed, and, where `identity` is given,
// which file it is. Fails with notFound, accessDenied or openFailed (the
// host's reason in the detail).
Result<PathKind> examinePath(const std::string& path, FileIdentity* identity = nullptr);

// True when `path` itself is a symbolic link (where the host has them).
bool isSymbolicLink(const std::string& path);

// True for the name of a temporary file of quillix or of a conversion
// (".quillix-" and ten letters and digits): a run in progress writes it, and
// nobody else may take it for an input.
bool isTemporaryName(std::string_view name);

struct WalkedEntry;

// A directory held open, for opening the names below it without resolving
// the path above them again: a directory swapped for a symbolic link, or
// renamed, after it was opened does not change what is reached through it.
// On Windows the names below are opened relative to the directory's handle,
// one at a time, and a reparse point (a symbolic link, a junction) counts as
// a symbolic link; the handle does not share its deletion, so that while it
// is held nobody can rename, remove or replace the directory.
// Move-only; closed when destroyed.
class HeldDirectory final {
 public:
  HeldDirectory() = default;
  ~HeldDirectory();
  HeldDirectory(HeldDirectory&& other) noexcept;
  HeldDirectory& operator=(HeldDirectory&& other) noexcept;
  HeldDirectory(const HeldDirectory&) = delete;
  HeldDirectory& operator=(const HeldDirectory&) = delete;

  // The directory `path`, symbolic links followed. Fails with notFound,
  // accessDenied, openFailed ("not a directory") or, where `expected` is
  // given and the directory is another one now, changed.
  static Result<HeldDirectory> open(const std::string& path, const FileIdentity* expected = nullptr);

  // The directory `relative` (names separated by '/', no "..", empty for
  // this one) below this one, reached without following any symbolic link
  // and without leaving this directory. With `make`, the directories missing
  // on the way are made, readable and writable by everyone less the umask.
  // Fails with notFound, accessDenied, openFailed ("not a directory", the
  // host's reason) or changed ("a symbolic link on the way", "leads out of
  // the tree").
  Result<HeldDirectory> below(const std::string& relative, bool make) const;

  // Which file `relative` below this directory is, a final symbolic link
  // not followed. Fails with notFound where there is none, or as below().
  Result<FileIdentity> identityBelow(const std::string& relative) const;

  bool isOpen() const { return handle_ >= 0; }
  // Which directory open() found (below() does not ask).
  const FileIdentity& identity() const { return identity_; }

 private:
  friend class TreeInput;
  friend class AsideOutput;
  friend void walkTree(const HeldDirectory& root, const std::string& rootPath, bool withSizes,
                       const std::function<void(WalkedEntry&&)>& visit);
  // Closes the host's handle, if any (each host's own).
  void close();

  // The host's handle (a descriptor on POSIX, a HANDLE on Windows).
  std::intptr_t handle_ = -1;
  FileIdentity identity_;
};

// One name met while walking a tree: every entry that is not a directory,
// and a directory that could not be read (its failure in `status`).
struct WalkedEntry {
  std::string path;      // the root's path, '/' and `relative`
  std::string relative;  // below the root
  PathKind kind = PathKind::file;
  std::uint64_t size = 0;  // of a file, where sizes were asked for
  FileIdentity identity;   // of a file
  Status status;
};

// Walks the held directory `root`, whose path is `rootPath`, and everything
// below it: the names of each directory in the order of their bytes, hidden
// names too, a subdirectory entered where its name comes; the temporary
// files of runs in progress (isTemporaryName()) are passed over. Symbolic
// links (on Windows every reparse point) are reported as such and never
// followed. Each file's identity is
// taken from its directory where the host gives it there, else by a call
// more; with `withSizes` each file's size is taken too (a call more per
// file).
void walkTree(const HeldDirectory& root, const std::string& rootPath, bool withSizes,
              const std::function<void(WalkedEntry&&)>& visit);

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
  // True once removeAll() has begun: work on a file in progress is in vain.
  bool ending() const { return ending_.load(std::memory_order_relaxed); }

 private:
  friend class AsideOutput;
  struct Slot {
    std::mutex lock;
    // The directory the file is in, held by the thread that writes it for
    // as long as the name is set.
    std::intptr_t directory = -1;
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

  // Opens the regular file `name` of `directory`, a symbolic link not
  // followed. Fails with notFound, accessDenied, isDirectory, notRegular
  // (a FIFO, a socket or a device, which are never opened for reading), or
  // changed: the name is a symbolic link now, or, where `expected` (a
  // regular file's) is given, it leads to another file than that, or to no
  // regular file. On Windows an identity that
  // is unknown (all zero, in `expected` or of the file) is checked against
  // nothing; a reparse point that holds the file's data rather than
  // another name (a compressed or a cloud file) is opened through.
  static Result<TreeInput> open(const HeldDirectory& directory, const std::string& name,
                                const FileIdentity* expected);

  std::uint64_t size() const { return size_; }
  const FileIdentity& identity() const { return identity_; }
  // Other names of the same file (hard links).
  bool hasOtherLinks() const { return links_ > 1; }
  // Fails with changed ("changed while it was converted") where the file's
  // size, modification or change time (on Windows its last write and its
  // change time) is not what it was when it was opened: someone wrote it
  // meanwhile.
  Status checkUnchanged() const;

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

  std::intptr_t handle_ = -1;
  std::uint64_t size_ = 0;
  FileIdentity identity_;
  std::uint64_t links_ = 0;
  unsigned mode_ = 0;
  unsigned owner_ = 0;
  unsigned group_ = 0;
  std::int64_t accessed_[2] = {};  // seconds, nanoseconds
  std::int64_t modified_[2] = {};
  std::int64_t changed_[2] = {};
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

  // Begins the output `name` of `directory`, for `input`, in the temporary
  // slot `slot` of `temporaries` (which must be free); the temporary file
  // goes into `directory` too, which must stay held until place() or
  // discard(). With `replacingInput` the output replaces the input itself,
  // which `name` must still lead to (no symbolic link followed); it gets
  // the input's mode, owner and group and what else the host keeps (see
  // platform/placement/file_attributes.h, on Linux its ACLs and extended
  // attributes), and place() adds to `notKept`, which must outlive it, the
  // names of what could not be kept. A new
  // output gets the input's permission bits plus read and write for its
  // owner, less the umask. Fails, leaving every existing file as it was,
  // with accessDenied (the input may not be written), changed (the name
  // leads to another file now), notRegular, openFailed for an input that a
  // new file cannot replace (the detail says why: "it has other hard
  // links", "its owner or group cannot be kept", "its directory takes no
  // new file", "it is a mount of its own", an attribute that cannot be
  // set), or openFailed or writeFailed with the host's reason. Fails with writeFailed "the run is ending" once
  // `temporaries` are being removed.
  static Result<AsideOutput> begin(const HeldDirectory& directory, const std::string& name, const TreeInput& input,
                                   bool replacingInput, TemporaryFiles& temporaries, std::size_t slot,
                                   std::vector<std::string>& notKept);

  Status write(const unsigned char* data, std::size_t size) override;
  // Bytes written through write().
  std::uint64_t written() const { return written_; }
  // The temporary file opened once more for writing at its first byte, for
  // the data path of a big file; what it writes counts in size(), not in
  // written(). Fails as openExistingOutput() does.
  Result<File> reopen() const;
  // The temporary file's size now. Fails with writeFailed.
  Result<std::uint64_t> size() const;

  // Completes the output: with `keepTimes` it gets the input's access and
  // modification times; it is closed and put in place under its name, only
  // over the file that was checked: the input itself where it replaces the
  // input, else nothing, or an existing file that is none of `inputs` (nor
  // `input`) and that a new file can replace as begin() replaces an input
  // (its mode, owner and group taken over, on Windows its hidden, system,
  // archive and not-indexed attributes; a symbolic link is refused).
  // Where the host can swap two names at once (Linux), the file that comes
  // out of the name is checked after the swap, and swapped back where it is
  // not the one checked; elsewhere (Windows, which has no such swap, and the
  // POSIX hosts without one) the name is checked right before the rename,
  // and a file put at the name in the instant between the two is replaced.
  // Fails with writeFailed (the close, the times or the rename, with the
  // host's reason), sameFile (the existing output is an input of the run),
  // changed, or as begin() fails for an existing file it cannot replace;
  // the temporary file is then removed, every existing file as it was.
  // Where the output replaces the input, the input's use is over: Windows,
  // which refuses a rename over an open file, closes it here.
  Status place(TreeInput& input, bool keepTimes, const FileIdentities& inputs);
  // Removes the temporary file and closes it.
  void discard();

 private:
  Status replaceExisting(const TreeInput& input, const FileIdentities& inputs, FileIdentity& replaced);

  std::intptr_t handle_ = -1;
  std::intptr_t directory_ = -1;  // held by the caller, not owned
  std::string temporaryName_;
  std::string name_;
  bool replacingInput_ = false;
  std::uint64_t written_ = 0;
  std::vector<std::string>* notKept_ = nullptr;  // the caller's, where it replaces the input
  FileIdentity temporaryIdentity_;               // which file the temporary one is, once asked
  bool deviceMustMatch_ = false;                 // no other way to tell a mount of its own
  TemporaryFiles* temporaries_ = nullptr;
  std::size_t slot_ = 0;
};

}  // namespace platform
