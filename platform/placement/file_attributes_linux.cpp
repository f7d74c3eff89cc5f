// A replaced file's extended attributes, ACLs and capabilities, kept by the
// new file; see file_attributes.h.
#include <sys/stat.h>
#include <sys/types.h>
#include <sys/xattr.h>

#include <algorithm>
#include <cerrno>
#include <string>
#include <string_view>
#include <vector>

#include "platform/host/files_posix.h"
#include "platform/placement/file_attributes.h"

namespace platform {
namespace {

// How often a list or a value that keeps growing between the call that
// sizes it and the call that reads it is read again before the reading
// gives up.
constexpr int kReadRounds = 8;

// What a list or a value is read into first: enough for most files, on the
// stack, so a file without attributes costs no allocation.
constexpr std::size_t kFirstListSize = 1024;

// `call` once, again as long as a signal interrupts it (a network file
// system can be interrupted).
template <typename Call>
ssize_t uninterrupted(Call call) {
  ssize_t result = 0;
  do {
    result = call();
  } while (result < 0 && errno == EINTR);
  return result;
}

// The names of the attributes of `fd` into `names`, each ended by a zero
// byte; none where its file system keeps none. 0, or the errno of the
// failure.
int listNames(int fd, std::string& names) {
  char first[kFirstListSize];
  ssize_t got = uninterrupted([&] { return ::flistxattr(fd, first, sizeof first); });
  if (got >= 0) {
    names.assign(first, static_cast<std::size_t>(got));
    return 0;
  }
  for (int round = 0; round < kReadRounds && errno == ERANGE; ++round) {
    // More than the first buffer holds: what the file has now, and room for
    // a few more names added in the meantime.
    const ssize_t needed = uninterrupted([&] { return ::flistxattr(fd, nullptr, 0); });
    if (needed < 0) break;
    names.resize(static_cast<std::size_t>(needed) + 256);
    got = uninterrupted([&] { return ::flistxattr(fd, names.data(), names.size()); });
    if (got >= 0) {
      names.resize(static_cast<std::size_t>(got));
      return 0;
    }
  }
  const int error = errno;
  names.clear();
  // ENOTSUP is EOPNOTSUPP on Linux.
  return error == ENOTSUP ? 0 : error;
}

// The names in a list of listNames(), sorted. Each view's data() is ended
// by the list's zero byte, so it can be given to the host as it is.
std::vector<std::string_view> sortedNames(const std::string& names) {
  std::vector<std::string_view> sorted;
  for (std::size_t at = 0; at < names.size();) {
    std::size_t end = names.find('\0', at);
    if (end == std::string::npos) end = names.size();
    if (end > at) sorted.emplace_back(names.data() + at, end - at);
    at = end + 1;
  }
  std::sort(sorted.begin(), sorted.end());
  return sorted;
}

bool has(const std::vector<std::string_view>& sorted, std::string_view name) {
  return std::binary_search(sorted.begin(), sorted.end(), name);
}

// The value of the attribute `name` of `fd` into `value`. 0, or the errno
// of the failure: ENODATA where the attribute has gone since it was listed.
int readValue(int fd, const char* name, std::string& value) {
  // The room the buffer already has, so one buffer serves every attribute.
  value.resize(std::max(value.capacity(), kFirstListSize));
  for (int round = 0; round < kReadRounds; ++round) {
    const ssize_t got = uninterrupted([&] { return ::fgetxattr(fd, name, value.data(), value.size()); });
    if (got >= 0) {
      value.resize(static_cast<std::size_t>(got));
      return 0;
    }
    if (errno != ERANGE) return errno;
    const ssize_t needed = uninterrupted([&] { return ::fgetxattr(fd, name, nullptr, 0); });
    if (needed < 0) return errno;
    value.resize(static_cast<std::size_t>(needed) + 256);
  }
  return ERANGE;
}

// When an attribute is set: the ACLs after the others, which may need the
// mode changed for a while (see NewFile), and the capabilities last.
enum class Turn { plain, acl, last };

Turn turnOf(std::string_view name) {
  if (name == "system.posix_acl_access" || name == "system.posix_acl_default") return Turn::acl;
  if (name == "security.capability") return Turn::last;
  return Turn::plain;
}

bool isUserAttribute(std::string_view name) { return name.substr(0, 5) == "user."; }

// What fails the call when it cannot be kept; the rest is left out with a
// warning.
bool mustKeep(std::string_view name) { return isUserAttribute(name) || turnOf(name) == Turn::acl; }

// The new file, whose user.* attributes its owner may change only where
// the mode lets the owner write it: where a read-only mode refuses the
// owner, the owner is lent write permission until restoreMode().
class NewFile {
 public:
  explicit NewFile(int fd) : fd_(fd) {}
  ~NewFile() { ignoreFailure(restoreMode()); }
  NewFile(const NewFile&) = delete;
  NewFile& operator=(const NewFile&) = delete;
  NewFile(NewFile&&) = delete;
  NewFile& operator=(NewFile&&) = delete;

