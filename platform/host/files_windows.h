// What the Windows host's file code shares (file_windows.cpp, which defines
// it, and tree_files_windows.cpp): names as the host takes them, its errors
// as a Status, and the pieces of an output written aside.
#pragma once

#include <cstddef>
#include <string>

#include "platform/host/status.h"
#include "platform/host/windows_host.h"

namespace platform {

// What GetFullPathNameW makes of `name`: empty when it fails.
std::wstring wholeNameOf(const std::wstring& name);

// The host's calls take wchar_t, which is UTF-16 on Windows: `path`, held as
// WTF-8, in UTF-16, and in the long form (\\?\C:\...) where it is longer than
// the host's old limit once made whole.
std::wstring hostName(const std::string& path);

// The host's text for `error`, after its number.
std::string errorText(DWORD error);

// `kind` with the host's text for `error`.
Status failureFromError(ErrorKind kind, DWORD error);

// An open or create of `name` that failed with `error`. A directory is
// refused with ERROR_ACCESS_DENIED, so that error is told apart by looking
// at the name.
Status openFailure(DWORD error, const std::wstring& name);

// Ten letters and digits that no other run is likely to pick, for a
// temporary file's name: its creation refuses an existing name all the
// same, so this only makes a clash rare.
std::wstring temporaryNamePart();

// Creates a new file in `directory` (empty, or ending in a separator) under
// the name ".quillix-" and temporaryNamePart(), which nothing had, open for
// writing and deletion, with `attributes`; gives its `name`, and the host's
// `error` where it gives INVALID_HANDLE_VALUE.
HANDLE createTemporaryFile(const std::wstring& directory, DWORD attributes, std::wstring& name, DWORD& error);

// Where a name's last part begins: after its last separator, or after a
// drive letter's colon.
std::size_t lastPartOf(const std::wstring& name);

// The name the file open as `handle` finally has, links followed; empty
// where the host cannot tell.
std::wstring finalNameOf(HANDLE handle);

// Sets or clears the deletion mark of the file open as `handle` (which has
// DELETE access); false where the host refuses.
bool setDeletion(HANDLE handle, bool deleted);

}  // namespace platform
