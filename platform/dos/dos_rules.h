// The DOS host's rules that need no DOS to check: how the command tail
// splits into words, where the environment keeps the program's path, which
// names DOS may be given, how a DOS error code becomes a failure kind, how
// console text gets its CR LF line ends, and what a Ctrl-C or Ctrl-Break
// does to an output being written. Pure functions and one small state
// machine, so the Linux build tests them too.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "platform/host/status.h"

namespace platform::dos {

// The words of a command tail (the PSP's bytes from 81h, at most its length
// byte's count, up to the CR that ends it), split at blanks and tabs as the
// DOS compilers' start-up code splits them; no quoting.
std::vector<std::string> splitCommandTail(std::string_view tail);

// The program's path from the environment block: after the variables, which
// end with an empty one (a double NUL), come a word count (1 from DOS 3 on)
// and the path, NUL-terminated. `byteAt(i)` is the block's byte at offset i,
// for i < `size`. Empty when the block holds no path (DOS 2) or it does not
// end within `size` bytes.
template <typename ByteAt>
std::string programPathFromEnvironment(ByteAt byteAt, std::size_t size) {
  std::size_t i = 0;
  // Variables: each ends with a NUL; an empty one ends the list.
  while (i < size && byteAt(i) != 0) {
    while (i < size && byteAt(i) != 0) ++i;
    ++i;
  }
  ++i;  // the NUL of the empty variable
  if (i + 2 > size || (byteAt(i) | (byteAt(i + 1) << 8)) == 0) return {};
  i += 2;
  std::string path;
  for (; i < size; ++i) {
    const unsigned char c = byteAt(i);
    if (c == 0) return path;
    path += static_cast<char>(c);
  }
  return {};
}

// Where the value of environment variable `name` starts in the block (just
// after its '='); `size` when the block has no such variable. Names compare
// byte for byte: DOS keeps them in upper case.
template <typename ByteAt>
std::size_t environmentValue(ByteAt byteAt, std::size_t size, std::string_view name) {
  std::size_t i = 0;
  while (i < size && byteAt(i) != 0) {
    const std::size_t start = i;
    while (i < size && byteAt(i) != 0) ++i;
    std::size_t k = 0;
    while (k < name.size() && start + k < i && byteAt(start + k) == static_cast<unsigned char>(name[k])) ++k;
    if (k == name.size() && start + k < i && byteAt(start + k) == '=') return start + k + 1;
    ++i;
  }
  return size;
}

// True when `name` holds a wildcard, '?' or '*'. DOS's calls take such a
// name as a pattern: its attribute call and its open act on the first file
// that matches, and TRUENAME keeps the pattern, so a wildcard could reach
// the input through a name that compares unequal to it.
bool hasWildcard(std::string_view name);

// True when the last part of `name` (what follows its last '\', '/' or ':')
// can be made into a FAT directory entry: a base name of at least one
// character, at most one '.', and none of the bytes that FAT forbids in a
// name (below 20h, and " * + , . / : ; < = > ? [ \ ] |; the '.' only as the
// separator). Bytes of 80h and above are allowed; a base name longer than 8
// or an extension longer than 3 is left to DOS, which cuts it. "." and ".."
// name directories, never a file, and are refused too.
bool isFatFileName(std::string_view name);

// Whether two entries of DOS's system file table (the table of open files
// that the handles of every program lead to) are one file opened twice:
// both in use, both files on a local drive (not a device, not a network
// redirector's), of one drive (the same drive parameter block), in one
// directory entry (its sector and its index there), under one name. The
// entries are `entrySize` bytes as `dosMajor` lays them out: DOS 3 keeps
// the entry's sector in a word at 1Dh, DOS 4 and later in a doubleword at
// 1Bh. False wherever that cannot be told (an entry not in use, such as
// every entry of DOSBox's table, which DOSBox does not fill; DOS 2).
bool sameOpenFile(const unsigned char* first, const unsigned char* second, unsigned dosMajor);

// The size of a system file table entry under DOS `dosMajor`.`dosMinor`: 35h
// for DOS 3.1 to 3.3, 3Bh from DOS 4 on; 0 where no entry is read (DOS 2,
// DOS 3.0).
std::size_t fileTableEntrySize(unsigned dosMajor, unsigned dosMinor);

// What a DOS error code (INT 21h, carry set, AX) means for opening a file:
// 2, 3 and 0Fh (no file, no path, no drive) are notFound; 5, 0Ch, 13h and
// 20h (access denied, bad access mode, write-protected disk, sharing
// violation) are accessDenied; every other code is openFailed.
ErrorKind openErrorKind(std::uint16_t code);

// The host's reason for a failure, as detail(): "DOS error N".
std::string errorDetail(std::uint16_t code);

// The most one DOS read or write moves: DOS takes up to FFFFh bytes, but a
// write of 0 bytes truncates, so blocks are cut well short of that.
constexpr std::size_t kMaxTransfer = 0xFE00;

// Puts as much of `text` as fits into the `room` bytes at `out`, as the
// console wants it: each "\n" becomes CR LF, never cut between the two.
// Returns the bytes put; `consumed` is how much of `text` they hold. Takes
// no memory, so that a run short of it can still say so.
// Requires: `room` >= 2.
std::size_t consoleChunk(std::string_view text, std::size_t& consumed, char* out, std::size_t room);

// A key as INT 16h reads it from the BIOS buffer: Ctrl-C (ASCII 3), or the
// zero word the BIOS stores for Ctrl-Break.
constexpr bool isBreakKey(std::uint16_t key) { return (key & 0xff) == 3 || key == 0; }

// Ctrl-C and Ctrl-Break and the output. While the output is being written
// (armed), a break is noted and the output's next write or its close fails,
// so that the run removes the incomplete output and reports it; at any
// other time DOS handles the break as it would without the program's
// handler (it ends the program; nothing was written, or the output is
// complete). The two flags are bytes that the INT 23h handler reads too.
class BreakGuard {
 public:
  BreakGuard(volatile unsigned char& armed, volatile unsigned char& seen) : armed_(armed), seen_(seen) {}

  // The output is open for writing: from now on a break is the run's to
  // handle. Forgets any earlier break.
  void arm() {
    seen_ = 0;
    armed_ = 1;
  }
  // The output is closed (or was never opened): breaks are DOS's again.
  void disarm() { armed_ = 0; }
  bool armed() const { return armed_ != 0; }

  // A break: true when the run handles it (armed; noted for the writes),
  // false when DOS is to handle it.
  bool noteBreak() {
    if (armed_ == 0) return false;
    seen_ = 1;
    return true;
  }
  // True when the output may take another block: no break since arm().
  bool mayWrite() const { return armed_ == 0 || seen_ == 0; }

 private:
  volatile unsigned char& armed_;
  volatile unsigned char& seen_;
};

}  // namespace platform::dos
