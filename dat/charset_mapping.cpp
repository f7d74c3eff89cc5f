/*
 * Builds the table by asking one converter about each byte value in turn, and searches such a
 * table for its first incomplete byte.
 */
#include "dat/charset_mapping.h"

namespace dat {
namespace {

bool isControl(std::size_t byte) { return byte < 0x20 || byte == 0x7F; }

}  // namespace

platform::Result<CharsetMapping> mapCharsets(const std::string& from, const std::string& to,
                                             const MappingOptions& options) {
  platform::Result<platform::CharsetConverter> converter =
      platform::openCharsetConverter(from, to, options.transliterate);
  // The mapping returned with a failure holds default entries, each marked converted with no
  // bytes, so a caller must read the status first.
  if (!converter.status.ok()) return {converter.status, CharsetMapping{}};
  CharsetMapping mapping;
  for (std::size_t b = 0; b < kByteValues; ++b) {
    ByteConversion& conversion = mapping[b];
    // Tested before the converter is asked, so a kept control never depends on the host: IBM037's
    // 0x05 stays 0x05 instead of becoming TAB (0x09).
    if (options.keepControls && isControl(b)) {
      conversion = {ByteConversion::Kind::converted, std::string(1, static_cast<char>(b))};
    } else {
      conversion.kind = converter.value.convert(static_cast<unsigned char>(b), conversion.bytes);
    }
  }
  return {platform::Status::success(), std::move(mapping)};
}

std::optional<unsigned char> firstIncompleteByte(const CharsetMapping& mapping) {
  for (std::size_t b = 0; b < kByteValues; ++b) {
    if (mapping[b].kind == ByteConversion::Kind::incomplete) return static_cast<unsigned char>(b);
  }
  return std::nullopt;
}

}  // namespace dat
