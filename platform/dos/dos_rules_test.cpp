#include "platform/dos/dos_rules.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using platform::ErrorKind;
using namespace platform::dos;

TEST(DosCommandTail, SplitsAtBlanksAndTabsUpToTheCarriageReturn) {
  using Words = std::vector<std::string>;
  EXPECT_EQ(splitCommandTail(""), Words{});
  EXPECT_EQ(splitCommandTail("\r"), Words{});
  EXPECT_EQ(splitCommandTail("   \t "), Words{});
  EXPECT_EQ(splitCommandTail(" IN.TXT OUT.TXT /1\r"), (Words{"IN.TXT", "OUT.TXT", "/1"}));
  EXPECT_EQ(splitCommandTail("\tA\t\tB  C"), (Words{"A", "B", "C"}));
  // No quoting, and nothing after the CR counts.
  EXPECT_EQ(splitCommandTail(" \"A B\"\rjunk after"), (Words{"\"A", "B\""}));
}

// An environment block as DOS builds it, read through the same callback the
// host reads the other segment with.
std::string pathFrom(const std::string& block) {
  return programPathFromEnvironment([&block](std::size_t i) { return static_cast<unsigned char>(block[i]); },
                                    block.size());
}

TEST(DosEnvironment, TheProgramPathFollowsTheVariablesAndTheWordCount) {
  using namespace std::string_literals;
  EXPECT_EQ(pathFrom("PATH=Z:\\\0COMSPEC=Z:\\COMMAND.COM\0\0\x01\0C:\\BIN\\QUILLIX.EXE\0"s),
            "C:\\BIN\\QUILLIX.EXE");
  // No variables at all: the empty list is one NUL.
  EXPECT_EQ(pathFrom("\0\x01\0A:QUILLIX.EXE\0"s), "A:QUILLIX.EXE");
  // DOS 2: no count, no path.
  EXPECT_EQ(pathFrom("PATH=C:\\\0\0\0\0"s), "");
  // A block cut short, before the count or inside the path.
  EXPECT_EQ(pathFrom("PATH=C:\\\0\0"s), "");
  EXPECT_EQ(pathFrom("PATH=C:\\\0\0\x01\0C:\\QUIL"s), "");
  EXPECT_EQ(pathFrom("PATH=C:\\"s), "");
}

TEST(DosEnvironment, FindsAVariableByItsWholeName) {
  using namespace std::string_literals;
  const std::string block = "PATHX=1\0PATH=C:\\DOS\0QUILLIX_SCALAR=\0\0\x01\0C:\\Q.EXE\0"s;
  const auto at = [&block](std::size_t i) { return static_cast<unsigned char>(block[i]); };
  EXPECT_EQ(environmentValue(at, block.size(), "PATH"), block.find("C:\\DOS"));
  EXPECT_EQ(environmentValue(at, block.size(), "QUILLIX_SCALAR"), block.find("\0\0"s));
  EXPECT_EQ(environmentValue(at, block.size(), "PAT"), block.size());
  EXPECT_EQ(environmentValue(at, block.size(), "COMSPEC"), block.size());
}

TEST(DosNames, AWildcardAnywhereIsAPattern) {
  for (const char* name : {"I?.TXT", "IN.*", "*.*", "A:\\DIR?\\IN.TXT", "*"})
    EXPECT_TRUE(hasWildcard(name)) << name;
  for (const char* name : {"IN.TXT", "A:\\IN.TXT", "", "\x8e.TXT"}) EXPECT_FALSE(hasWildcard(name)) << name;
}

