// The CPUs a process may use: its affinity mask and its control groups'
// quotas; see cpu_count.h.
#include <fcntl.h>
#include <sched.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "platform/data/cpu_count.h"

namespace platform {
namespace {

// Reads a small control file whole into `text`, ended by a zero byte; false
// when it cannot be read or is empty.
bool readSmallFile(const char* path, char* text, std::size_t capacity) {
  const int fd = ::open(path, O_RDONLY | O_CLOEXEC);
  if (fd < 0) return false;
  std::size_t size = 0;
  for (;;) {
    const ssize_t got = ::read(fd, text + size, capacity - 1 - size);
    if (got > 0) {
      size += static_cast<std::size_t>(got);
      if (size < capacity - 1) continue;
    } else if (got < 0 && errno == EINTR) {
      continue;
    }
    break;
  }
  ::close(fd);
  text[size] = '\0';
  return size > 0;
}

// A quota of `quota` microseconds of CPU time in each `period`, in
// hundredths of a CPU; -1 when either is not a positive number.
long quotaHundredths(long quota, long period) {
  if (quota <= 0 || period <= 0) return -1;
  return quota * 100 / period;
}

// The quota set in the group `directory` itself; -1 when none is.
long quotaOf(const char* directory, bool version2) {
  char path[4096 + 32];
  char text[128];
  if (version2) {
    // "max 100000" (no quota) or "200000 100000".
    std::snprintf(path, sizeof path, "%s/cpu.max", directory);
    if (!readSmallFile(path, text, sizeof text) || std::strncmp(text, "max", 3) == 0) return -1;
    char* rest = nullptr;
    const long quota = std::strtol(text, &rest, 10);
    return quotaHundredths(quota, std::strtol(rest, nullptr, 10));
  }
  // v1: the quota alone ("-1" for none), its period in a file of its own.
  std::snprintf(path, sizeof path, "%s/cpu.cfs_quota_us", directory);
  if (!readSmallFile(path, text, sizeof text)) return -1;
  const long quota = std::strtol(text, nullptr, 10);
  std::snprintf(path, sizeof path, "%s/cpu.cfs_period_us", directory);
  if (quota <= 0 || !readSmallFile(path, text, sizeof text)) return -1;
  return quotaHundredths(quota, std::strtol(text, nullptr, 10));
}

// The least quota found at `directory` and its parents up to the first
// `rootLength` characters of it (the hierarchy's mount point), in
// hundredths of a CPU; -1 when none is set.
long leastQuotaUpFrom(char* directory, std::size_t rootLength, bool version2) {
  long least = -1;
  for (;;) {
    const long allowed = quotaOf(directory, version2);
    if (allowed >= 0 && (least < 0 || allowed < least)) least = allowed;
    char* slash = std::strrchr(directory, '/');
    if (slash == nullptr || static_cast<std::size_t>(slash - directory) < rootLength) return least;
    *slash = '\0';
  }
}

}  // namespace

long cgroupCpuQuota(const CgroupPlaces& places) {
  char lines[4096];
  if (!readSmallFile(places.memberships, lines, sizeof lines)) return -1;
  long least = -1;
  char* save = nullptr;
  for (char* line = strtok_r(lines, "\n", &save); line != nullptr; line = strtok_r(nullptr, "\n", &save)) {
    // "ID:CONTROLLERS:PATH"; v2 has ID 0 and no controllers.
    char* controllers = std::strchr(line, ':');
    if (controllers == nullptr) continue;
    char* cgroupPath = std::strchr(++controllers, ':');
    if (cgroupPath == nullptr) continue;
    *cgroupPath++ = '\0';
    const bool version2 = controllers[0] == '\0';
    bool hasCpu = version2;
    char* saveController = nullptr;
    for (char* name = strtok_r(controllers, ",", &saveController); name != nullptr;
         name = strtok_r(nullptr, ",", &saveController)) {
      if (std::strcmp(name, "cpu") == 0) hasCpu = true;
    }
    if (!hasCpu) continue;
    // v2's one hierarchy is the mount root; v1's cpu controller is mounted
    // under either name.
    const char* const hierarchies[] = {"", "/cpu", "/cpu,cpuacct"};
    for (const char* hierarchy : hierarchies) {
      if (version2 != (hierarchy == hierarchies[0])) continue;
      char directory[4096];
      const int rootLength = std::snprintf(directory, sizeof directory, "%s%s", places.mountRoot, hierarchy);
      const int length =
          std::snprintf(directory, sizeof directory, "%s%s%s", places.mountRoot, hierarchy, cgroupPath);
      if (rootLength <= 0 || length <= 0 || static_cast<std::size_t>(length) >= sizeof directory) continue;
      // A path that ends in '/' (the root) has nothing above it.
      if (directory[length - 1] == '/') directory[length - 1] = '\0';
      const long found = leastQuotaUpFrom(directory, static_cast<std::size_t>(rootLength), version2);
      if (found >= 0 && (least < 0 || found < least)) least = found;
    }
  }
  return least;
}

long usableCpus() {
  cpu_set_t allowed;
  CPU_ZERO(&allowed);
  // More CPUs than a cpu_set_t holds: plenty.
  long cpus = ::sched_getaffinity(0, sizeof allowed, &allowed) == 0 ? long{CPU_COUNT(&allowed)} * 100 : -1;
  const long quota = cgroupCpuQuota();
  if (quota >= 0 && (cpus < 0 || quota < cpus)) cpus = quota;
  return cpus < 0 ? long{CPU_SETSIZE} * 100 : cpus;
}

}  // namespace platform
