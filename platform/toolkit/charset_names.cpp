// The names by which a Windows host's code pages are reached. Windows numbers
// its code pages; users know the sets by the names that iconv and the
// Internet use, so the common ones are mapped here, and CPnnn, IBMnnn and
// WINDOWS-nnn reach any code page by its number.
#include <algorithm>
#include <array>
#include <cctype>
#include <string_view>

#include "platform/toolkit/charset.h"

namespace platform {
namespace {

struct NamedCodePage {
  std::string_view name;  // upper case
  std::uint32_t codePage;
};

// Kept in step with the table in the manual.
constexpr std::array<NamedCodePage, 38> kNamedCodePages{{
    {"ASCII", 20127},
    {"US-ASCII", 20127},
    {"ANSI_X3.4-1968", 20127},
    {"KOI8-R", 20866},
    {"KOI8-U", 21866},
    {"ISO-8859-1", 28591},
    {"LATIN1", 28591},
    {"ISO-8859-2", 28592},
    {"LATIN2", 28592},
    {"ISO-8859-3", 28593},
    {"ISO-8859-4", 28594},
    {"ISO-8859-5", 28595},
    {"ISO-8859-6", 28596},
    {"ISO-8859-7", 28597},
    {"ISO-8859-8", 28598},
    {"ISO-8859-9", 28599},
    {"ISO-8859-13", 28603},
    {"ISO-8859-15", 28605},
    {"LATIN-9", 28605},
    {"MACINTOSH", 10000},
    {"MAC", 10000},
    {"MAC-CYRILLIC", 10007},
    {"MACCYRILLIC", 10007},
    {"UTF-8", 65001},
    {"UTF8", 65001},
    {"UTF-7", 65000},
    {"UTF-16LE", 1200},
    {"UTF-16BE", 1201},
    {"SHIFT_JIS", 932},
    {"SJIS", 932},
    {"GBK", 936},
    {"BIG5", 950},
    {"EUC-KR", 51949},
    {"UHC", 949},
    {"EUC-JP", 20932},
    {"TIS-620", 874},
    {"EBCDIC-US", 37},
    {"MS-ANSI", 1252},
}};

// The number after `prefix` in `name`, when `name` is the prefix and digits
// only (at most five: code pages are below 65536).
std::optional<std::uint32_t> numberAfter(std::string_view name, std::string_view prefix) {
  if (name.size() <= prefix.size() || name.size() > prefix.size() + 5 || name.substr(0, prefix.size()) != prefix) {
    return std::nullopt;
  }
  std::uint32_t number = 0;
  for (const char c : name.substr(prefix.size())) {
    if (c < '0' || c > '9') return std::nullopt;
    number = number * 10 + static_cast<std::uint32_t>(c - '0');
  }
  if (number == 0 || number > 65535) return std::nullopt;
  return number;
}

}  // namespace

std::optional<std::uint32_t> windowsCodePage(const std::string& name) {
  std::string upper = name;
  std::transform(upper.begin(), upper.end(), upper.begin(),
                 [](char c) { return static_cast<char>(std::toupper(static_cast<unsigned char>(c))); });
  for (const NamedCodePage& named : kNamedCodePages) {
    if (named.name == upper) return named.codePage;
  }
  for (const std::string_view prefix : {"CP", "IBM", "WINDOWS-"}) {
    if (const std::optional<std::uint32_t> number = numberAfter(upper, prefix)) return number;
  }
  return std::nullopt;
}

}  // namespace platform