TEST(DosNames, AnOutputsLastPartMustBeAFatName) {
  struct Case {
    const char* name;
    bool valid;
  };
  const Case cases[] = {
      {"OUT.TXT", true},
      {"out.txt", true},  // DOS makes it upper case
      {"OUT", true},
      {"OUT.", true},  // the same entry as OUT
      {"A:OUT.TXT", true},
      {"A:\\DIR.X\\OUT.TXT", true},  // directories are DOS's to check
      {"..\\OUT.TXT", true},
      {"C:/TMP/OUT.TXT", true},
      {"LONGERNAME.TEXT", true},    // DOS cuts it to 8.3
      {"\x80\x9a\xe1.\xff", true},  // code page letters
      {"!#$%&'()-.@^_", true},
      {"NUL", true},
      {".TXT", false},  // no base name: an entry of blanks
      {"A:\\.TXT", false},
      {"", false},
      {"A:", false},
      {"A:\\", false},
      {".", false},
      {"..", false},
      {"A.B.C", false},
      {"OUT+.TXT", false},
      {"O\"T.TXT", false},
      {"OUT,.TXT", false},
      {"OUT;.TXT", false},
      {"OUT=.TXT", false},
      {"OUT<.TXT", false},
      {"OUT>.TXT", false},
      {"OUT[.TXT", false},
      {"OUT].TXT", false},
      {"OUT|.TXT", false},
      {"OUT.T?T", false},
      {"OUT.*", false},
      {"OUT\x01.TXT", false},
      {"OUT.\x1f", false},
  };
  for (const Case& c : cases) EXPECT_EQ(isFatFileName(c.name), c.valid) << c.name;
}

// A system file table entry of a file on a local drive, as DOS 4 and later
// lay it out (DOS 3 keeps the directory entry's sector as a word at 1Dh).
std::vector<unsigned char> openFileEntry(unsigned dosMajor, unsigned sector, unsigned char index,
                                         const char* name = "IN      TXT") {
  std::vector<unsigned char> entry(0x3b, 0);
  entry[0x00] = 1;                         // one handle
  entry[0x05] = 0x02;                      // drive C:, a file
  entry[0x07] = 0x34, entry[0x08] = 0x12;  // the drive parameter block, 0070:1234
  entry[0x09] = 0x70, entry[0x0a] = 0x00;
  entry[0x0b] = 0x21;  // first cluster
  const std::size_t at = dosMajor >= 4 ? 0x1b : 0x1d;
  entry[at] = static_cast<unsigned char>(sector);
  entry[at + 1] = static_cast<unsigned char>(sector >> 8);
  entry[0x1f] = index;
  for (int i = 0; i < 11; ++i) entry[0x20 + static_cast<std::size_t>(i)] = static_cast<unsigned char>(name[i]);
  return entry;
}

TEST(DosFileTable, OneFileOpenedTwiceHasOneDirectoryEntry) {
  for (const unsigned dos : {3u, 4u, 6u}) {
    const std::vector<unsigned char> input = openFileEntry(dos, 0x1a3, 2);
    std::vector<unsigned char> output = openFileEntry(dos, 0x1a3, 2);
    output[0x02] = 0x01;  // opened for writing
    output[0x05] = 0x04;  // through another drive letter
    output[0x15] = 0x80;  // at another position
    EXPECT_TRUE(sameOpenFile(input.data(), output.data(), dos)) << dos;

    const auto differs = [&](std::vector<unsigned char> other, const char* what) {
      EXPECT_FALSE(sameOpenFile(input.data(), other.data(), dos)) << what << ", DOS " << dos;
      EXPECT_FALSE(sameOpenFile(other.data(), input.data(), dos)) << what << ", DOS " << dos;
    };
    differs(openFileEntry(dos, 0x1a4, 2), "another sector");
    differs(openFileEntry(dos, 0x1a3, 3), "another entry of the sector");
    differs(openFileEntry(dos, 0x1a3, 2, "OUT     TXT"), "another name");
    std::vector<unsigned char> other = output;
    other[0x09] = 0x71;
    differs(other, "another drive parameter block");
    // What cannot be told is not one file: an entry not in use (DOSBox
    // leaves its table empty), a device, a network drive, no name.
    differs(std::vector<unsigned char>(0x3b, 0), "an empty entry");
    other = output;
    other[0x00] = 0;
    differs(other, "an entry not in use");
    other = output;
    other[0x05] = 0x80;
    differs(other, "a device");
    other = output;
    other[0x06] = 0x80;
    differs(other, "a network drive");
    EXPECT_FALSE(
        sameOpenFile(std::vector<unsigned char>(0x3b, 0).data(), std::vector<unsigned char>(0x3b, 0).data(), dos));
  }
  // DOS 4 reads the sector as a doubleword at 1Bh.
  std::vector<unsigned char> high = openFileEntry(4, 0x1a3, 2);
  high[0x1d] = 1;
  EXPECT_FALSE(sameOpenFile(openFileEntry(4, 0x1a3, 2).data(), high.data(), 4));
  EXPECT_FALSE(sameOpenFile(openFileEntry(2, 0x1a3, 2).data(), openFileEntry(2, 0x1a3, 2).data(), 2)) << "DOS 2";
  EXPECT_EQ(fileTableEntrySize(3, 0), 0u);
  EXPECT_EQ(fileTableEntrySize(3, 30), 0x35u);
  EXPECT_EQ(fileTableEntrySize(5, 0), 0x3bu);
  EXPECT_EQ(fileTableEntrySize(2, 11), 0u);
}

