// The Windows host's own part of platform/host/interrupts.h, for its tests.
#pragma once

#include "platform/host/windows_host.h"

namespace platform {

// The console control handler that catchInterrupts() installs. For Ctrl-C,
// Ctrl-Break and the closing of the console it removes the armed output, if
// any, and ends the process with STATUS_CONTROL_C_EXIT; false for any other
// event, which it leaves to the system.
bool onConsoleControl(DWORD event);

}  // namespace platform
