/*
 * Checks windowsCodePage against a table of names and expected code pages; the look-up calls
 * nothing of Windows, so this can run on other hosts.
 */
#include <gtest/gtest.h>

#include "platform/toolkit/charset.h"

namespace {

TEST(WindowsCodePage, NamesAndNumbers) {
  struct Case {
    const char* name = "";
    std::optional<std::uint32_t> codePage;
  };
  // CP65536 passes the limit of five digits but exceeds 65535; CP123456 is refused by its length
  // before a digit is read.
  const Case cases[] = {
      {"CP866", 866},
      {"cp1252", 1252},
      {"IBM037", 37},
      {"WINDOWS-1251", 1251},
      {"KOI8-R", 20866},
      {"koi8-u", 21866},
      {"ISO-8859-1", 28591},
      {"Latin1", 28591},
      {"ISO-8859-15", 28605},
      {"UTF-8", 65001},
      {"UTF-16LE", 1200},
      {"CP65001", 65001},
      {"", std::nullopt},
      {"CP", std::nullopt},
      {"CP0", std::nullopt},
      {"CP65536", std::nullopt},
      {"CP123456", std::nullopt},
      {"CP12a", std::nullopt},
      {"KOI8", std::nullopt},
      {"ISO-8859-1 ", std::nullopt},
  };
  for (const Case& c : cases) EXPECT_EQ(platform::windowsCodePage(c.name), c.codePage) << "'" << c.name << "'";
}

}  // namespace
