#include "platform/host/long_names.h"

namespace platform {
namespace {

bool isSeparator(char16_t c) { return c == u'\\' || c == u'/'; }

bool isLetter(char16_t c) { return (c >= u'A' && c <= u'Z') || (c >= u'a' && c <= u'z'); }

// `\\.\`, `\\?\` and their spellings with `/`: device and long names.
bool isDeviceOrLongForm(std::u16string_view name) {
  return name.size() >= 4 && isSeparator(name[0]) && isSeparator(name[1]) &&
         (name[2] == u'.' || name[2] == u'?') && isSeparator(name[3]);
}

}  // namespace

std::u16string longNameForm(std::u16string_view name, std::u16string_view wholeName) {
  if (wholeName.size() <= kLongestShortName || isDeviceOrLongForm(name) || isDeviceOrLongForm(wholeName)) {
    return std::u16string(name);
  }
  // GetFullPathNameW gives `C:\...` for a drive, `\\server\share...` for a
  // network name, both with `\` only.
  if (wholeName.size() >= 3 && isLetter(wholeName[0]) && wholeName[1] == u':' && wholeName[2] == u'\\') {
    return u"\\\\?\\" + std::u16string(wholeName);
  }
  if (wholeName.size() >= 3 && wholeName[0] == u'\\' && wholeName[1] == u'\\' && wholeName[2] != u'\\') {
    return u"\\\\?\\UNC\\" + std::u16string(wholeName.substr(2));
  }
  return std::u16string(name);
}

}  // namespace platform
