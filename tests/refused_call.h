// Makes system calls fail with a chosen error for the rest of the
// process and the programs it starts, as a seccomp filter of a container or
// a hardened service does. Linux on x86-64 and arm64 only.
#pragma once

#include <linux/audit.h>
#include <linux/filter.h>
#include <linux/seccomp.h>
#include <stddef.h>
#include <sys/prctl.h>

#include <cstddef>
#include <vector>

namespace testing_support {

#if defined(__x86_64__)
constexpr unsigned kSeccompArchitecture = AUDIT_ARCH_X86_64;
#elif defined(__aarch64__)
constexpr unsigned kSeccompArchitecture = AUDIT_ARCH_AARCH64;
#else
// cppcheck-suppress preprocessorErrorDirective ; it tries every configuration
#error "no seccomp architecture for this target"
#endif

// Makes every call of `calls` fail with `error`. False when the filter
// could not be installed.
inline bool refuseSystemCalls(const std::vector<int>& calls, int error) {
  if (calls.size() > 255) return false;  // a jump over them takes a byte
  // The architecture checked, then the call's number compared with each
  // refused one in turn: a match jumps over the rest to the refusal.
  std::vector<sock_filter> program = {
      BPF_STMT(BPF_LD | BPF_W | BPF_ABS, offsetof(seccomp_data, arch)),
      BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, kSeccompArchitecture, 1, 0),
      BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ALLOW),
      BPF_STMT(BPF_LD | BPF_W | BPF_ABS, offsetof(seccomp_data, nr)),
  };
  for (std::size_t i = 0; i < calls.size(); ++i) {
    const auto over = static_cast<unsigned char>(calls.size() - i);
    program.push_back(BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, static_cast<unsigned>(calls[i]), over, 0));
  }
  program.push_back(BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ALLOW));
  program.push_back(
      BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ERRNO | (static_cast<unsigned>(error) & SECCOMP_RET_DATA)));
  const sock_fprog filter{static_cast<unsigned short>(program.size()), program.data()};
  return ::prctl(PR_SET_NO_NEW_PRIVS, 1, 0, 0, 0) == 0 &&
         ::prctl(PR_SET_SECCOMP, SECCOMP_MODE_FILTER, &filter) == 0;
}

}  // namespace testing_support
