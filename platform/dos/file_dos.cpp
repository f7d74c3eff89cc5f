// Files on DOS: handles through INT 21h; a DOS error code becomes a Status
// here and nowhere else. The output that the interrupt guard holds
// (interrupts_dos.cpp) is also watched for Ctrl-C and Ctrl-Break: a break
// while it is open makes its next write, or its close, fail, so that the run
// removes it as it removes any incomplete output.
#include "platform/dos/dos_calls.h"
#include "platform/dos/dos_rules.h"
#include "platform/dos/guarded_output.h"
#include "platform/host/file.h"
#include "platform/host/native_handle.h"

namespace platform {
namespace {

using dos::Registers;

constexpr std::uint16_t kDirectory = 0x10;
constexpr std::uint16_t kVolumeLabel = 0x08;
constexpr std::uint16_t kReadOnly = 0x01;

Status interrupted() { return Status::failure(ErrorKind::writeFailed, "interrupted by Ctrl-C or Ctrl-Break"); }

// The attribute of `path`, or the DOS error code when it has none.
struct Attribute {
  bool found = false;
  std::uint16_t value = 0;
  std::uint16_t error = 0;
};

Attribute attributeOf(const std::string& path) {
  Registers r;
  r.ax = 0x4300;
  r.dx = dos::offsetOf(path.c_str());
  dos::int21(r);
  if (r.carry) return {false, 0, dos::low16(r.ax)};
  return {true, dos::low16(r.cx), 0};
}

// Why no output may be opened over what `attribute` describes: a directory,
// or a read-only file (DOS refuses to write one, but DOSBox's create call
// truncates it, so the attribute is checked first).
Status outputRefusal(const Attribute& attribute) {
  if (!attribute.found) return Status::success();
  if ((attribute.value & kDirectory) != 0) return Status::failure(ErrorKind::isDirectory, "is a directory");
  if ((attribute.value & kReadOnly) != 0) return Status::failure(ErrorKind::accessDenied, "read-only");
  return Status::success();
}

// IOCTL 4400h: bit 7 of the device information is set for a device (NUL,
// CON, a printer), clear for a file on a disk.
bool isDevice(std::intptr_t handle) {
  Registers r;
  r.ax = 0x4400;
  r.bx = static_cast<std::uint32_t>(handle);
  dos::int21(r);
  return !r.carry && (r.dx & 0x80) != 0;
}

// A name that DOS would take as a pattern (an input or an output), or make
// an odd FAT entry of (an output: an entry of blanks for ".TXT"), is refused
// before DOS sees it.
Status nameRefusal() { return Status::failure(ErrorKind::openFailed, "not the name of one DOS file"); }

bool isOutputName(const std::string& path) { return !dos::hasWildcard(path) && dos::isFatFileName(path); }

Status openFailure(std::uint16_t code) {
  return Status::failure(dos::openErrorKind(code), dos::errorDetail(code));
}

void closeHandle(std::intptr_t handle) {
  Registers r;
  r.ax = 0x3e00;
  r.bx = static_cast<std::uint32_t>(handle);
  dos::int21(r);
}

// The full name DOS resolves `path` to (TRUENAME): drive, every directory,
// the name cut to 8.3, in upper case. Empty when DOS cannot resolve it.
std::string trueName(const std::string& path) {
  char buffer[128] = {};
  Registers r;
  r.ax = 0x6000;
  r.si = dos::offsetOf(path.c_str());
  r.di = dos::offsetOf(buffer);
  dos::int21(r);
  if (r.carry) return {};
  buffer[sizeof buffer - 1] = '\0';
  return buffer;
}

std::uint16_t peekFarWord(std::uint16_t segment, std::uint16_t offset) {
  return static_cast<std::uint16_t>(dos::peekFar(segment, offset) |
                                    (dos::peekFar(segment, static_cast<std::uint16_t>(offset + 1)) << 8));
}

// A far address as two words, offset then segment.
struct FarAddress {
  std::uint16_t offset = 0;
  std::uint16_t segment = 0;
};

FarAddress peekFarAddress(std::uint16_t segment, std::uint16_t offset) {
  return {peekFarWord(segment, offset), peekFarWord(segment, static_cast<std::uint16_t>(offset + 2))};
}

// DOS's list of lists (INT 21h 52h, ES:BX).
FarAddress listOfLists() {
  std::uint32_t offset = 0;
  std::uint32_t segment = 0;
  asm volatile(
      "push %%es\n\t"
      "int $0x21\n\t"
      "mov %%es, %%cx\n\t"
      "pop %%es"
      : "=b"(offset), "=c"(segment)
      : "a"(0x5200u)
      : "memory");
  return {dos::low16(offset), dos::low16(segment)};
}

constexpr std::size_t kLargestEntry = 0x3b;

// Copies the system file table entry that `handle` leads to into `entry`
// and gives its size; 0 when it cannot be found. The handle's byte in the
// program's job file table (its size at PSP:32h, its far address at 34h) is
// the entry's number in the chain of tables that the list of lists starts
// at 04h.
std::size_t fileTableEntry(std::intptr_t handle, unsigned char (&entry)[kLargestEntry]) {
  Registers version;
  version.ax = 0x3000;
  dos::int21(version);
  const std::size_t size = dos::fileTableEntrySize(version.ax & 0xff, (version.ax >> 8) & 0xff);
  if (size == 0 || handle < 0 || handle >= peekFarWord(dosPspSegment, 0x32)) return 0;
  const FarAddress jobTable = peekFarAddress(dosPspSegment, 0x34);
  std::size_t index = dos::peekFar(jobTable.segment, static_cast<std::uint16_t>(jobTable.offset + handle));
  if (index == 0xff) return 0;
  const FarAddress lists = listOfLists();
  FarAddress table = peekFarAddress(lists.segment, static_cast<std::uint16_t>(lists.offset + 4));
  // A chain that does not end within a few tables is not one.
  for (int tables = 0; tables < 16 && table.offset != 0xffff; ++tables) {
    const std::size_t count = peekFarWord(table.segment, static_cast<std::uint16_t>(table.offset + 4));
    if (index < count) {
      const std::size_t at = table.offset + 6 + index * size;
      if (at + size > 0x10000) return 0;
      for (std::size_t i = 0; i < size; ++i)
        entry[i] = dos::peekFar(table.segment, static_cast<std::uint16_t>(at + i));
      return size;
    }
    index -= count;
    table = peekFarAddress(table.segment, table.offset);
  }
  return 0;
}

}  // namespace

File::~File() {
  if (!isOpen()) return;
  dos::forgetGuardedHandle(handle_);
  closeHandle(handle_);
}

File::File(File&& other) noexcept : handle_(other.handle_) { other.handle_ = kNoHandle; }

File& File::operator=(File&& other) noexcept {
  if (this != &other) {
    if (isOpen()) {
      dos::forgetGuardedHandle(handle_);
      closeHandle(handle_);
    }
    handle_ = other.handle_;
    other.handle_ = kNoHandle;
  }
  return *this;
}

Result<std::size_t> File::read(unsigned char* buffer, std::size_t capacity) {
  Registers r;
  r.ax = 0x3f00;
  r.bx = static_cast<std::uint32_t>(handle_);
  r.cx = static_cast<std::uint32_t>(capacity < dos::kMaxTransfer ? capacity : dos::kMaxTransfer);
  r.dx = dos::offsetOf(buffer);
  dos::int21(r);
  if (r.carry) return {Status::failure(ErrorKind::readFailed, dos::errorDetail(dos::low16(r.ax))), 0};
  return {Status::success(), dos::low16(r.ax)};
}

Status File::write(const unsigned char* data, std::size_t size) {
  if (dos::isGuardedHandle(handle_) && !dos::guardedOutputMayWrite()) return interrupted();
  while (size > 0) {
    // Never a write of 0 bytes: that would truncate the file.
    const std::size_t chunk = size < dos::kMaxTransfer ? size : dos::kMaxTransfer;
    Registers r;
    r.ax = 0x4000;
    r.bx = static_cast<std::uint32_t>(handle_);
    r.cx = static_cast<std::uint32_t>(chunk);
    r.dx = dos::offsetOf(data);
    dos::int21(r);
    if (r.carry) return Status::failure(ErrorKind::writeFailed, dos::errorDetail(dos::low16(r.ax)));
    // A full disk takes fewer bytes than asked, and reports no error.
    if (dos::low16(r.ax) != chunk) return Status::failure(ErrorKind::writeFailed, "the disk is full");
    data += chunk;
    size -= chunk;
  }
  return Status::success();
}

// DOS has no copy of its own: the bytes go through the program's buffer.

Status File::truncate() {
  if (!isOpen()) return Status::failure(ErrorKind::writeFailed, "not open");
  if (isDevice(handle_)) return Status::success();
  Registers seek;
  seek.ax = 0x4200;
  seek.bx = static_cast<std::uint32_t>(handle_);
  dos::int21(seek);
  if (seek.carry) return Status::failure(ErrorKind::writeFailed, dos::errorDetail(dos::low16(seek.ax)));
  Registers cut;
  cut.ax = 0x4000;
  cut.bx = static_cast<std::uint32_t>(handle_);
  cut.cx = 0;  // a write of no bytes cuts the file at the position
  dos::int21(cut);
  if (cut.carry) return Status::failure(ErrorKind::writeFailed, dos::errorDetail(dos::low16(cut.ax)));
  return Status::success();
}

Status File::close() {
  if (!isOpen()) return Status::success();
  bool broken = false;
  if (dos::isGuardedHandle(handle_)) {
    broken = !dos::guardedOutputMayWrite();
    dos::forgetGuardedHandle(handle_);
  }
  Registers r;
  r.ax = 0x3e00;
  r.bx = static_cast<std::uint32_t>(handle_);
  handle_ = kNoHandle;
  dos::int21(r);
  if (r.carry) return Status::failure(ErrorKind::writeFailed, dos::errorDetail(dos::low16(r.ax)));
  // A break before the output was closed: it is not a result.
  if (broken) return interrupted();
  return Status::success();
}

Result<File> openForReading(const std::string& path) {
  if (dos::hasWildcard(path)) return {nameRefusal(), File()};
  const Attribute attribute = attributeOf(path);
  if (attribute.found && (attribute.value & kDirectory) != 0) {
    return {Status::failure(ErrorKind::isDirectory, "is a directory"), File()};
  }
  Registers r;
  r.ax = 0x3d00;  // read only
  r.dx = dos::offsetOf(path.c_str());
  dos::int21(r);
  if (r.carry) return {openFailure(dos::low16(r.ax)), File()};
  return {Status::success(), File(dos::low16(r.ax))};
}

Result<File> openExistingOutput(const std::string& path, bool& created) {
  created = false;
  if (!isOutputName(path)) return {nameRefusal(), File()};
  const Attribute attribute = attributeOf(path);
  const Status refused = outputRefusal(attribute);
  if (!refused.ok()) return {refused, File()};
  Registers r;
  r.dx = dos::offsetOf(path.c_str());
  if (attribute.found) {
    r.ax = 0x3d01;  // write only, the bytes kept
  } else {
    r.ax = 0x3c00;
    r.cx = 0;  // a plain file
  }
  dos::int21(r);
  if (r.carry) return {openFailure(dos::low16(r.ax)), File()};
  created = !attribute.found;
  return {Status::success(), File(dos::low16(r.ax))};
}

// A pattern names no one file: the open that comes later refuses it.
bool sameFile(const std::string& first, const std::string& second) {
  if (dos::hasWildcard(first) || dos::hasWildcard(second)) return false;
  if (!attributeOf(first).found || !attributeOf(second).found) return false;
  const std::string a = trueName(first);
  return !a.empty() && a == trueName(second);
}

// The names were compared (TRUENAME) before the output was opened, but two
// drive letters can still reach one file. Where DOS's system file table
// says where each open file's directory entry is (a local drive of a DOS
// that fills the table), one file under two names is found there; where it
// does not (DOSBox, a network drive), this cannot tell.
bool sameFile(const File& first, const File& second) {
  unsigned char a[kLargestEntry] = {};
  unsigned char b[kLargestEntry] = {};
  if (fileTableEntry(nativeHandle(first), a) == 0 || fileTableEntry(nativeHandle(second), b) == 0) return false;
  Registers version;
  version.ax = 0x3000;
  dos::int21(version);
  return dos::sameOpenFile(a, b, version.ax & 0xff);
}

// DOS cannot say which file a handle writes (COMMAND.COM's "> OUT" opens
// OUT afresh, and DOS keeps no identity of an open file that a program can
// ask for), so it cannot tell.
bool isStandardStreamFile(const File&) { return false; }

// DOS has no links: the name is the file. It is cut first, for a disk that
// refuses the removal.
void removeWritten(File& output, const std::string& path) {
  const bool device = output.isOpen() && isDevice(nativeHandle(output));
  ignoreFailure(output.truncate());
  ignoreFailure(output.close());
  if (!device) removeIfRegularFile(path);
}

void removeIfRegularFile(const std::string& path) {
  if (dos::hasWildcard(path)) return;
  const Attribute attribute = attributeOf(path);
  if (!attribute.found || (attribute.value & (kDirectory | kVolumeLabel)) != 0) return;
  Registers r;
  r.ax = 0x4100;
  r.dx = dos::offsetOf(path.c_str());
  dos::int21(r);
}

}  // namespace platform
