/*
 * Checks longNameForm() with pairs of a name as given and the whole name that GetFullPathNameW
 * would make of it, both written out by hand, so no host call is needed. A table takes one pair
 * for each form of name, short and long, and a second test pins the exact length at which the
 * result changes.
 */
#include "platform/host/long_names.h"

#include <gtest/gtest.h>

namespace {

using platform::kLongestShortName;
using platform::longNameForm;

// A file name that alone takes a whole name past the limit.
const std::u16string kLong(300, u'n');

TEST(LongNames, OnlyNamesStillTooLongWhenWholeGetTheLongForm) {
  struct Case {
    const char* what;
    std::u16string name;
    std::u16string wholeName;  // as GetFullPathNameW gives it
    std::u16string expected;
  };
  // The whole name's length decides, not the given one's. In the row with CON the given name has
  // 307 characters, but its whole name `\\.\CON` has 7, so it goes as given. An unknown whole name
  // is empty and counts as short in the same way.
  const Case cases[] = {
      {"relative, short", u"IN.TXT", u"C:\\work\\IN.TXT", u"IN.TXT"},
      {"relative, with / and .., short", u"sub/../IN.TXT", u"C:\\work\\IN.TXT", u"sub/../IN.TXT"},
      {"relative, long", u"sub\\" + kLong, u"C:\\work\\sub\\" + kLong, u"\\\\?\\C:\\work\\sub\\" + kLong},
      {"relative with .., long", u"sub\\..\\" + kLong, u"C:\\work\\" + kLong, u"\\\\?\\C:\\work\\" + kLong},
      {"absolute with /, long", u"C:/a/" + kLong, u"C:\\a\\" + kLong, u"\\\\?\\C:\\a\\" + kLong},
      {"drive-relative, long", u"d:" + kLong, u"d:\\cwd\\" + kLong, u"\\\\?\\d:\\cwd\\" + kLong},
      {"rooted on the current drive, long", u"\\" + kLong, u"C:\\" + kLong, u"\\\\?\\C:\\" + kLong},
      {"trailing dot and blank, dropped by the host, long", kLong + u". ", u"C:\\w\\" + kLong,
       u"\\\\?\\C:\\w\\" + kLong},
      {"network, short", u"\\\\server\\share\\IN.TXT", u"\\\\server\\share\\IN.TXT", u"\\\\server\\share\\IN.TXT"},
      {"network, long", u"\\\\server\\share\\" + kLong, u"\\\\server\\share\\" + kLong,
       u"\\\\?\\UNC\\server\\share\\" + kLong},
      {"network with /, long", u"//server/share/" + kLong, u"\\\\server\\share\\" + kLong,
       u"\\\\?\\UNC\\server\\share\\" + kLong},
      {"already long", u"\\\\?\\C:\\" + kLong, u"\\\\?\\C:\\" + kLong, u"\\\\?\\C:\\" + kLong},
      {"already long, network", u"\\\\?\\UNC\\s\\h\\" + kLong, u"\\\\?\\UNC\\s\\h\\" + kLong,
       u"\\\\?\\UNC\\s\\h\\" + kLong},
      {"a device", u"NUL", u"\\\\.\\NUL", u"NUL"},
      {"a device in a long directory", u"C:\\" + kLong + u"\\CON", u"\\\\.\\CON", u"C:\\" + kLong + u"\\CON"},
      {"a device by its own name, long", u"\\\\.\\" + kLong, u"\\\\.\\" + kLong, u"\\\\.\\" + kLong},
      {"the whole name unknown", u"sub\\" + kLong, u"", u"sub\\" + kLong},
  };
  // An EXPECT lets the remaining rows run after a mismatch, and `what` tells which row failed.
  for (const Case& c : cases) EXPECT_EQ(longNameForm(c.name, c.wholeName), c.expected) << c.what;
}

TEST(LongNames, TheLimitIsTheHostsOwn) {
  const std::u16string directory = u"C:\\";
  // Three characters of directory and 256 of `x` make exactly 259. The given name is `x` both
  // times, so only the whole name's length can change the result.
  const std::u16string longest = directory + std::u16string(kLongestShortName - directory.size(), u'x');
  EXPECT_EQ(longNameForm(u"x", longest), u"x") << "259 characters still go as given";
  EXPECT_EQ(longNameForm(u"x", longest + u"x"), u"\\\\?\\" + longest + u"x") << "260 do not";
}

}  // namespace
