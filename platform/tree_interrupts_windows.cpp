// Interruptions of a conversion of many files on Windows: convert does not
// run there yet (tree_files_windows.cpp), so there is nothing to hold off;
// Ctrl-C ends the process as it would without a handler.
#include <cstdlib>

#include "platform/tree_interrupts.h"

namespace platform {

void holdInterrupts() {}

int waitForInterrupt(int /*milliseconds*/) { return 0; }

void endByInterrupt(int signal) { std::_Exit(128 + signal); }

}  // namespace platform
