// The output that the DOS interrupt guard holds (interrupts_dos.cpp), as the
// files of the DOS host see it: its writes and its close look for Ctrl-C and
// Ctrl-Break first, and fail once one was pressed.
#pragma once

#include <cstdint>

namespace platform::dos {

// True when `handle` is the guarded output's, from the guard's arming until
// the handle is closed.
bool isGuardedHandle(std::intptr_t handle);

// Gives DOS a chance to see a break (with BREAK OFF it looks for one only in
// calls such as this), takes one that waits in the BIOS keyboard buffer
// where DOS does not act on the key itself (DOSBox), and returns true when
// no break came since the output was guarded.
bool guardedOutputMayWrite();

// `handle` is being closed: if it is the guarded output's, a removal from
// now on goes by the output's name alone.
void forgetGuardedHandle(std::intptr_t handle);

}  // namespace platform::dos
