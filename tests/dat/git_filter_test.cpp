// quillix-dat git-filter: git's filter process protocol spoken packet by
// packet, the tables it refuses, and a repository kept in CP437 with a
// UTF-8 working tree through the git of this machine.
#include <gtest/gtest.h>

#include <cstddef>
#include <filesystem>
#include <random>
#include <string>
#include <vector>

#include "tests/dat/dat_fixture.h"

namespace {

namespace fs = std::filesystem;
using testing_support::Dat;
using testing_support::RunOutput;

const std::string kCp437 = std::string(QUILLIX_SOURCE_DIR) + "/examples/cp437-to-utf8.dat";
constexpr std::size_t kPacketData = 65516;

// A pkt-line: its length (the four hex digits included), then its bytes.
std::string packet(const std::string& bytes) {
  static const char kDigits[] = "0123456789abcdef";
  const std::size_t length = bytes.size() + 4;
  std::string header;
  for (int shift = 12; shift >= 0; shift -= 4) header += kDigits[(length >> shift) & 0xF];
  return header + bytes;
}
std::string line(const std::string& text) { return packet(text + "\n"); }
const std::string kFlush = "0000";

// A content as git sends it: in `part`-byte packets, then a flush.
std::string content(const std::string& bytes, std::size_t part = kPacketData) {
  std::string packets;
  for (std::size_t at = 0; at < bytes.size(); at += part) packets += packet(bytes.substr(at, part));
  return packets + kFlush;
}

// git's side of the handshake, offering delay too, as git does.
const std::string kHandshake = line("git-filter-client") + line("version=2") + kFlush + line("capability=clean") +
                               line("capability=smudge") + line("capability=delay") + kFlush;
const std::string kServerHandshake = line("git-filter-server") + line("version=2") + kFlush +
                                     line("capability=clean") + line("capability=smudge") + kFlush;

std::string request(const std::string& command, const std::string& path, const std::string& bytes,
                    std::size_t part = kPacketData) {
  return line("command=" + command) + line("pathname=" + path) + kFlush + content(bytes, part);
}
std::string success(const std::string& bytes) { return line("status=success") + kFlush + content(bytes) + kFlush; }
const std::string kError = line("status=error") + kFlush;

// CP437 and the UTF-8 that the table makes of it.
const std::string kDos = "caf\x82 \xC9\xCD\xBB\r\n\x1B[0m \xE1\n";
const std::string kUtf8 = "caf\xC3\xA9 \xE2\x95\x94\xE2\x95\x90\xE2\x95\x97\r\n\x1B[0m \xC3\x9F\n";

// One git command's talk: smudge with the keys git adds, clean split within
// UTF-8 sequences, empty files both ways, a character CP437 lacks (error,
// and the talk goes on), and the end of standard input ends the process.
TEST_F(Dat, GitFilterAnswersEachFileOfOneTalk) {
  put("quillix1.dat", testing_support::readFile(kCp437));
  put("talk", kHandshake + line("command=smudge") + line("pathname=docs/a.txt") + line("treeish=1234abcd") +
                  line("ref=refs/heads/main") + line("blob=5678ef") + line("can-delay=1") + kFlush +
                  content(kDos, 5) +  // clean, a packet a byte: every sequence cut
                  request("clean", "docs/a.txt", kUtf8, 1) + request("smudge", "empty.txt", "") +
                  request("clean", "empty.txt", "") + request("clean", "price list.txt", "x\n5 \xE2\x82\xAC\n") +
                  request("clean", "cut.txt", "ab\xC3") + request("smudge", "after.txt", "\x82"));
  const RunOutput output = datFed("talk", {"git-filter", "/1"});
  EXPECT_EQ(output.standardOutput, kServerHandshake + success(kUtf8) + success(kDos) + success("") + success("") +
                                       kError + kError + success("\xC3\xA9"));
  EXPECT_EQ(output.standardError,
            "quillix-dat git-filter: price list.txt: error: byte 5 (line 2): E2 82 AC has no byte in this table\n"
            "quillix-dat git-filter: cut.txt: error: byte 3 (line 1): C3 has no byte in this table\n");
  EXPECT_EQ(output.status, 0);
}

// Files larger than a packet, and than what the filter holds in memory:
// packets of at most 65516 bytes each way, the smudge as quillix converts
// the file, the clean the file again.
TEST_F(Dat, GitFilterStreamsLargeFilesInFullPackets) {
  std::mt19937 random(437);
  const std::string dos = testing_support::randomBytes(random, 3 * 1024 * 1024 + 17);
  put("quillix1.dat", testing_support::readFile(kCp437));
  put("in.bin", dos);
  ASSERT_EQ(run({"in.bin", "utf8.bin", "/1"}).status, 0);
  const std::string utf8 = testing_support::readFile(path("utf8.bin"));
  ASSERT_GT(utf8.size(), 3 * dos.size() / 2);

  put("talk", kHandshake + request("smudge", "big.txt", dos) + request("clean", "big.txt", utf8, 1000));
  const RunOutput output = datFed("talk", {"git-filter", "--table", kCp437});
  EXPECT_EQ(output.standardError, "");
  EXPECT_EQ(output.status, 0);
  EXPECT_TRUE(output.standardOutput == kServerHandshake + success(utf8) + success(dos))
      << "the answer is not the converted files in full packets";
}

// Talk that is not git's protocol, or that breaks off: the filter says so
// and ends with 4.
TEST_F(Dat, GitFilterEndsTalkThatIsNotGits) {
  const struct {
    const char* what;
    std::string talk;
    std::string answer;
    std::string message;
  } cases[] = {
      {"nothing", "", "", "standard input ended before git's welcome"},
      {"text", "hello\n", "", "a packet's length is not four hex digits"},
      {"another welcome", line("git-filter-server") + line("version=2") + kFlush, "",
       "standard input does not begin with git's welcome, git-filter-client (this is git's filter process: "
       "filter.DRIVER.process)"},
      {"no version 2", line("git-filter-client") + line("version=3") + kFlush, "",
       "git offers no version 2 of its filter protocol, the one this filter speaks"},
      {"a length too long", line("git-filter-client") + "fff5", "",
       "git's versions: a packet's length, 65525, is out of range"},
      {"cut in a request", kHandshake + line("command=clean"), kServerHandshake,
       "standard input ended within git's request"},
      {"cut in a content", kHandshake + line("command=clean") + line("pathname=a.txt") + kFlush + packet("abc"),
       kServerHandshake, "standard input ended within the content of a.txt"},
      {"cut in a packet", kHandshake + request("clean", "a.txt", "").substr(0, 30), kServerHandshake,
       "standard input ended within a packet"},
  };
  for (const auto& c : cases) {
    put("talk", c.talk);
    const RunOutput output = datFed("talk", {"git-filter", "--table", kCp437});
    EXPECT_EQ(output.standardOutput, c.answer) << c.what;
    EXPECT_EQ(output.standardError, "quillix-dat git-filter: " + c.message + "\n") << c.what;
    EXPECT_EQ(output.status, 4) << c.what;
  }
  // A read that fails is never taken for git's end of the talk.
  fs::create_directory(path("directory"));
  const RunOutput unread = datFed("directory", {"git-filter", "--table", kCp437});
  EXPECT_EQ(unread.standardError, "quillix-dat git-filter: cannot read standard input: Is a directory\n");
  EXPECT_EQ(unread.status, 4);
}

// A table whose conversion does not come back byte for byte is refused
// before git's welcome is read (status 7), in the words of every --undo.
TEST_F(Dat, GitFilterRefusesTablesThatCannotBeUndone) {
  const struct {
    const char* table;
    std::string message;
  } cases[] = {
      {"=|\n\r||\n\x1A||\n",
       "t.dat: 0D, 1A are deleted by this table and not restored, so a file would not come back from the "
       "repository as it went in: git-filter takes a table that deletes nothing\n"},
      {"=|\na|xy|\nb|x|\nc|x|\n",
       "t.dat cannot be undone: 0x62 and 0x63 both become \"x\"; 0x62 and 0x78 both become \"x\"; \"x\" (0x62) "
       "begins \"xy\" (0x61)\n"},
  };
  for (const auto& c : cases) {
    put("t.dat", c.table);
    put("talk", kHandshake);
    const RunOutput output = datFed("talk", {"git-filter", "--table", "t.dat"});
    EXPECT_EQ(output.standardOutput, "") << c.table;
    EXPECT_EQ(output.standardError, "quillix-dat git-filter: " + c.message) << c.table;
    EXPECT_EQ(output.status, 7) << c.table;
  }
}

// Its words: one table, not standard input (git's talk), no FILE.
TEST_F(Dat, GitFilterRefusesWordsThatNameNoTable) {
  using Case = testing_support::DatRun;
  const std::string usage = "\nUsage: quillix-dat git-filter [/N | --table SETTINGS] (--help tells more)\n";
  const Case cases[] = {
      {{"git-filter", "/1", "--table", "t.dat"},
       64,
       "",
       "quillix-dat: give the table once: a switch /N or --table FILE" + usage},
      {{"git-filter", "--table", "-"},
       64,
       "",
       "quillix-dat: --table - would read git's talk: standard input is the filter protocol" + usage},
      {{"git-filter", "--table", "t.dat", "a.txt"},
       64,
       "",
       "quillix-dat: git-filter takes no FILE (a.txt): git sends the files on standard input" + usage},
  };
  for (const Case& c : cases) expectRun(c);
}

// A repository kept in CP437, its working tree in UTF-8, through the git of
// this machine: with git-filter as filter.cp437.process (one process for a
// command), and with the plain filters, filter as smudge and filter --undo
// as clean (one process a file). Both with filter.cp437.required.
// Its members are read through GetParam(), which cppcheck does not follow.
struct Filters {
  // cppcheck-suppress unusedStructMember
  std::string name;
  // cppcheck-suppress unusedStructMember
  std::string options;  // git's -c options
  // What git add of a file with a character that CP437 lacks writes.
  // cppcheck-suppress unusedStructMember
  std::string refusal;
};

const std::string kProgram = "'" + std::string(QUILLIX_DAT_PROGRAM) + "'";
const std::string kClean = kProgram + " filter --undo --table '" + kCp437 + "'";
const Filters kFilters[] = {
    {"process",
     "-c filter.cp437.process=\"" + kProgram + " git-filter --table '" + kCp437 +
         "'\" -c filter.cp437.required=true",
     "quillix-dat git-filter: price.txt: error: byte 3 (line 1): E2 82 AC has no byte in this table\n"
     "fatal: price.txt: clean filter 'cp437' failed\n"},
    {"plain",
     "-c filter.cp437.smudge=\"" + kProgram + " filter --table '" + kCp437 + "'\" -c filter.cp437.clean=\"" +
         kClean + "\" -c filter.cp437.required=true",
     "standard input: error: byte 3 (line 1): E2 82 AC has no byte in this table\n"
     "error: external filter '" +
         kClean +
         "' failed 1\n"
         "error: external filter '" +
         kClean +
         "' failed\n"
         "fatal: price.txt: clean filter 'cp437' failed\n"},
};

class GitRepository : public Dat, public ::testing::WithParamInterface<Filters> {
 protected:
  void SetUp() override {
    if (testing_support::windowsProgram()) GTEST_SKIP() << "git runs the Linux program";
    if (git("--version").status != 0) GTEST_SKIP() << "no git on this machine";
    fs::create_directory(path("home"));
  }
  // git with `words` (shell words, perhaps "&& git" more) in `directory` of
  // the working directory, its configuration the repository's own only.
  RunOutput git(const std::string& words, const std::string& directory = ".") {
    testing_support::RunOptions options;
    options.program = "/bin/sh";
    return run({"-c", "cd '" + directory + "' && export HOME='" + path("home").string() +
                          "' GIT_CONFIG_NOSYSTEM=1 LC_ALL=C GIT_AUTHOR_NAME=t GIT_AUTHOR_EMAIL=t@example.org "
                          "GIT_COMMITTER_NAME=t GIT_COMMITTER_EMAIL=t@example.org && git " +
                          words},
               options);
  }
  // A repository "origin" whose files were committed in CP437 as they are,
  // and its clone "work" made through the filters.
  void cloneThroughFilters() {
    fs::create_directories(path("origin/sub"));
    put("origin/.gitattributes", "*.txt filter=cp437\n");
    put("origin/a.txt", kDos);
    put("origin/sub/b.txt", "\xDA\xC4\xBF\r\n\xC0\xC4\xD9\r\n");
    put("origin/c.bin", "\x82\xC9");
    // Far more than a pipe holds: git sends the whole file before it reads
    // an answer.
    big_.assign(700000, '\xB0');
    put("origin/big.txt", big_);
    ASSERT_EQ(git("init -q && git add . && git commit -qm cp437", "origin").status, 0);
    const RunOutput cloned = git("clone -q " + GetParam().options + " origin work");
    ASSERT_EQ(cloned.status, 0) << cloned.standardError;
  }
  std::string big_;
};

TEST_P(GitRepository, CheckoutConvertsAndAddUndoes) {
  cloneThroughFilters();
  EXPECT_EQ(testing_support::readFile(path("work/a.txt")), kUtf8);
  EXPECT_EQ(testing_support::readFile(path("work/sub/b.txt")),
            "\xE2\x94\x8C\xE2\x94\x80\xE2\x94\x90\r\n\xE2\x94\x94\xE2\x94\x80\xE2\x94\x98\r\n");
  EXPECT_EQ(testing_support::readFile(path("work/c.bin")), "\x82\xC9");
  std::string light;
  for (std::size_t i = 0; i < big_.size(); ++i) light += "\xE2\x96\x91";
  EXPECT_TRUE(testing_support::readFile(path("work/big.txt")) == light);
  // The checkout's files are what the index holds.
  const RunOutput status = git("status --porcelain", "work");
  EXPECT_EQ(status.standardOutput + status.standardError, "");

  put("work/a.txt", kUtf8 + "\xE2\x95\x90 ok \xC3\xA9\n");
  const RunOutput added = git("add a.txt && git cat-file -p :a.txt", "work");
  EXPECT_EQ(added.standardError, "");
  EXPECT_TRUE(added.standardOutput == kDos + "\xCD ok \x82\n") << "stored as " << added.standardOutput;
}

// A character the code page lacks: with required, git add fails and names
// the file; without it, git stores the file as it is.
TEST_P(GitRepository, AddOfACharacterTheCodePageLacks) {
  cloneThroughFilters();
  put("work/price.txt", "5 \xE2\x82\xAC\n");
  const RunOutput refused = git("add price.txt", "work");
  EXPECT_NE(refused.status, 0);
  EXPECT_EQ(refused.standardError, GetParam().refusal);
  EXPECT_EQ(git("ls-files price.txt", "work").standardOutput, "");

  ASSERT_EQ(git("config filter.cp437.required false", "work").status, 0);
  const RunOutput stored = git("add price.txt && git cat-file -p :price.txt", "work");
  EXPECT_EQ(stored.status, 0);
  EXPECT_EQ(stored.standardOutput, "5 \xE2\x82\xAC\n");
}

INSTANTIATE_TEST_SUITE_P(Filters, GitRepository, ::testing::ValuesIn(kFilters),
                         [](const ::testing::TestParamInfo<Filters>& given) { return given.param.name; });

}  // namespace
