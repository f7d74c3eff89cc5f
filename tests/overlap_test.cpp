// Whole-program tests of the data path between two regular files on every
// way a user's system may leave it: two lanes where the process may keep
// two CPUs busy, one lane where it may not (one CPU allowed) or where no
// thread can be started (a seccomp filter refusing clone3, or clone and
// clone3; the user nobody allowed no process), the plain loop in place of
// the host's copy that a filter refuses, and no more descriptors than the
// run needs. Every way gives the same bytes, texts and statuses, its
// failures included.
#include <sched.h>
#include <sys/mount.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <memory>

#include "tests/program_fixture.h"

namespace {

using namespace testing_support;

struct Way {
  const char* what;
  std::vector<std::string> launcher;
};

// The first CPU this process may run on.
std::string oneCpu() {
  cpu_set_t allowed;
  CPU_ZERO(&allowed);
  if (::sched_getaffinity(0, sizeof allowed, &allowed) == 0) {
    for (std::size_t cpu = 0; cpu < CPU_SETSIZE; ++cpu) {
      if (CPU_ISSET(cpu, &allowed)) return std::to_string(cpu);
    }
  }
  return "0";
}

std::vector<Way> ways() {
  const std::string limits = QUILLIX_HOST_LIMITS;
  std::vector<Way> all = {
      {"two regular files, on two lanes where two CPUs are free", {}},
      {"one CPU allowed: one lane", {"taskset", "-c", oneCpu()}},
      // The C library starts a thread by clone3 and falls back to clone
      // only where the kernel has no clone3.
      {"no thread to be had, clone3 refused by a filter", {limits, "refuse", "clone3", "EPERM"}},
      {"the host's copy refused by a filter", {limits, "refuse", "copy_file_range,sendfile", "ENOSYS"}},
  };
  // A sanitized build needs a thread of its own at exit, to look for leaks
  // (its own clone call), and descriptors of its own.
#ifndef QUILLIX_SANITIZED
  all.push_back({"no thread to be had, clone and clone3 refused", {limits, "refuse", "clone,clone3", "EAGAIN"}});
  // Root is never refused a thread; the user nobody is.
  if (::geteuid() == 0) all.push_back({"no thread left to start for the user nobody", {limits, "no-threads"}});
  // The three streams, the input, the settings file and the output: none
  // left for the files that tell how many CPUs the process may use.
  all.push_back({"no descriptor to spare", {limits, "descriptors", "6"}});
#endif
  return all;
}

// Some 1.1 MiB of text with CR LF line ends, bytes of the upper half and
// zeros: several blocks of every plan.
std::string someText() {
  std::string text;
  for (unsigned line = 0; text.size() < (std::size_t{9} << 17) + 77; ++line) {
    text += "line " + std::to_string(line) + " abc\x80\xA0\xEF\xFF";
    text.push_back('\0');
    text += "\r\n";
  }
  return text;
}

struct Table {
  const char* what;
  std::string settings;
  std::map<char, std::string> entries;
};

const Table kTables[] = {
    {"identity", "=|", {}},
    {"one to one", "=|\na|b|\nb|a|\n\xA0|\x80|\n", {{'a', "b"}, {'b', "a"}, {'\xA0', "\x80"}}},
    {"CR deleted", "=|\n\r||\n", {{'\r', ""}}},
    {"expanding", "=|\na|xyz|\n\xEF|\xD0\x9F|\n", {{'a', "xyz"}, {'\xEF', "\xD0\x9F"}}},
};

std::string converted(const std::string& in, const Table& table) {
  std::string out;
  for (char c : in) {
    const auto entry = table.entries.find(c);
    if (entry == table.entries.end()) {
      out.push_back(c);
    } else {
      out += entry->second;
    }
  }
  return out;
}

// The program and its working directory where the user nobody can reach
// them, as the way without threads for that user needs.
class Overlap : public CopiedProgram {
 protected:
  void SetUp() override {
    if (windowsProgram()) GTEST_SKIP() << "the limits are Linux's";
    for (const fs::path& directory : {root_.path(), bin(), work()}) fs::permissions(directory, fs::perms::all);
    fs::permissions(program(), fs::perms::owner_all | fs::perms::others_read | fs::perms::others_exec);
  }
  void put(const std::string& name, const std::string& bytes) {
    writeFile(work() / name, bytes);
    fs::permissions(work() / name, fs::perms::all);
  }

  // Converts IN.TXT to `output` with every table on every way, each run
  // failing part-way as it writes: 249, its text, and no output left.
  void expectWriteFailureOnEveryWay(const std::string& output, long long fileSizeLimit) {
    for (const Way& way : ways()) {
      for (const Table& table : kTables) {
        put("quillix0.dat", table.settings);
        RunOptions options;
        options.launcher = way.launcher;
        options.fileSizeLimit = fileSizeLimit;
        const RunOutput result = run({"IN.TXT", output}, options);
        const std::string what = std::string(way.what) + ", " + table.what;
        EXPECT_EQ(result.standardOutput, kBanner) << what;
        EXPECT_EQ(result.standardError, "\n\tCannot write output file: " + output + "\n") << what;
        EXPECT_EQ(result.status, 249) << what;
        EXPECT_FALSE(fs::exists(work() / output)) << what;
      }
    }
  }
};

TEST_F(Overlap, EveryWayGivesTheSameBytes) {
  const std::string text = someText();
  put("IN.TXT", text);
  for (const Way& way : ways()) {
    for (const Table& table : kTables) {
      put("quillix0.dat", table.settings);
      put("OUT", "an earlier, longer output " + text);
      RunOptions options;
      options.launcher = way.launcher;
      const RunOutput result = run({"IN.TXT", "OUT"}, options);
      EXPECT_EQ(result.standardOutput, kBanner + kSuccess) << way.what << ", " << table.what;
      EXPECT_EQ(result.standardError, "") << way.what << ", " << table.what;
      EXPECT_EQ(result.status, 0) << way.what << ", " << table.what;
      EXPECT_TRUE(readFile(work() / "OUT") == converted(text, table)) << way.what << ", " << table.what;
    }
  }
}

// A write refused part-way, with writes and reads in flight: the same text,
// status and removal of the incomplete output on every way.
TEST_F(Overlap, AWritePastTheFileSizeLimitFailsAlikeOnEveryWay) {
  put("IN.TXT", someText());
  expectWriteFailureOnEveryWay("OUT", 300000);
}

// A small file system that fills up part-way: the same on every way.
TEST_F(Overlap, AFullFileSystemFailsAlikeOnEveryWay) {
  const fs::path small = work() / "small";
  fs::create_directory(small);
  if (::mount("quillix-test", small.c_str(), "tmpfs", 0, "size=256k,mode=0777") != 0) {
    GTEST_SKIP() << "no small tmpfs can be mounted here: " << std::strerror(errno);
  }
  const std::unique_ptr<const char, void (*)(const char*)> unmount(
      small.c_str(), [](const char* at) { ::umount2(at, MNT_DETACH); });
  put("IN.TXT", someText());
  expectWriteFailureOnEveryWay("small/OUT", -1);
}

}  // namespace
