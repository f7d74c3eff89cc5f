// The steps that every output written aside takes on POSIX hosts, whoever
// places it (quillix's run in file_posix.cpp, a conversion of many files in
// tree_files_posix.cpp): its temporary file made, the old file's owner and
// mode taken over, its bytes written. What each caller does where a step is
// refused is its own: quillix writes such an output in place, a conversion
// of many files refuses it.
#pragma once

#include <sys/stat.h>
#include <sys/types.h>

#include <cerrno>
#include <cstddef>
#include <cstdint>
#include <string>

#include "platform/host/status.h"

namespace platform {

struct AsideFile {
  int descriptor = -1;  // -1 where none could be made
  int error = 0;        // the host's reason then
  std::string name;     // as given to the host: `prefix` and the file's own name
};

// A new file in `directory` (a held directory, or AT_FDCWD with the
// directory's path as `prefix`, "" or ending in '/') under a name no file
// had: ".quillix-" and ten letters and digits, created exclusively and
// without following a link, with `mode` less the umask.
AsideFile createAside(int directory, const std::string& prefix, mode_t mode);

// Gives the new file `made`, open as `descriptor`, the owner, group and
// mode of the existing file `old` that it is to replace. Refused, with
// what the new file could not take over as the detail, where the
// replacement would not go unnoticed: `old` is no regular file
// (notRegular), it has other hard links, or the owner or group cannot be
// given (openFailed). Only ever through the descriptor: a name can be
// swapped for a link to another file meanwhile.
Status takeOver(const struct stat& old, const struct stat& made, int descriptor);

// True for a file that is a mount of its own (a file bound over another),
// which only a write in place reaches: a rename over it is refused. Where
// the host cannot tell (no statx, or a kernel without the attribute),
// `unknown` is set and the answer is false. mount_root_linux.cpp, else
// mount_root_none.cpp.
bool isMountRoot(int directory, const char* name, bool& unknown);

// Swaps the names `from` and `to` (below the two directories, AT_FDCWD for
// the working one) in one step, as renameat2's RENAME_EXCHANGE does: 0, or
// -1 with errno. ENOSYS where the host has no such call, EINVAL or ENOTSUP
// where the file system lacks it. rename_linux.cpp, else rename_none.cpp.
int exchangeNames(int fromDirectory, const char* from, int toDirectory, const char* to);

// Renames `from` to `to` in `directory` unless `to` exists (-1 with EEXIST
// then), in one step, as RENAME_NOREPLACE does; the same errors as
// exchangeNames() where the host or the file system lacks it.
int renameWithoutReplacing(int directory, const char* from, const char* to);

// True where a rename of exchangeNames() or renameWithoutReplacing() failed
// only because the host or the file system does not have it: the caller
// renames plainly.
inline bool renameUnsupported(int error) { return error == EINVAL || error == ENOSYS || error == ENOTSUP; }

// Writes all of `data` to `descriptor`, interrupted calls retried and short
// writes continued; writeFailed with the host's reason, or "no progress"
// where the host takes nothing. `written`, where given, counts what was
// taken, a failure's part too.
Status writeAll(int descriptor, const unsigned char* data, std::size_t size, std::uint64_t* written = nullptr);

}  // namespace platform
