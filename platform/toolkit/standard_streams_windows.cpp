// Standard input and output as files on Windows: duplicates of the
// process's standard handles, read and written by ReadFile and WriteFile,
// so that the C runtime's text mode never touches the bytes.
#include "platform/host/files_windows.h"
#include "platform/host/native_handle.h"
#include "platform/host/windows_host.h"
#include "platform/toolkit/standard_streams.h"

namespace platform {
namespace {

Result<File> duplicate(DWORD stream, ErrorKind kind) {
  const HANDLE handle = ::GetStdHandle(stream);
  if (handle == nullptr || handle == INVALID_HANDLE_VALUE) {
    return {Status::failure(kind, "the process has no such stream"), File()};
  }
  HANDLE copy = nullptr;
  const HANDLE process = ::GetCurrentProcess();
  if (!::DuplicateHandle(process, handle, process, &copy, 0, FALSE, DUPLICATE_SAME_ACCESS)) {
    return {failureFromError(kind, ::GetLastError()), File()};
  }
  return {Status::success(), adoptNativeHandle(reinterpret_cast<std::intptr_t>(copy))};
}

}  // namespace

Result<File> standardInputFile() { return duplicate(STD_INPUT_HANDLE, ErrorKind::readFailed); }

Result<File> standardOutputFile() { return duplicate(STD_OUTPUT_HANDLE, ErrorKind::writeFailed); }

// Only disk files have an identity (sameFile); one read and written at once
// is refused whatever the input's position.
bool outputOverrunsInput(const File& input, const File& output) { return sameFile(input, output); }

void endByClosedPipe() {}

}  // namespace platform
