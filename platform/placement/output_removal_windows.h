// The removal of a run's output on Windows hosts, shared by removeWritten()
// and the console control handler. Windows removes a file through an open
// handle of it, so what is removed is the file that the run wrote, whatever
// its name has become meanwhile.
#pragma once

#include <string>

#include "platform/host/windows_host.h"

namespace platform {

// The identity of a file: its volume and its number on that volume.
// FileIdInfo has the 128-bit numbers that ReFS needs; the older 64-bit index
// serves where the host lacks it.
struct FileIdentity {
  bool wideKnown = false;
  FILE_ID_INFO wide{};
  bool narrowKnown = false;
  DWORD volume = 0;
  unsigned long long index = 0;
};

enum class Removal {
  deleted,    // marked for deletion: it goes when its last handle is closed
  mustCut,    // still there once its handles are closed: cut it
  leftAlone,  // a device, a pipe, a console or a directory: never touched
};

// Marks the regular file open as `handle` for deletion, through the handle
// (which needs DELETE access). mustCut when that is refused, or when other
// hard links will keep the file after this name is gone.
Removal markForDeletion(HANDLE handle);

// Cuts the file open as `handle` to length 0, for a handle with write access;
// a refusal is ignored.
void cutToNothing(HANDLE handle);

// What is left of a removal once the handles are closed: a file that could
// not be deleted through its handle is deleted by its name, if the name is
// still that file then.
struct PendingRemoval {
  bool byName = false;
  FileIdentity identity;
};

// Removes the output open as `handle` as far as the handle can: marks it for
// deletion, else cuts it (and then a removal by name is pending).
PendingRemoval removeThroughHandle(HANDLE handle);

// Finishes `pending` for the output named `path`. Requires: every handle of
// the program's onto the file is closed (they do not share its deletion).
void finishRemoval(const PendingRemoval& pending, const std::string& path);

}  // namespace platform
