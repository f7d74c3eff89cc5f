// The attributes, ACLs and capabilities a new file keeps of the file it
// replaces. The files are made in the temporary directory, whose file
// system must hold user attributes and ACLs: where it does not, the tests
// that need them are skipped and say why. Some need root: to set file
// capabilities, to act as another user, and to mount a file system that
// holds no attributes at all.
#include <fcntl.h>
#include <grp.h>
#include <gtest/gtest.h>
#include <sched.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <functional>
#include <initializer_list>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "platform/placement/file_attributes.h"
#include "tests/test_support.h"

namespace {

using testing_support::TempDir;
namespace fs = std::filesystem;

constexpr unsigned kNobody = 65534;

// A descriptor of the test's own, closed however the test ends.
struct Descriptor {
  explicit Descriptor(int opened) : fd(opened) {}
  ~Descriptor() {
    if (fd >= 0) ::close(fd);
  }
  Descriptor(const Descriptor&) = delete;
  Descriptor& operator=(const Descriptor&) = delete;
  Descriptor(Descriptor&&) = delete;
  Descriptor& operator=(Descriptor&&) = delete;
  int fd;
};

int create(const fs::path& path) { return ::open(path.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, 0644); }

// 0, or the errno of the failure.
int setAttribute(int fd, const char* name, const std::string& value) {
  return ::fsetxattr(fd, name, value.data(), value.size(), 0) == 0 ? 0 : errno;
}

// Every attribute of `fd`, by name.
std::map<std::string, std::string> attributesOf(int fd) {
  std::map<std::string, std::string> attributes;
  std::string names(65536, '\0');
  const ssize_t listed = ::flistxattr(fd, names.data(), names.size());
  if (listed <= 0) return attributes;
  names.resize(static_cast<std::size_t>(listed));
  for (std::size_t at = 0; at < names.size(); at = names.find('\0', at) + 1) {
    const std::string name = names.c_str() + at;
    std::string value(65536, '\0');
    const ssize_t got = ::fgetxattr(fd, name.c_str(), value.data(), value.size());
    value.resize(got < 0 ? 0 : static_cast<std::size_t>(got));
    attributes[name] = value;
  }
  return attributes;
}

std::string attributeOf(int fd, const char* name) {
  const std::map<std::string, std::string> attributes = attributesOf(fd);
  const auto found = attributes.find(name);
  return found == attributes.end() ? "(none)" : found->second;
}

// An ACL as the kernel keeps it in system.posix_acl_access (what getfacl
// shows): a version, then each entry's tag, permissions and id, in the
// kernel's order.
enum Tag : std::uint16_t { userObj = 0x01, user = 0x02, groupObj = 0x04, group = 0x08, mask = 0x10, other = 0x20 };
struct AclEntry {
  Tag tag = userObj;
  std::uint16_t permissions = 0;  // rwx as 4, 2, 1
  std::uint32_t id = 0xffffffff;
};

std::string acl(std::initializer_list<AclEntry> entries) {
  std::string bytes;
  const auto put = [&bytes](std::uint32_t value, int size) {
    for (int i = 0; i < size; ++i) bytes.push_back(static_cast<char>((value >> (8 * i)) & 0xff));
  };
  put(2, 4);
  for (const AclEntry& entry : entries) {
    put(entry.tag, 2);
    put(entry.permissions, 2);
    put(entry.id, 4);
  }
  return bytes;
}

// A version 2 file capability: cap_net_bind_service, permitted and
// effective.
std::string netBindCapability() {
  std::string bytes(20, '\0');
  bytes[0] = 0x01;  // effective
  bytes[3] = 0x02;  // version 2
  bytes[5] = 0x04;  // bit 10 of the permitted set
  return bytes;
}

// Why the file system of `dir` cannot hold what a test needs (user
// attributes, and ACLs where `acls`), or empty where it can.
std::string missingSupport(const fs::path& dir, bool acls) {
  Descriptor probe(create(dir / "probe"));
  if (probe.fd < 0) return std::string("no file can be made: ") + std::strerror(errno);
  if (const int error = setAttribute(probe.fd, "user.probe", "1"); error != 0) {
    return std::string("the temporary directory's file system holds no user attributes: ") + std::strerror(error);
  }
  const std::string named = acl({{userObj, 6}, {user, 6, kNobody}, {groupObj, 4}, {mask, 6}, {other, 4}});
  if (const int error = acls ? setAttribute(probe.fd, "system.posix_acl_access", named) : 0; error != 0) {
    return std::string("the temporary directory's file system holds no ACLs: ") + std::strerror(error);
  }
  ::unlink((dir / "probe").c_str());
  return "";
}

// A call's outcome in a line: "ok", with what was not kept, or the kind of
// failure and its detail.
std::string outcome(const platform::Status& status, const std::vector<std::string>& notKept) {
  if (!status.ok()) {
    const char* kind = status.kind() == platform::ErrorKind::writeFailed  ? "write failed"
                       : status.kind() == platform::ErrorKind::readFailed ? "read failed"
                                                                          : "failed";
    return std::string(kind) + ": " + status.detail();
  }
  std::string line = "ok";
  for (const std::string& name : notKept) line += (&name == &notKept.front() ? ", not kept: " : " ") + name;
  return line;
}

std::string keep(int from, int to) {
  std::vector<std::string> notKept;
  const platform::Status status = platform::keepAttributes(from, to, notKept);
  return outcome(status, notKept);
}

// What `work` returns, run in a child process, which may become another
// user or mount file systems of its own without this one doing so.
std::string inChild(const std::function<std::string()>& work) {
  int ends[2];
  if (::pipe(ends) != 0) return "no pipe";
  const pid_t child = ::fork();
  if (child == 0) {
    ::close(ends[0]);
    const std::string said = work();
    for (std::size_t at = 0; at < said.size();) {
      const ssize_t put = ::write(ends[1], said.data() + at, said.size() - at);
      if (put <= 0) break;
      at += static_cast<std::size_t>(put);
    }
    ::_exit(0);
  }
  ::close(ends[1]);
  std::string said;
  char buffer[4096];
  for (ssize_t got = 0; (got = ::read(ends[0], buffer, sizeof buffer)) > 0;)
    said.append(buffer, static_cast<std::size_t>(got));
  ::close(ends[0]);
  int status = 0;
  if (child < 0 || ::waitpid(child, &status, 0) != child || !WIFEXITED(status)) return "the child failed";
  return said;
}

// The new file stands in for the old one as the placement does it: with
// its bytes written and the old mode set before the attributes.
struct AclCase {
  const char* what;
  std::string oldAcl;            // empty: none beyond the mode
  std::string directoryDefault;  // the default ACL the new file inherits; empty: none
  mode_t oldMode;
};

TEST(KeepAttributes, TheNewFileHasTheOldFilesAccessAclExactly) {
  TempDir dir;
  if (const std::string missing = missingSupport(dir.path(), true); !missing.empty()) GTEST_SKIP() << missing;
  const std::string inherited = acl({{userObj, 7}, {user, 7, kNobody}, {groupObj, 5}, {mask, 7}, {other, 0}});
  const AclCase cases[] = {
      // The group's r-- stays r-- under a mask of rw-, which the mode shows.
      {"a named user and a mask beyond the group's permissions",
       acl({{userObj, 6}, {user, 6, kNobody}, {groupObj, 4}, {mask, 6}, {other, 4}}), "", 0644},
      {"a named group and a narrower mask, under an inherited default",
       acl({{userObj, 6}, {groupObj, 4}, {group, 6, kNobody}, {mask, 4}, {other, 0}}), inherited, 0640},
      {"no ACL, where the directory's default would give the new file one", "", inherited, 0640},
  };
  int index = 0;
  for (const AclCase& c : cases) {
    const fs::path place = dir / std::to_string(index++);
    fs::create_directory(place);
    Descriptor old(create(place / "old"));
    ASSERT_GE(old.fd, 0) << c.what;
    ASSERT_EQ(::fchmod(old.fd, c.oldMode), 0) << c.what;
    if (!c.oldAcl.empty()) {
      ASSERT_EQ(setAttribute(old.fd, "system.posix_acl_access", c.oldAcl), 0) << c.what;
    }
    if (!c.directoryDefault.empty()) {
      Descriptor directory(::open(place.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
      ASSERT_EQ(setAttribute(directory.fd, "system.posix_acl_default", c.directoryDefault), 0) << c.what;
    }
    struct stat oldStat {};
    ASSERT_EQ(::fstat(old.fd, &oldStat), 0);

    Descriptor made(create(place / "new"));
    ASSERT_GE(made.fd, 0) << c.what;
    ASSERT_EQ(::write(made.fd, "new", 3), 3);
    ASSERT_EQ(::fchmod(made.fd, oldStat.st_mode & 07777), 0);
    EXPECT_EQ(keep(old.fd, made.fd), "ok") << c.what;

    EXPECT_EQ(attributeOf(made.fd, "system.posix_acl_access"), attributeOf(old.fd, "system.posix_acl_access"))
        << c.what;
    struct stat madeStat {};
    ASSERT_EQ(::fstat(made.fd, &madeStat), 0);
    EXPECT_EQ(madeStat.st_mode & 07777, oldStat.st_mode & 07777) << c.what;
  }
}

TEST(KeepAttributes, TheNewFileHasTheOldFilesUserAttributesAndNoOthers) {
  TempDir dir;
  if (const std::string missing = missingSupport(dir.path(), false); !missing.empty()) GTEST_SKIP() << missing;
  Descriptor old(create(dir / "old"));
  Descriptor made(create(dir / "new"));
  ASSERT_GE(old.fd, 0);
  ASSERT_GE(made.fd, 0);
  // More names than a first read of the list takes, and a value longer
  // than a first read of a value.
  ASSERT_EQ(setAttribute(old.fd, "user.plain", "value"), 0);
  ASSERT_EQ(setAttribute(old.fd, "user.binary", testing_support::allByteValues()), 0);
  ASSERT_EQ(setAttribute(old.fd, "user.long", std::string(1500, 'v')), 0);
  for (int i = 0; i < 30; ++i) {
    const std::string name = "user.an-attribute-whose-name-is-longer-" + std::to_string(i);
    ASSERT_EQ(setAttribute(old.fd, name.c_str(), std::to_string(i)), 0) << name;
  }
  ASSERT_EQ(setAttribute(made.fd, "user.plain", "another value"), 0);
  ASSERT_EQ(setAttribute(made.fd, "user.only-new", "x"), 0);

  EXPECT_EQ(keep(old.fd, made.fd), "ok");
  EXPECT_EQ(attributesOf(made.fd), attributesOf(old.fd));
}

TEST(KeepAttributes, TheNewFileHasTheOldFilesCapabilitiesUnderTheOldOwner) {
  TempDir dir;
  Descriptor old(create(dir / "old"));
  Descriptor made(create(dir / "new"));
  ASSERT_GE(old.fd, 0);
  ASSERT_GE(made.fd, 0);
  ASSERT_EQ(::fchown(old.fd, kNobody, kNobody), 0);
  if (const int error = setAttribute(old.fd, "security.capability", netBindCapability()); error != 0) {
    GTEST_SKIP() << "file capabilities cannot be set here (root with CAP_SETFCAP is needed): "
                 << std::strerror(error);
  }
  ASSERT_EQ(::write(made.fd, "new", 3), 3);
  ASSERT_EQ(::fchown(made.fd, kNobody, kNobody), 0);
  ASSERT_EQ(::fchmod(made.fd, 0644), 0);

  EXPECT_EQ(keep(old.fd, made.fd), "ok");
  EXPECT_EQ(attributeOf(made.fd, "security.capability"), attributeOf(old.fd, "security.capability"));
}

// A user other than root keeps its file's user attributes under a
// read-only mode, which refuses the owner the change at first; the
// capability it may not set is named, not dropped.
TEST(KeepAttributes, WhatTheProcessMayNotSetIsNamed) {
  TempDir dir;
  if (const std::string missing = missingSupport(dir.path(), false); !missing.empty()) GTEST_SKIP() << missing;
  Descriptor old(create(dir / "old"));
  Descriptor made(create(dir / "new"));
  ASSERT_GE(old.fd, 0);
  ASSERT_GE(made.fd, 0);
  // The owner first: a change of owner clears the capability.
  for (const int fd : {old.fd, made.fd}) {
    ASSERT_EQ(::fchown(fd, kNobody, kNobody), 0);
    ASSERT_EQ(::fchmod(fd, 0444), 0);
  }
  ASSERT_EQ(setAttribute(old.fd, "user.plain", "kept"), 0);
  if (const int error = setAttribute(old.fd, "security.capability", netBindCapability()); error != 0) {
    GTEST_SKIP() << "file capabilities cannot be set here (root with CAP_SETFCAP is needed): "
                 << std::strerror(error);
  }

  const std::string said = inChild([&] {
    if (::setgroups(0, nullptr) != 0 || ::setresgid(kNobody, kNobody, kNobody) != 0 ||
        ::setresuid(kNobody, kNobody, kNobody) != 0) {
      return std::string("skip: cannot become nobody: ") + std::strerror(errno);
    }
    return keep(old.fd, made.fd);
  });
  if (said.rfind("skip: ", 0) == 0) GTEST_SKIP() << said.substr(6);
  EXPECT_EQ(said, "ok, not kept: security.capability");
  EXPECT_EQ(attributeOf(made.fd, "user.plain"), "kept");
  EXPECT_EQ(attributeOf(made.fd, "security.capability"), "(none)");
  struct stat madeStat {};
  ASSERT_EQ(::fstat(made.fd, &madeStat), 0);
  EXPECT_EQ(madeStat.st_mode & 07777, 0444u);
}

// The new file on a file system that holds no attributes (ramfs, mounted
// by a child of its own, which takes the mount with it when it ends).
TEST(KeepAttributes, FailsWhereTheNewFileCannotHoldWhatMustBeKept) {
  TempDir dir;
  if (const std::string missing = missingSupport(dir.path(), false); !missing.empty()) GTEST_SKIP() << missing;
  struct Case {
    const char* what;
    std::vector<std::pair<const char*, std::string>> attributes;
    const char* expected;
  };
  const Case cases[] = {
      {"none", {}, "ok"},
      {"a user attribute",
       {{"user.plain", "value"}},
       "write failed: its attribute user.plain cannot be kept: Operation not supported"},
      {"an ACL",
       {{"system.posix_acl_access",
         acl({{userObj, 6}, {user, 6, kNobody}, {groupObj, 4}, {mask, 6}, {other, 4}})}},
       "write failed: its attribute system.posix_acl_access cannot be kept: Operation not supported"},
      {"a capability alone", {{"security.capability", netBindCapability()}}, "ok, not kept: security.capability"},
  };
  std::vector<int> olds;
  std::vector<std::unique_ptr<Descriptor>> opened;
  for (const Case& c : cases) {
    opened.push_back(std::make_unique<Descriptor>(create(dir / c.what)));
    ASSERT_GE(opened.back()->fd, 0);
    for (const auto& [name, value] : c.attributes) {
      if (const int error = setAttribute(opened.back()->fd, name, value); error != 0) {
        GTEST_SKIP() << name << " cannot be set here (ACLs, and root for capabilities, are needed): "
                     << std::strerror(error);
      }
    }
    olds.push_back(opened.back()->fd);
  }
  const fs::path mountPoint = dir / "ramfs";
  fs::create_directory(mountPoint);

  const std::string said = inChild([&] {
    if (::unshare(CLONE_NEWNS) != 0 || ::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0 ||
        ::mount("quillix-test", mountPoint.c_str(), "ramfs", 0, nullptr) != 0) {
      return std::string("skip: no ramfs can be mounted here (root is needed): ") + std::strerror(errno);
    }
    std::string lines;
    for (std::size_t i = 0; i < olds.size(); ++i) {
      Descriptor made(create(mountPoint / std::to_string(i)));
      lines += (made.fd < 0 ? std::string("no new file") : keep(olds[i], made.fd)) + "\n";
    }
    return lines;
  });
  if (said.rfind("skip: ", 0) == 0) GTEST_SKIP() << said.substr(6);
  std::size_t at = 0;
  for (const Case& c : cases) {
    const std::size_t end = said.find('\n', at);
    EXPECT_EQ(said.substr(at, end - at), c.expected) << c.what;
    at = end == std::string::npos ? said.size() : end + 1;
  }
}

}  // namespace
