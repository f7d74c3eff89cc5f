// The code pages of a Windows host: MultiByteToWideChar takes a byte to
// UTF-16, WideCharToMultiByte takes that on to the target code page. UTF-16
// itself is no code page of theirs; as a target it is written here.
#include "platform/host/windows_host.h"
#include "platform/toolkit/charset.h"

namespace platform {
namespace {

constexpr UINT kUtf7 = 65000;
constexpr UINT kUtf8 = 65001;
constexpr UINT kUtf16Le = 1200;
constexpr UINT kUtf16Be = 1201;

bool isUtf16(UINT codePage) { return codePage == kUtf16Le || codePage == kUtf16Be; }

// Whether the code page is one that MultiByteToWideChar or, for UTF-16,
// this file can use.
bool isUsable(UINT codePage) { return isUtf16(codePage) || ::IsValidCodePage(codePage) != 0; }

}  // namespace

struct CharsetConverter::Host {
  UINT from = 0;
  UINT to = 0;
  bool transliterate = false;
  bool multiByteSource = false;
};

CharsetConverter::CharsetConverter() = default;
CharsetConverter::~CharsetConverter() = default;
CharsetConverter::CharsetConverter(CharsetConverter&& other) noexcept = default;
CharsetConverter& CharsetConverter::operator=(CharsetConverter&& other) noexcept = default;

ByteOutcome CharsetConverter::convert(unsigned char byte, std::string& out) {
  const Host& host = *host_;
  out.clear();
  if (isUtf16(host.from)) return ByteOutcome::incomplete;
  if (host.multiByteSource) {
    const bool begins = host.from == kUtf8   ? (byte >= 0xC2 && byte <= 0xF4)
                        : host.from == kUtf7 ? byte == '+'
                                             : ::IsDBCSLeadByteEx(host.from, byte) != 0;
    if (begins) return ByteOutcome::incomplete;
  }
  const char in = static_cast<char>(byte);
  wchar_t wide[8];
  // UTF-7 takes no flags.
  const DWORD toWideFlags = host.from == kUtf7 ? 0 : MB_ERR_INVALID_CHARS;
  const int units = ::MultiByteToWideChar(host.from, toWideFlags, &in, 1, wide, 8);
  if (units <= 0) {
    // Of a multi-byte code page other than UTF-8 (whose lone trail bytes are
    // no characters), a byte that is no character alone is part of a longer
    // one; so is every byte of a code page that refuses MB_ERR_INVALID_CHARS
    // (ISO-2022-JP and the like).
    const bool utf = host.from == kUtf8 || host.from == kUtf7;
    return host.multiByteSource && !utf ? ByteOutcome::incomplete : ByteOutcome::undefined;
  }

  if (isUtf16(host.to)) {
    for (int i = 0; i < units; ++i) {
      const auto unit = static_cast<unsigned>(wide[i]);
      const char low = static_cast<char>(unit & 0xFF);
      const char high = static_cast<char>(unit >> 8);
      if (host.to == kUtf16Le) {
        out += low;
        out += high;
      } else {
        out += high;
        out += low;
      }
    }
    return ByteOutcome::converted;
  }
  char buffer[1024];
  BOOL usedDefault = FALSE;
  // The UTF code pages take neither the flag nor the default character.
  const bool utf = host.to == kUtf8 || host.to == kUtf7;
  const DWORD flags = utf ? 0 : host.transliterate ? 0 : WC_NO_BEST_FIT_CHARS;
  const int length = ::WideCharToMultiByte(host.to, flags, wide, units, buffer, sizeof buffer, nullptr,
                                           utf ? nullptr : &usedDefault);
  if (length <= 0 || usedDefault) return ByteOutcome::unrepresentable;
  out.assign(buffer, static_cast<std::size_t>(length));
  return ByteOutcome::converted;
}

std::string charsetNamesHint() { return "the manual lists the names this host knows; CPnnn is the code page nnn"; }

Result<CharsetConverter> openCharsetConverter(const std::string& from, const std::string& to, bool transliterate) {
  const std::optional<std::uint32_t> fromPage = windowsCodePage(from);
  const std::optional<std::uint32_t> toPage = windowsCodePage(to);
  const auto unknown = [&](const std::string& name) {
    return Result<CharsetConverter>{
        Status::failure(ErrorKind::notFound, "cannot convert from " + from + " to " + to + ": " + name +
                                                 " is no code page of this host"),
        CharsetConverter{}};
  };
  if (!fromPage || !isUsable(*fromPage)) return unknown(from);
  if (!toPage || !isUsable(*toPage)) return unknown(to);
  CharsetConverter converter;
  converter.host_ = std::make_unique<CharsetConverter::Host>();
  CharsetConverter::Host& host = *converter.host_;
  host.from = *fromPage;
  host.to = *toPage;
  host.transliterate = transliterate;
  CPINFO info{};
  host.multiByteSource = !isUtf16(host.from) && ::GetCPInfo(host.from, &info) != 0 && info.MaxCharSize > 1;
  return {Status::success(), std::move(converter)};
}

}  // namespace platform
