// How many CPUs this process may keep busy at once: the CPUs its affinity
// mask allows, and fewer where a CPU quota of its control groups says so
// (cgroup v2 cpu.max, v1 cpu.cfs_quota_us over cpu.cfs_period_us, each on
// the way from the process's group up to the root). Counted in hundredths
// of a CPU, as quotas are fractions.
//
// cpu_count_linux.cpp; other POSIX hosts count the CPUs online
// (cpu_count_posix.cpp), which has usableCpus() alone. Nothing outside
// platform/ includes this.
#pragma once

namespace platform {

// Where the control groups are described: the process's memberships
// ("ID:CONTROLLERS:PATH" lines) and the directory the hierarchies are
// mounted under. Tests point them at files of their own.
// Plain strings, so that counting the CPUs takes no memory.
struct CgroupPlaces {
  const char* memberships = "/proc/self/cgroup";
  const char* mountRoot = "/sys/fs/cgroup";
};

// The least CPU quota of the groups listed in `places.memberships` and of
// every group above them, in hundredths of a CPU; -1 when none is set or
// none can be read. v2 groups are looked up under the mount root itself,
// v1 groups with a cpu controller under its cpu/ and cpu,cpuacct/.
long cgroupCpuQuota(const CgroupPlaces& places = {});

// The CPUs this process may keep busy at once, in hundredths: those of its
// affinity mask, or the least quota of its control groups where that is
// less. A mask too large to be read counts as plenty.
long usableCpus();

}  // namespace platform
