// Starts a program under a limit that a user's system may set, for the
// tests of the ways the program does without io_uring and without the calls
// that newer kernels have:
//
//   host_limits refuse CALL ERRNO PROGRAM [ARGUMENT...]
//     one system call (io_uring's setup, register or enter, or openat2 or
//     renameat2) fails with ERRNO (ENOSYS, EPERM, ENOMEM or EINVAL), as a
//     seccomp filter of a container or a hardened service makes it fail;
//     every other call is allowed.
//   host_limits no-threads PROGRAM [ARGUMENT...]
//     run as the user nobody (from root) with no process or thread left to
//     start (RLIMIT_NPROC 0), so the kernel can start no worker for it.
//   host_limits descriptors N PROGRAM [ARGUMENT...]
//     at most N open descriptors (RLIMIT_NOFILE), no more than a run through
//     the plain loop needs, so none is left for a ring.
//
// Linux on x86-64 and arm64 only.
#include <errno.h>
#include <grp.h>
#include <sys/resource.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "tests/refused_call.h"

namespace {

int callNumber(const char* name) {
  if (std::strcmp(name, "setup") == 0) return __NR_io_uring_setup;
  if (std::strcmp(name, "register") == 0) return __NR_io_uring_register;
  if (std::strcmp(name, "enter") == 0) return __NR_io_uring_enter;
  if (std::strcmp(name, "openat2") == 0) return __NR_openat2;
  if (std::strcmp(name, "renameat2") == 0) return __NR_renameat2;
  return -1;
}

int errorNumber(const char* name) {
  if (std::strcmp(name, "ENOSYS") == 0) return ENOSYS;
  if (std::strcmp(name, "EPERM") == 0) return EPERM;
  if (std::strcmp(name, "ENOMEM") == 0) return ENOMEM;
  if (std::strcmp(name, "EINVAL") == 0) return EINVAL;
  return -1;
}

// The user first, the limit after: a limit already exceeded when the user
// changes would make the next exec fail.
bool withoutThreads() {
  constexpr uid_t kNobody = 65534;
  const rlimit none{0, 0};
  return ::setgroups(0, nullptr) == 0 && ::setresgid(kNobody, kNobody, kNobody) == 0 &&
         ::setresuid(kNobody, kNobody, kNobody) == 0 && ::setrlimit(RLIMIT_NPROC, &none) == 0;
}

int usage() {
  std::fputs(
      "usage: host_limits refuse setup|register|enter|openat2|renameat2 ENOSYS|EPERM|ENOMEM|EINVAL PROGRAM "
      "[ARGUMENT...]\n"
      "       host_limits no-threads PROGRAM [ARGUMENT...]\n"
      "       host_limits descriptors N PROGRAM [ARGUMENT...]\n",
      stderr);
  return 2;
}

}  // namespace

int main(int argc, char** argv) {
  int first = 0;
  if (argc > 4 && std::strcmp(argv[1], "refuse") == 0) {
    const int call = callNumber(argv[2]);
    const int error = errorNumber(argv[3]);
    if (call < 0 || error < 0) return usage();
    if (!testing_support::refuseSystemCall(call, error)) {
      std::perror("host_limits: seccomp");
      return 2;
    }
    first = 4;
  } else if (argc > 2 && std::strcmp(argv[1], "no-threads") == 0) {
    if (!withoutThreads()) {
      std::perror("host_limits: user nobody without threads");
      return 2;
    }
    first = 2;
  } else if (argc > 3 && std::strcmp(argv[1], "descriptors") == 0) {
    const rlimit limit{static_cast<rlim_t>(std::strtoul(argv[2], nullptr, 10)),
                       static_cast<rlim_t>(std::strtoul(argv[2], nullptr, 10))};
    if (::setrlimit(RLIMIT_NOFILE, &limit) != 0) {
      std::perror("host_limits: RLIMIT_NOFILE");
      return 2;
    }
    first = 3;
  } else {
    return usage();
  }
  ::execv(argv[first], argv + first);
  std::perror("host_limits: exec");
  return 2;
}