TEST(DosErrors, CodesBecomeTheFailuresOfOpening) {
  for (const int code : {0x02, 0x03, 0x0f})
    EXPECT_EQ(openErrorKind(static_cast<std::uint16_t>(code)), ErrorKind::notFound) << code;
  for (const int code : {0x05, 0x0c, 0x13, 0x20})
    EXPECT_EQ(openErrorKind(static_cast<std::uint16_t>(code)), ErrorKind::accessDenied) << code;
  for (const int code : {0x01, 0x04, 0x06, 0x15, 0x1f, 0x50})
    EXPECT_EQ(openErrorKind(static_cast<std::uint16_t>(code)), ErrorKind::openFailed) << code;
  EXPECT_EQ(errorDetail(0x13), "DOS error 19");
}

// The whole text through chunks of `room` bytes, as the console writes it.
std::string consoleText(std::string_view text, std::size_t room) {
  std::string written;
  std::string chunk(room, '?');
  while (!text.empty()) {
    std::size_t consumed = 0;
    const std::size_t put = consoleChunk(text, consumed, chunk.data(), room);
    EXPECT_GT(consumed, 0u) << "no progress";
    if (consumed == 0) break;
    written.append(chunk.data(), put);
    text.remove_prefix(consumed);
  }
  return written;
}

TEST(DosConsole, EveryLineEndBecomesCarriageReturnLineFeed) {
  for (const std::size_t room : {std::size_t{2}, std::size_t{3}, std::size_t{4}, std::size_t{128}}) {
    EXPECT_EQ(consoleText("", room), "");
    // A line end at a chunk's end goes whole into the next chunk.
    EXPECT_EQ(consoleText("\n\tSuccess!\n", room), "\r\n\tSuccess!\r\n") << room;
    EXPECT_EQ(consoleText("\n\n", room), "\r\n\r\n") << room;
    EXPECT_EQ(consoleText("a\nb\nc", room), "a\r\nb\r\nc") << room;
    // A CR already there is a byte of the text, like any other.
    EXPECT_EQ(consoleText("a\rb\r\n", room), "a\rb\r\r\n") << room;
  }
  std::size_t consumed = 9;
  char out[3] = {};
  EXPECT_EQ(consoleChunk("ab\n", consumed, out, 3), 2u);
  EXPECT_EQ(consumed, 2u);
}

TEST(DosBreak, TheKeysThatBreak) {
  EXPECT_TRUE(isBreakKey(0x2e03));   // Ctrl-C
  EXPECT_TRUE(isBreakKey(0x0000));   // Ctrl-Break
  EXPECT_FALSE(isBreakKey(0x1e61));  // 'a'
  EXPECT_FALSE(isBreakKey(0x3b00));  // F1
}

// The output's life: opened (armed), written block by block, closed.
TEST(DosBreak, ABreakWhileTheOutputIsOpenStopsItsWrites) {
  volatile unsigned char armed = 0;
  volatile unsigned char seen = 0;
  BreakGuard guard(armed, seen);
  // Before the output exists, DOS handles the break: it ends the program,
  // and nothing has been written.
  EXPECT_FALSE(guard.noteBreak());
  EXPECT_TRUE(guard.mayWrite());

  guard.arm();
  EXPECT_TRUE(guard.mayWrite());
  EXPECT_TRUE(guard.noteBreak());
  EXPECT_FALSE(guard.mayWrite());
  EXPECT_FALSE(guard.mayWrite()) << "every later write fails too";
  // The handler in the start-up code reads the same two bytes.
  EXPECT_EQ(armed, 1);
  EXPECT_EQ(seen, 1);

  // Once the output is closed, a break is DOS's again: a complete output
  // is never removed.
  guard.disarm();
  EXPECT_FALSE(guard.noteBreak());
  EXPECT_TRUE(guard.mayWrite());

  // A second output starts without the first one's break.
  guard.arm();
  EXPECT_TRUE(guard.mayWrite());
}

}  // namespace
