// Outputs on POSIX hosts: written aside and renamed over their name, or
// written in place where a new file cannot stand in for the old one.
#include <fcntl.h>
#include <stdio.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "platform/host/file.h"
#include "platform/host/files_posix.h"
#include "platform/host/native_handle.h"
#include "platform/placement/output_file.h"
#include "platform/placement/placement_posix.h"

namespace platform {
namespace {

constexpr int kMostLinksFollowed = 40;

bool leadsTo(const std::string& name, const struct stat& file) {
  struct stat named {};
  return ::stat(name.c_str(), &named) == 0 && named.st_dev == file.st_dev && named.st_ino == file.st_ino;
}

// The name the links of `path` finally lead to: `path` itself where it is
// no symbolic link (or nothing at all), else the target of its last link,
// relative targets taken from the link's own directory.
Result<std::string> finalTarget(const std::string& path) {
  std::string name = path;
  for (int hop = 0; hop < kMostLinksFollowed; ++hop) {
    struct stat info {};
    if (::lstat(name.c_str(), &info) != 0 || !S_ISLNK(info.st_mode)) return {Status::success(), name};
    std::string target(static_cast<std::size_t>(info.st_size > 0 ? info.st_size : 255) + 1, '\0');
    const ssize_t length = ::readlink(name.c_str(), target.data(), target.size());
    if (length < 0) return {failureFromErrno(openErrorKind(errno), errno), {}};
    // A link that grew since lstat: read it again.
    if (static_cast<std::size_t>(length) == target.size()) {
      --hop;
      continue;
    }
    target.resize(static_cast<std::size_t>(length));
    if (target.empty()) return {failureFromErrno(ErrorKind::notFound, ENOENT), {}};
    const std::size_t slash = name.rfind('/');
    if (target.front() == '/' || slash == std::string::npos) {
      name = std::move(target);
    } else {
      name.resize(slash + 1);
      name += target;
    }
  }
  return {failureFromErrno(ErrorKind::openFailed, ELOOP), {}};
}

std::string directoryOf(const std::string& path) {
  const std::size_t slash = path.rfind('/');
  if (slash == std::string::npos) return {};
  return path.substr(0, slash + 1);
}

// The existing output `old`, opened once more to be written in place; a name
// that leads to another file now fails, as if it had been changed under the
// run.
Result<OutputFile> inPlaceAgain(const std::string& outputName, const struct stat& old) {
  bool created = false;
  Result<File> existing = openExistingOutput(outputName, created);
  if (!existing.status.ok()) return {existing.status, OutputFile()};
  struct stat now {};
  if (!existing.value.isOpen() || ::fstat(static_cast<int>(nativeHandle(existing.value)), &now) != 0 ||
      now.st_dev != old.st_dev || now.st_ino != old.st_ino) {
    return {Status::failure(ErrorKind::openFailed, "replaced during the run"), OutputFile()};
  }
  return writeInPlace(outputName, std::move(existing.value));
}

}  // namespace

Result<OutputFile> beginOutput(const std::string& outputName, File existing, const File* modeSource) {
  struct stat old {};
  const bool exists = existing.isOpen() && ::fstat(static_cast<int>(existing.handle_), &old) == 0;
  if (exists && (!S_ISREG(old.st_mode) || old.st_nlink > 1)) return writeInPlace(outputName, std::move(existing));
  if (!exists && (outputName.empty() || outputName.back() == '/')) {
    return {Status::failure(outputName.empty() ? ErrorKind::notFound : ErrorKind::isDirectory,
                            outputName.empty() ? "no name" : "is a directory"),
            OutputFile()};
  }

  Result<std::string> target = finalTarget(outputName);
  if (!target.status.ok()) return {target.status, OutputFile()};
  // A name that reached the file without being its path (/dev/fd/N, a
  // descriptor of a removed file), or a file that is a mount of its own,
  // cannot be replaced by a rename: it is written where it is.
  bool unknownMount = false;
  if (exists && (old.st_nlink == 0 || !leadsTo(target.value, old) ||
                 isMountRoot(static_cast<int>(existing.handle_), "", unknownMount))) {
    return writeInPlace(outputName, std::move(existing));
  }
  mode_t mode = 0666;
  struct stat source {};
  if (exists) {
    // The old mode itself where the umask lets it through, which saves the
    // change of mode afterwards.
    mode = (old.st_mode & 0777) | 0600;
  } else if (modeSource != nullptr && ::fstat(static_cast<int>(modeSource->handle_), &source) == 0) {
    mode = (source.st_mode & 0777) | 0600;
  }
  // Closed meanwhile, so that a run needs no more descriptors than one that
  // writes in place; opened again where it is written in place after all.
  ignoreFailure(existing.close());
  const AsideFile made = createAside(AT_FDCWD, directoryOf(target.value), mode);
  if (made.descriptor < 0) {
    // A directory that takes no new file, for a file that may be written.
    if (exists && (made.error == EACCES || made.error == EPERM || made.error == EROFS)) {
      return inPlaceAgain(outputName, old);
    }
    return {failureFromErrno(openErrorKind(made.error), made.error), OutputFile()};
  }
  File file(made.descriptor);
  // A new file on another device than the old one is not where the old one
  // is: the old file is a mount of its own, which a rename cannot replace.
  struct stat taken {};
  if (exists && (::fstat(made.descriptor, &taken) != 0 || taken.st_dev != old.st_dev ||
                 !takeOver(old, taken, made.descriptor).ok())) {
    ::unlink(made.name.c_str());
    ignoreFailure(file.close());
    return inPlaceAgain(outputName, old);
  }
  OutputFile output;
  output.file = std::move(file);
  output.writtenName = made.name;
  output.targetName = std::move(target.value);
  output.outputName = outputName;
  output.replaces = exists;
  return {Status::success(), std::move(output)};
}

Status placeOutput(OutputFile& output, const File* input) {
  Status closed = output.file.close();
  if (!closed.ok() || output.inPlace) return closed;
  struct stat read {};
  if (input != nullptr && ::fstat(static_cast<int>(nativeHandle(*input)), &read) == 0 &&
      (leadsTo(output.outputName, read) ||
       (output.targetName != output.outputName && leadsTo(output.targetName, read)))) {
    return Status::failure(ErrorKind::sameFile, "the name leads to the input");
  }
  // ext4 takes a rename over an existing file for a program saving its data
  // and starts writing the new file back to the disk within the rename
  // (auto_da_alloc), which made a run over an existing output of 256 MiB a
  // quarter slower. Exchanged, the two files never leave the name without a
  // whole one; the old file then goes under the temporary name. (A name
  // that was free when the run began is renamed to at once; a file put
  // there meanwhile is replaced, as the exchange would have removed it.)
  if (output.replaces &&
      exchangeNames(AT_FDCWD, output.writtenName.c_str(), AT_FDCWD, output.targetName.c_str()) == 0) {
    // Gone already (someone's clean-up of temporary files): the result is
    // in place all the same.
    if (::unlink(output.writtenName.c_str()) == 0 || errno == ENOENT) return Status::success();
    // What the name held is no file to remove (a directory put there during
    // the run): both go back where they were, unless that fails too, which
    // leaves the whole result in place.
    const int error = errno;
    if (exchangeNames(AT_FDCWD, output.writtenName.c_str(), AT_FDCWD, output.targetName.c_str()) != 0) {
      return Status::success();
    }
    return failureFromErrno(ErrorKind::writeFailed, error);
  }
  if (::rename(output.writtenName.c_str(), output.targetName.c_str()) != 0) {
    return failureFromErrno(ErrorKind::writeFailed, errno);
  }
  return Status::success();
}

}  // namespace platform