  // 0, or the errno of the failure.
  int set(std::string_view name, const std::string& value) {
    return change(name, [&] { return ::fsetxattr(fd_, name.data(), value.data(), value.size(), 0); });
  }
  int remove(std::string_view name) {
    return change(name, [&] { return ::fremovexattr(fd_, name.data()); });
  }

  // Takes back the write permission lent, if any.
  Status restoreMode() {
    if (!lent_) return Status::success();
    lent_ = false;
    if (::fchmod(fd_, mode_) != 0) {
      return failureFromErrno(ErrorKind::writeFailed, errno, "its mode cannot be set back");
    }
    return Status::success();
  }

 private:
  template <typename Call>
  int change(std::string_view name, Call call) {
    if (uninterrupted(call) == 0) return 0;
    const int error = errno;
    if (error != EACCES || lent_ || !isUserAttribute(name)) return error;
    struct stat now {};
    if (::fstat(fd_, &now) != 0 || (now.st_mode & S_IWUSR) != 0) return error;
    // Refused for want of the owner's write permission: once more with it.
    mode_ = now.st_mode & 07777;
    if (::fchmod(fd_, mode_ | S_IWUSR) != 0) return error;
    lent_ = true;
    return uninterrupted(call) == 0 ? 0 : errno;
  }

  int fd_;
  bool lent_ = false;
  mode_t mode_ = 0;
};

Status failureOf(ErrorKind kind, std::string_view name, const char* what, int error) {
  return failureFromErrno(kind, error, "its attribute " + std::string(name) + " cannot be " + what);
}

}  // namespace

Status keepAttributes(int from, int to, std::vector<std::string>& notKept) {
  std::string oldList;
  std::string newList;
  if (const int error = listNames(from, oldList); error != 0) {
    return failureFromErrno(ErrorKind::readFailed, error, "its attributes cannot be listed");
  }
  if (const int error = listNames(to, newList); error != 0) {
    return failureFromErrno(ErrorKind::writeFailed, error, "the new file's attributes cannot be listed");
  }
  if (oldList.empty() && newList.empty()) return Status::success();

  const std::vector<std::string_view> oldNames = sortedNames(oldList);
  const std::vector<std::string_view> newNames = sortedNames(newList);
  NewFile made(to);
  // What the old file lacks goes first, which makes room for what it has.
  for (const std::string_view name : newNames) {
    if (has(oldNames, name)) continue;
    if (const int error = made.remove(name); error != 0 && error != ENODATA) {
      if (mustKeep(name)) return failureOf(ErrorKind::writeFailed, name, "removed", error);
      notKept.emplace_back(name);
    }
  }
  std::string value;
  std::string present;
  for (const Turn turn : {Turn::plain, Turn::acl, Turn::last}) {
    if (turn == Turn::acl) {
      // Before the ACLs: the mode set back rewrites an ACL's mask.
      if (Status restored = made.restoreMode(); !restored.ok()) return restored;
    }
    for (const std::string_view name : oldNames) {
      if (turnOf(name) != turn) continue;
      if (const int error = readValue(from, name.data(), value); error != 0) {
        if (error == ENODATA) continue;
        if (mustKeep(name)) return failureOf(ErrorKind::readFailed, name, "read", error);
        notKept.emplace_back(name);
        continue;
      }
      // A value the new file has already (a label it was given, an ACL it
      // inherited) is not set again, which may be refused where it need not.
      if (has(newNames, name) && readValue(to, name.data(), present) == 0 && present == value) continue;
      if (const int error = made.set(name, value); error != 0) {
        if (mustKeep(name)) return failureOf(ErrorKind::writeFailed, name, "kept", error);
        notKept.emplace_back(name);
      }
    }
  }
  return Status::success();
}

}  // namespace platform
