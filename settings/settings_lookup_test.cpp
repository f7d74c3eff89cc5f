#include "settings/settings_lookup.h"

#include <gtest/gtest.h>

#include "tests/test_support.h"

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
    EXPECT_EQ(settings::directoryPrefix(path), directory) << path;
    EXPECT_EQ(settings::directoryPrefix(path) + settings::settingsFileName('0'), directory + "quillix0.dat");
  }
}

// The order which reports in: the working directory's two spellings, then
// the program's directory's, a name that the program's directory repeats
// told once.
TEST(SettingsLookup, ListsItsCandidatesInTheOrderItTriesThem) {
  const std::pair<std::string, std::vector<std::string>> cases[] = {
      {"/usr/bin/quillix", {"quillix4.dat", "QUILLIX4.DAT", "/usr/bin/quillix4.dat", "/usr/bin/QUILLIX4.DAT"}},
      {"C:\\TOOLS\\QUILLIX.EXE",
       {"quillix4.dat", "QUILLIX4.DAT", "C:\\TOOLS\\quillix4.dat", "C:\\TOOLS\\QUILLIX4.DAT"}},
      {"quillix", {"quillix4.dat", "QUILLIX4.DAT"}},
      {"", {"quillix4.dat", "QUILLIX4.DAT"}},
  };
  for (const auto& [programPath, names] : cases) {
    EXPECT_EQ(settings::lookupCandidates('4', programPath), names) << programPath;
  }
}

// What the run is told: the file beside the program, by the name opened, with
// the notice due; or nothing.
// The working directory (the tests' own) holds no quillix7.dat.
TEST(SettingsLookup, TellsWhichFileItOpenedAndWhetherTheNoticeIsDue) {
  const testing_support::TempDir dir;
  // The program itself need not exist; only the directory part of this path is used.
  const std::string programPath = (dir / "quillix").string();
  // This lookup must come before the file is written, so that all attempts fail and the path comes
  // back empty.
  settings::SettingsLookup missing = settings::locateSettingsFile('7', programPath);
  EXPECT_EQ(missing.status.kind(), platform::ErrorKind::notFound);
  EXPECT_TRUE(missing.noticeDue);
  EXPECT_EQ(missing.bareName, "quillix7.dat");
  EXPECT_EQ(missing.path, "");

  // The lookup opens the file without parsing it, so the content does not matter here.
  testing_support::writeFile(dir / "quillix7.dat", "=|");
  settings::SettingsLookup found = settings::locateSettingsFile('7', programPath);
  ASSERT_TRUE(found.status.ok());
  // The notice is due on success too, because the working directory was tried first and had no
  // such file.
  EXPECT_TRUE(found.noticeDue);
  EXPECT_EQ(found.bareName, "quillix7.dat");
  EXPECT_EQ(found.path, (dir / "quillix7.dat").string());
  EXPECT_TRUE(found.file.isOpen());
}

}  // namespace
