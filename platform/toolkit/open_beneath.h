// Opening a name below a held directory in one call, where the host has
// one: every part of the name resolved inside the directory, no symbolic
// link followed on the way. POSIX hosts without such a call open the parts
// one at a time instead (tree_files_posix.cpp).
#pragma once

#include <sys/types.h>

namespace platform {

// Opens `relative` below the directory `directory` with open(2)'s `flags`
// and `mode`, refusing any symbolic link on the way (ELOOP) and any step
// out of the directory (EXDEV). Returns the descriptor, or -1 with errno
// set; ENOSYS where this host, or a filter of the process's system calls,
// has no such call, so that the caller opens the parts itself.
int openBeneath(int directory, const char* relative, int flags, mode_t mode);

}  // namespace platform
