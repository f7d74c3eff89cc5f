/*
 * Builds small imitations of the control group files in a temporary directory and checks the quota
 * that cgroupCpuQuota() works out from them, then checks usableCpus() against the real host. The
 * first part has exact answers because both places it reads are passed in; the second can only
 * check bounds.
 */
#include <gtest/gtest.h>
#include <sched.h>

#include <filesystem>
#include <map>
#include <string>

#include "platform/data/cpu_count.h"
#include "tests/test_support.h"

namespace {

using testing_support::TempDir;
using testing_support::writeFile;

// One row of the table: a membership file's text, the control files to create, and the answer they
// must give.
struct QuotaCase {
  const char* what;
  const char* memberships;
  // Control files under the mount root, by their path below it.
  std::map<std::string, std::string> files;
  // Hundredths of a CPU, or -1 for no quota: "150000 100000" gives 150000 * 100 / 100000 = 150.
  long expected;
};

TEST(CgroupCpuQuota, TakesTheLeastQuotaOnTheWayUpToTheRoot) {
  // Several rows that expect -1 also hold a usable quota which must not be picked up: the
  // memory-only group would give 50 if its controllers were ignored, and the malformed lines would
  // give 100 if they were taken for the root group. In the parent row the walk finds 400 at a/b,
  // then 50 at a, and keeps the smaller.
  const QuotaCase cases[] = {
      {"v2, no quota anywhere", "0::/a/b\n", {{"a/b/cpu.max", "max 100000\n"}, {"a/cpu.max", "max 100000\n"}}, -1},
      {"v2, the group's own quota", "0::/a/b\n", {{"a/b/cpu.max", "150000 100000\n"}}, 150},
      {"v2, a parent's quota below the group's",
       "0::/a/b\n",
       {{"a/b/cpu.max", "400000 100000\n"}, {"a/cpu.max", "50000 100000\n"}},
       50},
      {"v2, the root group", "0::/\n", {{"cpu.max", "300000 100000\n"}}, 300},
      {"v2, an unreadable quota counts as none", "0::/a\n", {{"a/cpu.max", "\n"}}, -1},
      {"v1, cpu,cpuacct hierarchy",
       "12:memory:/m\n4:cpu,cpuacct:/x\n",
       {{"cpu,cpuacct/x/cpu.cfs_quota_us", "250000\n"}, {"cpu,cpuacct/x/cpu.cfs_period_us", "100000\n"}},
       250},
      {"v1, cpu hierarchy, no quota",
       "4:cpu:/x\n",
       {{"cpu/x/cpu.cfs_quota_us", "-1\n"}, {"cpu/x/cpu.cfs_period_us", "100000\n"}},
       -1},
      {"v1, a quota without a period counts as none", "4:cpu:/x\n", {{"cpu/x/cpu.cfs_quota_us", "50000\n"}}, -1},
      {"v1, a group of other controllers only",
       "3:memory:/x\n",
       {{"cpu/x/cpu.cfs_quota_us", "50000\n"}, {"cpu/x/cpu.cfs_period_us", "100000\n"}},
       -1},
      {"v1 and v2 together: the least of both",
       "4:cpu:/x\n0::/y\n",
       {{"cpu/x/cpu.cfs_quota_us", "300000\n"},
        {"cpu/x/cpu.cfs_period_us", "100000\n"},
        {"y/cpu.max", "120000 100000\n"}},
       120},
      {"no memberships at all", "", {}, -1},
      {"lines without a path are skipped", "garbage\n0:\n", {{"cpu.max", "100000 100000\n"}}, -1},
  };
  for (const QuotaCase& c : cases) {
    // A fresh directory for each row: several rows share paths such as cpu/x, and a file left over
    // would change the next answer.
    TempDir dir;
    const std::filesystem::path root = dir / "cgroup";
    for (const auto& [name, text] : c.files) {
      std::filesystem::create_directories((root / name).parent_path());
      writeFile(root / name, text);
    }
    // A row without control files creates nothing in the loop, so the mount root is made here in
    // any case.
    std::filesystem::create_directories(root);
    writeFile(dir / "memberships", c.memberships);
    // CgroupPlaces holds bare pointers, so these strings must live until the call returns.
    const std::string memberships = (dir / "memberships").string();
    const std::string mountRoot = root.string();
    EXPECT_EQ(platform::cgroupCpuQuota({memberships.c_str(), mountRoot.c_str()}), c.expected) << c.what;
  }
}

TEST(CgroupCpuQuota, IsNoneWhereTheMembershipsCannotBeRead) {
  TempDir dir;
  const std::string missing = (dir / "missing").string();
  const std::string mountRoot = dir.path().string();
  // The mount root does exist here, so the -1 comes from the membership file alone.
  EXPECT_EQ(platform::cgroupCpuQuota({missing.c_str(), mountRoot.c_str()}), -1);
}

// The process's own count: never more than its affinity mask allows.
TEST(UsableCpus, IsAtMostTheAffinityMask) {
  cpu_set_t allowed;
  CPU_ZERO(&allowed);
  // The test stops if the mask cannot be read, because there is then no bound to compare with.
  ASSERT_EQ(::sched_getaffinity(0, sizeof allowed, &allowed), 0);
  const long cpus = platform::usableCpus();
  EXPECT_GT(cpus, 0);
  // The mask counts whole CPUs and the result hundredths, hence the factor: 4 allowed CPUs give a
  // limit of 400. A quota on the host may put the result below that.
  EXPECT_LE(cpus, long{CPU_COUNT(&allowed)} * 100);
}

}  // namespace
