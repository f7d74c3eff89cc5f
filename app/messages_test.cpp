/*
 * Compares the console texts, character by character, with copies written out in full. The copies
 * do not use the constants of messages.cpp, so a changed tab or line break there fails here. Only
 * the functions that return a text or a Message are called, and the code under test writes nothing
 * to the console.
 */
#include "app/messages.h"

#include <gtest/gtest.h>

namespace {

using app::Failure;
using app::RunStatus;
using app::Stream;

TEST(Messages, BannerUsageNoticeAndSuccessAreExact) {
  // The version number is part of the expected text, so a new kVersion needs a change here too.
  EXPECT_EQ(app::bannerText(),
            "\nQuillix (file coding utility). Version 3.8. Rebuilt by the quillix developers.\n");
  EXPECT_EQ(app::usageText(),
            "\t SYNTAX: quillix <file.in> [<file.out>] [/<n>]\n"
            "Quillix substitutes characters from <file.in> according to settings\n"
            "in file QUILLIX<n>.DAT. Modified file is written to <file.out>. See\n"
            "detailed instructions in QUILLIX.DOC.\n");
  EXPECT_EQ(app::settingsNoticeText("quillix4.dat"),
            "\n\tCannot open .DAT file <quillix4.dat> in working directory.\n"
            "\tTrying to find another one in a directory where QUILLIX.EXE\n"
            "\tis located...\n");
  EXPECT_EQ(app::successText(), "\n\tSuccess!\n");
}

TEST(Messages, EveryFailureHasItsTextStreamAndStatus) {
  struct Case {
    Failure failure;
    const char* name;
    Stream stream;
    const char* text;
    // A plain number and not a RunStatus: batch files branch on the value, and renumbering an
    // enumerator has to fail the test.
    int status;
  };
  // One row for each Failure. Nothing ties this table to the enum's size, so a new failure needs
  // its row added by hand. Where the text takes no name, the name is empty.
  const Case cases[] = {
      {Failure::badSwitch, "", Stream::standardOutput,
       "\n\tIncorrect switch. Must be /0, /1, ..., /9. Default is /0.\n", 254},
      {Failure::sameNames, "", Stream::standardError, "\n\tFatal error! Input and output filenames must differ!\n",
       253},
      {Failure::inputNotOpened, "IN.TXT", Stream::standardError, "\n\tCannot open input file: IN.TXT\n", 252},
      {Failure::inputNotRead, "IN.TXT", Stream::standardError, "\n\tCannot read input file: IN.TXT\n", 252},
      {Failure::settingsNotFound, "", Stream::standardError, "\n\tSorry. Cannot find specified .DAT file", 251},
      {Failure::settingsNotRead, "quillix0.dat", Stream::standardError,
       "\n\tCannot read .DAT file <quillix0.dat>\n", 251},
      {Failure::noDelimiter, "", Stream::standardError,
       "\n\tIncorrect .DAT file\n\tCannot find delimiter definition\n", 250},
      {Failure::badLine, "40000", Stream::standardError,
       "\n\tIncorrect .DAT file\n\tSee line 40000 or delimiter definition\n", 255},
      {Failure::outputNotOpened, "OUT.TXT", Stream::standardError, "\n\tCannot open output file: OUT.TXT\n", 249},
      {Failure::outputNotWritten, "OUT.TXT", Stream::standardError, "\n\tCannot write output file: OUT.TXT\n",
       249},
      {Failure::outOfMemory, "OUT.TXT", Stream::standardError, "\n\tNot enough memory to convert: OUT.TXT\n", 249},
  };
  for (const Case& c : cases) {
    const app::Message message = app::failureMessage(c.failure, c.name);
    EXPECT_EQ(message.text, c.text);
    // The text is printed as the label because it tells which row failed; the comparison above
    // already shows both strings.
    EXPECT_EQ(message.stream, c.stream) << c.text;
    EXPECT_EQ(static_cast<int>(message.status), c.status) << c.text;
  }
}

}  // namespace
