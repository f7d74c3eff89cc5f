// The console on Windows hosts. A stream that is a console gets its text
// through the wide console interface, in UTF-16, so that a name in any
// script shows as typed whatever the console's code page; the C library's
// narrow stream would hand the console UTF-8 bytes to show in its code page.
// A stream that is redirected (a file, a pipe) gets the bytes as every host
// writes them: the C library's text stream, UTF-8 with CR LF line ends.
#include <algorithm>
#include <cstdio>
#include <string>

#include "platform/host/console.h"
#include "platform/host/wide_names.h"
#include "platform/host/windows_host.h"

namespace platform {
namespace {

// True when the whole text went to a console; false when the stream is not
// one, and nothing was written.
bool writeToConsole(DWORD stream, std::string_view text) {
  const HANDLE handle = ::GetStdHandle(stream);
  DWORD mode = 0;
  if (handle == nullptr || handle == INVALID_HANDLE_VALUE || !::GetConsoleMode(handle, &mode)) return false;
  const std::u16string wide = wideConsoleText(text);
  std::size_t done = 0;
  while (done < wide.size()) {
    // Older consoles refuse one call of much more than this.
    const DWORD chunk = static_cast<DWORD>(std::min<std::size_t>(wide.size() - done, 8192));
    DWORD written = 0;
    if (!::WriteConsoleW(handle, wide.data() + done, chunk, &written, nullptr) || written == 0) break;
    done += written;
  }
  return true;
}

}  // namespace

void writeStandardOutput(std::string_view text) {
  if (!writeToConsole(STD_OUTPUT_HANDLE, text)) std::fwrite(text.data(), 1, text.size(), stdout);
}

void writeStandardError(std::string_view text) {
  std::fflush(stdout);
  if (writeToConsole(STD_ERROR_HANDLE, text)) return;
  std::fwrite(text.data(), 1, text.size(), stderr);
  std::fflush(stderr);
}

}  // namespace platform
