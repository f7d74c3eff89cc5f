/*
 * Puts each word through all three switch forms, with the three expected answers side by side, so
 * that one row shows where the forms differ.
 */
#include "settings/settings_switch.h"

#include <gtest/gtest.h>

namespace {

using settings::SwitchForm;

TEST(SettingsSwitch, EachFormReadsItsOwnWords) {
  struct Case {
    std::string word;
    std::optional<char> leading;
    std::optional<char> whole;
    std::optional<char> wholeOrBare;
  };
  // Means "no switch" in the rows below: "/12" gives '1' only as leading, and "5" gives '5' only
  // as wholeOrBare.
  const std::optional<char> none;
  const Case cases[] = {
      {"/0", '0', '0', '0'},    {"/9", '9', '9', '9'},    {"/12", '1', none, none},  {"/3x", '3', none, none},
      {"5", none, none, '5'},   {"55", none, none, none}, {"/", none, none, none},   {"", none, none, none},
      {"/x", none, none, none}, {"//", none, none, none}, {"/-1", none, none, none}, {"\\5", none, none, none},
      {"-5", none, none, none}, {"x", none, none, none},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(settings::switchDigit(c.word, SwitchForm::leading), c.leading) << c.word;
    EXPECT_EQ(settings::switchDigit(c.word, SwitchForm::whole), c.whole) << c.word;
    EXPECT_EQ(settings::switchDigit(c.word, SwitchForm::wholeOrBare), c.wholeOrBare) << c.word;
  }
}

}  // namespace
