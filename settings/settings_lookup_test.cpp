#include "settings/settings_lookup.h"

#include <gtest/gtest.h>

namespace {

TEST(SettingsLookup, BuildsTheNameFromTheDigit) {
  for (char digit = '0'; digit <= '9'; ++digit) {
    EXPECT_EQ(settings::settingsFileName(digit), std::string("quillix") + digit + ".dat");
  }
}

TEST(SettingsLookup, DirectoryPartEndsAtTheLastSeparator) {
  const std::pair<std::string, std::string> cases[] = {
      {"C:\\TOOLS\\QUILLIX.EXE", "C:\\TOOLS\\"},
      {"A:QUILLIX.EXE", ""},
      {"\\QUILLIX.EXE", "\\"},
      {"", ""},
      {"/usr/local/bin/quillix", "/usr/local/bin/"},
      {"/quillix", "/"},
      {"C:\\mixed/dir\\quillix.exe", "C:\\mixed/dir\\"},
      {"/odd\\name/quillix", "/odd\\name/"},
  };
  for (const auto& [path, directory] : cases) {
    EXPECT_EQ(settings::directoryPart(path), directory) << path;
    EXPECT_EQ(settings::directoryPart(path) + settings::settingsFileName('0'), directory + "quillix0.dat");
  }
}

}  // namespace
