// The host's iconv(3), as glibc and other POSIX C libraries provide it.
#include "dat/iconv_mapping.h"

#include <errno.h>
#include <iconv.h>
#include <string.h>

#include <cstdint>

namespace dat {
namespace {

// iconv_open reports its failure as (iconv_t) -1.
const iconv_t kNoConverter =
    reinterpret_cast<iconv_t>(static_cast<std::intptr_t>(-1));  // NOLINT(performance-no-int-to-ptr)
constexpr std::size_t kFailed = static_cast<std::size_t>(-1);

// One iconv conversion descriptor, closed when it goes.
class Converter {
 public:
  Converter(const std::string& from, const std::string& to)
      : handle_(::iconv_open(to.c_str(), from.c_str())), error_(handle_ == kNoConverter ? errno : 0) {}
  ~Converter() {
    if (handle_ != kNoConverter) ::iconv_close(handle_);
  }
  Converter(const Converter&) = delete;
  Converter& operator=(const Converter&) = delete;
  Converter(Converter&&) = delete;
  Converter& operator=(Converter&&) = delete;

  bool isOpen() const { return handle_ != kNoConverter; }
  int openError() const { return error_; }

  // Converts the single byte `byte` from the initial state, with the bytes
  // that return to the initial state appended. Returns 0 on success, else
  // the errno of the failure (EILSEQ, EINVAL).
  int convert(unsigned char byte, std::string& out) {
    out.clear();
    ::iconv(handle_, nullptr, nullptr, nullptr, nullptr);
    char in = static_cast<char>(byte);
    char* inPointer = &in;
    std::size_t inLeft = 1;
    char buffer[1024];
    char* outPointer = buffer;
    std::size_t outLeft = sizeof buffer;
    int error = 0;
    if (::iconv(handle_, &inPointer, &inLeft, &outPointer, &outLeft) == kFailed) error = errno;
    // E2BIG: the equivalent is far longer than any replacement; keep what fits.
    if (error == 0 || error == E2BIG) {
      ::iconv(handle_, nullptr, nullptr, &outPointer, &outLeft);
      error = 0;
    }
    out.assign(buffer, static_cast<std::size_t>(outPointer - buffer));
    return error;
  }

 private:
  iconv_t handle_;
  int error_;
};

}  // namespace

platform::Result<CharsetMapping> mapCharsets(const std::string& from, const std::string& to) {
  Converter converter(from, to);
  if (!converter.isOpen()) {
    return {platform::Status::failure(platform::ErrorKind::notFound, "cannot convert from " + from + " to " + to +
                                                                         ": " + ::strerror(converter.openError())),
            CharsetMapping{}};
  }
  // A second opinion, to tell a byte the source set lacks from a character the
  // target set lacks; without it every failure counts as the latter.
  Converter toUnicode(from, "UTF-8");

  CharsetMapping mapping;
  std::string scratch;
  for (std::size_t b = 0; b < kByteValues; ++b) {
    const auto byte = static_cast<unsigned char>(b);
    ByteConversion& conversion = mapping[b];
    const int error = converter.convert(byte, conversion.bytes);
    if (error == 0) {
      conversion.kind = ByteConversion::Kind::converted;
    } else if (error == EINVAL) {
      conversion.kind = ByteConversion::Kind::incomplete;
    } else if (!toUnicode.isOpen()) {
      conversion.kind = ByteConversion::Kind::unrepresentable;
    } else {
      const int sourceError = toUnicode.convert(byte, scratch);
      conversion.kind = sourceError == 0        ? ByteConversion::Kind::unrepresentable
                        : sourceError == EINVAL ? ByteConversion::Kind::incomplete
                                                : ByteConversion::Kind::undefined;
    }
    if (conversion.kind != ByteConversion::Kind::converted) conversion.bytes.clear();
  }
  return {platform::Status::success(), std::move(mapping)};
}

}  // namespace dat
