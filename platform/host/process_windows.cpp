// The process on Windows hosts. The C library's argv is in the ANSI code
// page, which cannot hold every name a user can type, so the words are taken
// from the UTF-16 command line instead and held as WTF-8, which the file
// calls turn back into the same UTF-16. The program's path comes from
// GetModuleFileNameW the same way.
#include "platform/host/windows_host.h"
// After windows.h, which it needs.
#include <shellapi.h>

#include <string_view>

#include "platform/host/process.h"
#include "platform/host/wide_names.h"

namespace platform {
namespace {

std::string narrowFromHost(const wchar_t* wide, std::size_t length) {
  const std::u16string units(wide, wide + length);
  return narrowName(units);
}

}  // namespace

std::vector<std::string> commandLineWords(int argc, char** argv) {
  int count = 0;
  // Split by the same rules as the C library's start-up code uses for argv.
  wchar_t** wide = ::CommandLineToArgvW(::GetCommandLineW(), &count);
  std::vector<std::string> words;
  if (wide == nullptr) {
    for (int i = 1; i < argc; ++i) words.emplace_back(argv[i]);
    return words;
  }
  for (int i = 1; i < count; ++i) words.push_back(narrowFromHost(wide[i], std::wstring_view(wide[i]).size()));
  ::LocalFree(wide);
  return words;
}

std::string programPath() {
  std::wstring path(MAX_PATH, L'\0');
  for (;;) {
    const DWORD length = ::GetModuleFileNameW(nullptr, path.data(), static_cast<DWORD>(path.size()));
    if (length == 0) return {};
    // A path cut short fills the whole buffer.
    if (length < path.size()) return narrowFromHost(path.data(), length);
    if (path.size() >= 32768) return {};
    path.resize(path.size() * 2);
  }
}

std::string environmentVariable(const char* name) {
  const std::u16string wideName16 = wideName(name);
  const std::wstring wide(wideName16.begin(), wideName16.end());
  const DWORD size = ::GetEnvironmentVariableW(wide.c_str(), nullptr, 0);
  if (size == 0) return {};
  std::wstring value(size, L'\0');
  const DWORD length = ::GetEnvironmentVariableW(wide.c_str(), value.data(), size);
  if (length == 0 || length >= size) return {};
  return narrowFromHost(value.data(), length);
}

// Windows reports every refused write through the call's own result.
void failRefusedWritesAsErrors() {}

void failOversizedWritesAsErrors() {}

#ifndef ENABLE_VIRTUAL_TERMINAL_PROCESSING
#define ENABLE_VIRTUAL_TERMINAL_PROCESSING 0x0004
#endif

bool standardOutputIsColourTerminal() {
  const HANDLE output = ::GetStdHandle(STD_OUTPUT_HANDLE);
  DWORD mode = 0;
  if (output == INVALID_HANDLE_VALUE || ::GetConsoleMode(output, &mode) == 0) return false;
  if ((mode & ENABLE_VIRTUAL_TERMINAL_PROCESSING) != 0) return true;
  return ::SetConsoleMode(output, mode | ENABLE_VIRTUAL_TERMINAL_PROCESSING) != 0;
}

}  // namespace platform
