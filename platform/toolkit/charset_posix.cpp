// The host's iconv(3), as glibc and other POSIX C libraries provide it.
// glibc transliterates by the LC_CTYPE of the calling thread's locale; the
// program never sets one, so a converter that transliterates takes C.UTF-8
// for its own calls only (uselocale), and the result is the same whatever
// locale the user has.
#include <errno.h>
#include <iconv.h>
#include <locale.h>
#include <string.h>

#include "platform/toolkit/charset.h"

namespace platform {
namespace {

// iconv_open reports its failure as (iconv_t) -1.
const iconv_t kNoConverter =
    reinterpret_cast<iconv_t>(static_cast<std::intptr_t>(-1));  // NOLINT(performance-no-int-to-ptr)
constexpr std::size_t kFailed = static_cast<std::size_t>(-1);
constexpr locale_t kNoLocale = static_cast<locale_t>(nullptr);

// Converts `in` from the initial state, with the bytes that return to the
// initial state appended. Returns 0 on success, else the errno of the
// failure (EILSEQ, EINVAL).
int convertFromInitialState(iconv_t handle, std::string_view in, std::string& out) {
  out.clear();
  ::iconv(handle, nullptr, nullptr, nullptr, nullptr);
  std::string input(in);
  char* inPointer = input.data();
  std::size_t inLeft = input.size();
  char buffer[1024];
  char* outPointer = buffer;
  std::size_t outLeft = sizeof buffer;
  int error = 0;
  if (::iconv(handle, &inPointer, &inLeft, &outPointer, &outLeft) == kFailed) error = errno;
  // E2BIG: the equivalent is far longer than any replacement; keep what fits.
  if (error == 0 || error == E2BIG) {
    ::iconv(handle, nullptr, nullptr, &outPointer, &outLeft);
    error = 0;
  }
  out.assign(buffer, static_cast<std::size_t>(outPointer - buffer));
  return error;
}

}  // namespace

struct CharsetConverter::Host {
  iconv_t converter = kNoConverter;
  // A second opinion, to tell a byte the source set lacks from a character
  // the target set lacks, and a byte that is no character of its own.
  iconv_t toUnicode = kNoConverter;
  locale_t locale = kNoLocale;  // C.UTF-8, for a converter that transliterates
  std::string placeholder;      // '?' in the target set, when transliterating

  Host() = default;
  Host(const Host&) = delete;
  Host& operator=(const Host&) = delete;
  Host(Host&&) = delete;
  Host& operator=(Host&&) = delete;
  ~Host() {
    if (converter != kNoConverter) ::iconv_close(converter);
    if (toUnicode != kNoConverter) ::iconv_close(toUnicode);
    if (locale != kNoLocale) ::freelocale(locale);
  }
};

CharsetConverter::CharsetConverter() = default;
CharsetConverter::~CharsetConverter() = default;
CharsetConverter::CharsetConverter(CharsetConverter&& other) noexcept = default;
CharsetConverter& CharsetConverter::operator=(CharsetConverter&& other) noexcept = default;

ByteOutcome CharsetConverter::convert(unsigned char byte, std::string& out) {
  Host& host = *host_;
  const std::string_view in(reinterpret_cast<const char*>(&byte), 1);
  const locale_t previous = host.locale != kNoLocale ? ::uselocale(host.locale) : kNoLocale;
  const int error = convertFromInitialState(host.converter, in, out);
  if (previous != kNoLocale) ::uselocale(previous);

  std::string unicode;
  const int sourceError =
      host.toUnicode != kNoConverter ? convertFromInitialState(host.toUnicode, in, unicode) : 0;
  ByteOutcome outcome = ByteOutcome::converted;
  // A shift byte of a stateful set converts to nothing: it stands for no
  // character.
  const bool shiftByte = host.toUnicode != kNoConverter && sourceError == 0 && unicode.empty();
  if (error == EINVAL || sourceError == EINVAL || shiftByte) {
    outcome = ByteOutcome::incomplete;
  } else if (error != 0) {
    outcome = sourceError == 0 ? ByteOutcome::unrepresentable : ByteOutcome::undefined;
  } else if (host.locale != kNoLocale && out == host.placeholder && unicode != "?") {
    outcome = ByteOutcome::unrepresentable;
  }
  if (outcome != ByteOutcome::converted) out.clear();
  return outcome;
}

std::string charsetNamesHint() { return "iconv --list shows the names this host knows"; }

Result<CharsetConverter> openCharsetConverter(const std::string& from, const std::string& to, bool transliterate) {
  CharsetConverter converter;
  converter.host_ = std::make_unique<CharsetConverter::Host>();
  CharsetConverter::Host& host = *converter.host_;
  const std::string target = transliterate ? to + "//TRANSLIT" : to;
  host.converter = ::iconv_open(target.c_str(), from.c_str());
  if (host.converter == kNoConverter) {
    const int error = errno;
    // //TRANSLIT is GNU's (glibc's and libiconv's): an iconv without it
    // refuses the name where it would take the pair itself.
    if (transliterate) {
      const iconv_t plain = ::iconv_open(to.c_str(), from.c_str());
      if (plain != kNoConverter) {
        ::iconv_close(plain);
        return {Status::failure(ErrorKind::notFound, "cannot transliterate from " + from + " to " + to +
                                                         ": this host's iconv has no //TRANSLIT"),
                CharsetConverter{}};
      }
    }
    return {Status::failure(ErrorKind::notFound,
                            "cannot convert from " + from + " to " + to + ": " + ::strerror(error)),
            CharsetConverter{}};
  }
  host.toUnicode = ::iconv_open("UTF-8", from.c_str());
  if (transliterate) {
    host.locale = ::newlocale(LC_CTYPE_MASK, "C.UTF-8", kNoLocale);
    if (host.locale == kNoLocale) {
      return {Status::failure(ErrorKind::notFound, "cannot transliterate from " + from + " to " + to +
                                                       ": the C.UTF-8 locale is not installed"),
              CharsetConverter{}};
    }
    iconv_t toTarget = ::iconv_open(to.c_str(), "UTF-8");
    if (toTarget != kNoConverter) {
      convertFromInitialState(toTarget, "?", host.placeholder);
      ::iconv_close(toTarget);
    }
  }
  return {Status::success(), std::move(converter)};
}

}  // namespace platform
