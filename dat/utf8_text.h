// Whether bytes are UTF-8 text: a check fed the bytes of a file block by
// block, a sequence split between two blocks as well as whole, that counts
// the characters of more than one byte. For telling the files that are
// already UTF-8 from those of a one-byte character set.
#pragma once

#include <cstdint>
#include <span>

namespace dat {

class Utf8Check {
 public:
  // Takes the next bytes. Returns false once the bytes fed so far are not
  // the start of UTF-8 text (and from then on): an overlong form, a
  // surrogate, a value past U+10FFFF, a stray continuation byte, a lead byte
  // where a continuation was due, or a byte that UTF-8 never holds.
  bool feed(std::span<const unsigned char> bytes);

  // True when every byte fed is UTF-8 and no sequence is left open.
  bool valid() const { return valid_ && needed_ == 0; }
  // The characters of two to four bytes fed so far.
  std::uint64_t multiByte() const { return multiByte_; }

 private:
  bool valid_ = true;
  unsigned needed_ = 0;  // continuation bytes still due in the sequence
  // The range of the next continuation byte: narrower than 80..BF only for
  // the second byte after E0, ED, F0 and F4.
  unsigned char low_ = 0x80;
  unsigned char high_ = 0xBF;
  std::uint64_t multiByte_ = 0;
};

}  // namespace dat
