// The host's own tables of character sets, asked one byte at a time: what a
// byte value of one set becomes in another. On POSIX hosts they are iconv(3)'s
// (set names as `iconv --list` shows them); on Windows they are the code
// pages of MultiByteToWideChar and WideCharToMultiByte, reached through a
// table of names (windowsCodePage). This interface is the same on every host.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "platform/host/status.h"

namespace platform {

enum class ByteOutcome {
  converted,        // the byte's equivalent (possibly empty) was produced
  undefined,        // the byte is not a character of the source set
  unrepresentable,  // the character has no equivalent in the target set
  incomplete,       // the byte is not a whole character of the source set: it
                    // begins a multi-byte sequence or only changes a state
};

// One direction of conversion between two sets, opened once and asked for
// each byte value on its own, from the initial state. Move-only.
class CharsetConverter {
 public:
  CharsetConverter();
  ~CharsetConverter();
  CharsetConverter(CharsetConverter&& other) noexcept;
  CharsetConverter& operator=(CharsetConverter&& other) noexcept;
  CharsetConverter(const CharsetConverter&) = delete;
  CharsetConverter& operator=(const CharsetConverter&) = delete;

  // What `byte` of the source set becomes in the target set. `out` holds its
  // equivalent on converted, and is empty otherwise. An equivalent that
  // needs more than 1024 bytes is cut there (no entry can hold it anyway).
  ByteOutcome convert(unsigned char byte, std::string& out);

  struct Host;  // what the host keeps open

 private:
  friend Result<CharsetConverter> openCharsetConverter(const std::string& from, const std::string& to,
                                                       bool transliterate);
  std::unique_ptr<Host> host_;
};

// Opens the conversion from the set named `from` to the set named `to`.
// With `transliterate`, a character that the target set lacks becomes the
// host's approximation of it where the host has one (on POSIX hosts glibc's
// transliteration under the C.UTF-8 locale, whatever the user's locale;
// on Windows the code page's best fit); an approximation that is only the
// host's placeholder for a missing character ('?') counts as none.
// Fails with notFound when the host cannot convert between the two names
// (detail() names the pair and the host's reason), or, with `transliterate`
// on a POSIX host without the C.UTF-8 locale, when it cannot transliterate.
Result<CharsetConverter> openCharsetConverter(const std::string& from, const std::string& to, bool transliterate);

// Where a user finds the set names that this host knows, for the messages:
// one clause without a full stop.
std::string charsetNamesHint();

// The Windows code page that a set name stands for, on every host (so that
// the table can be tested anywhere): the names of the table in the manual,
// in any mix of upper and lower case, and CPnnn, IBMnnn or WINDOWS-nnn for
// the code page nnn. Nothing for any other name.
std::optional<std::uint32_t> windowsCodePage(const std::string& name);

}  // namespace platform
