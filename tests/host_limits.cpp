// Starts a program under a limit that a user's system may set, for the
// tests of the ways the program does without threads, without CPUs to
// spare and without the calls that newer kernels have:
//
//   host_limits refuse CALL[,CALL...] ERRNO PROGRAM [ARGUMENT...]
//     the system calls named (clone, clone3, copy_file_range, sendfile,
//     openat2, renameat2) fail with ERRNO (ENOSYS, EPERM, EAGAIN, ENOMEM or
//     EINVAL), as a seccomp filter of a container or a hardened service
//     makes them fail; every other call is allowed.
//   host_limits no-threads PROGRAM [ARGUMENT...]
//     run as the user nobody (from root) with no process or thread left to
//     start (RLIMIT_NPROC 0).
//   host_limits descriptors N PROGRAM [ARGUMENT...]
//     at most N open descriptors (RLIMIT_NOFILE).
//
// Linux on x86-64 and arm64 only.
#include <errno.h>
#include <grp.h>
#include <sys/resource.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "tests/refused_call.h"

namespace {

int callNumber(const std::string& name) {
  if (name == "clone") return __NR_clone;
  if (name == "clone3") return __NR_clone3;
  if (name == "copy_file_range") return __NR_copy_file_range;
  if (name == "sendfile") return __NR_sendfile;
  if (name == "openat2") return __NR_openat2;
  if (name == "renameat2") return __NR_renameat2;
  return -1;
}

// The numbers of the calls of a list such as "clone,clone3"; empty when one
// is unknown.
std::vector<int> callNumbers(const char* names) {
  std::vector<int> numbers;
  const std::string list = names;
  for (std::size_t start = 0; start <= list.size();) {
    const std::size_t comma = std::min(list.find(',', start), list.size());
    const int number = callNumber(list.substr(start, comma - start));
    if (number < 0) return {};
    numbers.push_back(number);
    start = comma + 1;
  }
  return numbers;
}

int errorNumber(const char* name) {
  if (std::strcmp(name, "ENOSYS") == 0) return ENOSYS;
  if (std::strcmp(name, "EPERM") == 0) return EPERM;
  if (std::strcmp(name, "EAGAIN") == 0) return EAGAIN;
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
      "usage: host_limits refuse CALL[,CALL...] ENOSYS|EPERM|EAGAIN|ENOMEM|EINVAL PROGRAM [ARGUMENT...]\n"
      "         (CALL: clone, clone3, copy_file_range, sendfile, openat2, renameat2)\n"
      "       host_limits no-threads PROGRAM [ARGUMENT...]\n"
      "       host_limits descriptors N PROGRAM [ARGUMENT...]\n",
      stderr);
  return 2;
}

}  // namespace

int main(int argc, char** argv) {
  int first = 0;
  if (argc > 4 && std::strcmp(argv[1], "refuse") == 0) {
    const std::vector<int> calls = callNumbers(argv[2]);
    const int error = errorNumber(argv[3]);
    if (calls.empty() || error < 0) return usage();
    if (!testing_support::refuseSystemCalls(calls, error)) {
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
