// quillix-dat convert on a tree that others change while it runs: links
// swapped in for directories and files, another run's temporary files,
// a second run on the same tree, one file named two ways, an output that
// is an input, a file cut while it is read. Linux only: the links, the
// FIFOs and the refused system calls are staged with its own calls.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "tests/program_fixture.h"

namespace {

namespace fs = std::filesystem;
using testing_support::RunningProgram;
using testing_support::RunOptions;
using testing_support::RunOutput;

// The table of every test: CR deleted, so a converted file tells itself.
constexpr const char* kTable = "=|\n\r||\n";
// Not safe to apply twice: each 'a' gains a 'b'.
constexpr const char* kGrowingTable = "=|\na|ab|\n";

std::string applied(const std::string& bytes, const std::string& from, const std::string& to) {
  std::string out;
  for (const char c : bytes) out += from.find(c) == std::string::npos ? std::string(1, c) : to;
  return out;
}

bool isTemporary(const fs::path& path) { return path.filename().string().rfind(".quillix-", 0) == 0; }

std::vector<std::string> temporariesBelow(const fs::path& root) {
  std::vector<std::string> found;
  for (const fs::directory_entry& entry : fs::recursive_directory_iterator(root)) {
    if (isTemporary(entry.path())) found.push_back(entry.path().string());
  }
  return found;
}

class LiveTree : public testing_support::Program {
 protected:
  LiveTree() { put("quillix1.dat", kTable); }

  // quillix-dat with `arguments`; with `refused`, under a seccomp filter
  // that refuses that system call with ENOSYS, as an older kernel does.
  static std::vector<std::string> command(const std::vector<std::string>& arguments,
                                          const std::string& refused = {}) {
    std::vector<std::string> words;
    if (!refused.empty()) words = {"refuse", refused, "ENOSYS", QUILLIX_DAT_PROGRAM};
    words.insert(words.end(), arguments.begin(), arguments.end());
    return words;
  }
  static RunOptions options(const std::string& refused = {}) {
    RunOptions given;
    given.program = refused.empty() ? QUILLIX_DAT_PROGRAM : QUILLIX_HOST_LIMITS;
    return given;
  }
  RunOutput dat(const std::vector<std::string>& arguments, const std::string& refused = {}) {
    return run(command(arguments, refused), options(refused));
  }
  std::unique_ptr<RunningProgram> startDat(const std::vector<std::string>& arguments,
                                           const std::string& refused = {}) {
    return start(command(arguments, refused), options(refused));
  }

  // A file of `size` bytes that takes no room: a read of it keeps a run
  // busy for a while.
  bool makeSparse(const std::string& name, off_t size) {
    put(name, "");
    return ::truncate(path(name).c_str(), size) == 0;
  }

  // `directories` directories of `files` files each under `root`, every
  // file "line\r\n" a few times over.
  void makeTree(const std::string& root, int directories, int files) {
    for (int d = 0; d < directories; ++d) {
      const std::string directory = root + "/d" + std::to_string(1000 + d);
      fs::create_directories(path(directory));
      for (int f = 0; f < files; ++f) put(directory + "/f" + std::to_string(f), "line\r\nline\r\n");
    }
  }
};

// A directory or a file of the tree swapped for a link to a victim
// directory outside it, and back, again and again while a run goes on:
// whatever moment the swap meets, nothing of the victim is changed or
// copied into the outputs. Both ways of resolving a name below a
// directory are tried: in one call, and part by part where the kernel
// refuses that call.
TEST_F(LiveTree, LinksSwappedInDuringTheRunLeadNowhereOutsideTheTree) {
  fs::create_directories(path("victim/inner"));
  const std::string secret = "SECRET\r\n";
  put("victim/f0", secret);
  put("victim/inner/f0", secret);
  for (int f = 1; f < 20; ++f) put("victim/f" + std::to_string(f), secret);

  struct Case {
    const char* mode;
    const char* refused;
  };
  const Case cases[] = {{"--in-place", ""}, {"--into", ""}, {"--in-place", "openat2"}, {"--into", "openat2"}};
  std::mt19937 random(20270104);
  for (const Case& c : cases) {
    const std::string where = std::string(c.mode) + (*c.refused ? " without openat2" : "");
    fs::remove_all(path("race"));
    fs::remove_all(path("out"));
    makeTree("race", 40, 20);
    const bool into = std::string(c.mode) == "--into";
    std::vector<std::string> arguments = {"convert", "/1", c.mode};
    if (into) arguments.emplace_back("out");
    arguments.emplace_back("race");

    // Three runs a case, each swapped at moments of its own.
    for (int round = 0; round < 3; ++round) {
      if (!into) {
        fs::remove_all(path("race"));
        makeTree("race", 40, 20);
      }
      fs::remove_all(path("out"));
      std::atomic<bool> done{false};
      std::atomic<int> swaps{0};
      std::thread swapper([&] {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        while (!done && std::chrono::steady_clock::now() < deadline) {
          const std::string name = path("race/d" + std::to_string(1000 + random() % 40)).string();
          const bool file = random() % 2 == 0;
          const std::string swapped = file ? name + "/f" + std::to_string(random() % 20) : name;
          const std::string aside = swapped + ".real";
          if (::rename(swapped.c_str(), aside.c_str()) != 0) continue;
          const std::string victim = path(file ? "victim/f0" : "victim").string();
          if (::symlink(victim.c_str(), swapped.c_str()) == 0) {
            for (auto spin = random() % 20000; spin > 0; --spin)
              std::atomic_signal_fence(std::memory_order_seq_cst);
            ::unlink(swapped.c_str());
          }
          ::rename(aside.c_str(), swapped.c_str());
          ++swaps;
        }
      });
      std::unique_ptr<RunningProgram> running = startDat(arguments, c.refused);
      const RunOutput result = running->finish();
      done = true;
      swapper.join();
      EXPECT_TRUE(result.status == 0 || result.status == 1)
          << where << ": " << result.status << result.standardError;
      EXPECT_GT(swaps.load(), 0) << where;
      EXPECT_EQ(testing_support::readFile(path("victim/f0")), secret) << where;
      EXPECT_EQ(testing_support::readFile(path("victim/inner/f0")), secret) << where;
      for (int f = 1; f < 20; ++f) {
        EXPECT_EQ(testing_support::readFile(path("victim/f" + std::to_string(f))), secret) << where;
      }
      for (const fs::path& root : {path("race"), path("out")}) {
        if (!fs::exists(root)) continue;
        for (const fs::directory_entry& entry : fs::recursive_directory_iterator(root)) {
          if (!entry.is_regular_file() || entry.is_symlink()) continue;
          const std::string bytes = testing_support::readFile(entry.path());
          EXPECT_EQ(bytes.find("SECRET"), std::string::npos) << where << ": " << entry.path();
          EXPECT_FALSE(isTemporary(entry.path())) << where << ": " << entry.path();
        }
      }
    }
  }
}

// A link that the --into directory holds already, where an output's
// directory would go, is no way out either.
TEST_F(LiveTree, ALinkInTheOutputDirectoryIsNotFollowed) {
  fs::create_directories(path("victim"));
  put("victim/x", "victim\r\n");
  makeTree("tree", 1, 1);
  fs::create_directories(path("out"));
  fs::create_symlink(path("victim"), path("out/d1000"));
  const RunOutput result = dat({"convert", "/1", "--into", "out", "tree"});
  EXPECT_EQ(result.status, 1);
  EXPECT_EQ(result.standardError, "tree/d1000/f0: error: cannot make out/d1000: a symbolic link on the way\n");
  EXPECT_EQ(testing_support::readFile(path("victim/x")), "victim\r\n");
  EXPECT_FALSE(fs::exists(path("victim/f0")));
}

// The temporary file of another run is none of this run's files: passed
// over silently in a walk, skipped with a reason where it is named.
TEST_F(LiveTree, AnotherRunsTemporaryFileIsLeftAlone) {
  fs::create_directories(path("docs"));
  put("docs/a.txt", "a\r\n");
  put("docs/.quillix-AbCdE12345", "half\r\n");
  // Not the form of a temporary file: converted like any other.
  put("docs/.quillix-short", "x\r\n");
  const RunOutput result = dat({"convert", "/1", "--in-place", "docs", "docs/.quillix-AbCdE12345"});
  EXPECT_EQ(result.standardError, "docs/.quillix-AbCdE12345: skipped: a temporary file of a run in progress\n");
  EXPECT_EQ(result.standardOutput, "3 files: 2 converted, 0 unchanged, 1 skipped, 0 failed\n");
  EXPECT_EQ(testing_support::readFile(path("docs/.quillix-AbCdE12345")), "half\r\n");
  EXPECT_EQ(testing_support::readFile(path("docs/.quillix-short")), "x\n");
}

// quillix writing its output aside, held mid-write by a FIFO, while a
// conversion runs over the same directory: its temporary file is not
// taken, and its output comes out whole, converted once.
TEST_F(LiveTree, AHeldRunOfQuillixIsNotDisturbed) {
  fs::create_directories(path("docs"));
  put("docs/other.txt", "o\r\n");
  ASSERT_EQ(::mkfifo(path("in.fifo").c_str(), 0600), 0);
  std::unique_ptr<RunningProgram> quillix = start({"in.fifo", "docs/out.txt", "/1"});
  const int feed = testing_support::openWriterOnceRead(path("in.fifo").string());
  ASSERT_GE(feed, 0);
  const std::string first = "first half\r\n";
  ASSERT_EQ(::write(feed, first.data(), first.size()), static_cast<ssize_t>(first.size()));
  // Its temporary file is there once the first bytes are.
  for (int wait = 0; wait < 5000 && temporariesBelow(path("docs")).empty(); ++wait) {
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  ASSERT_EQ(temporariesBelow(path("docs")).size(), 1u);
  const RunOutput converted = dat({"convert", "/1", "--in-place", "docs"});
  EXPECT_EQ(converted.standardOutput, "1 file: 1 converted, 0 unchanged, 0 skipped, 0 failed\n");
  EXPECT_EQ(converted.standardError, "");
  const std::string second = "second half\r\n";
  ASSERT_EQ(::write(feed, second.data(), second.size()), static_cast<ssize_t>(second.size()));
  ::close(feed);
  const RunOutput ran = quillix->finish();
  EXPECT_EQ(ran.status, 0) << ran.standardError;
  EXPECT_EQ(testing_support::readFile(path("docs/out.txt")), "first half\nsecond half\n");
  EXPECT_TRUE(temporariesBelow(path("docs")).empty());
}

// Two runs in place on one tree, with a table that must not be applied
// twice: each file is the table applied once or twice, whole, and each
// run counts the files there are.
TEST_F(LiveTree, TwoRunsInPlaceOnOneTreeNeverCutAFile) {
  put("quillix2.dat", kGrowingTable);
  fs::create_directories(path("tree/sub"));
  std::vector<std::pair<std::string, std::string>> originals;
  std::string big;
  for (int i = 0; i < 200000; ++i) big += "a line with an a in it\n";
  originals.emplace_back("tree/big", big);
  for (int f = 0; f < 39; ++f)
    originals.emplace_back("tree/sub/f" + std::to_string(f), "banana " + std::to_string(f));
  for (const auto& [name, bytes] : originals) put(name, bytes);

  std::unique_ptr<RunningProgram> first = startDat({"convert", "/2", "--in-place", "--jobs", "2", "tree"});
  const RunOutput second = dat({"convert", "/2", "--in-place", "--jobs", "2", "tree"});
  const RunOutput ended = first->finish();
  for (const RunOutput* result : {&ended, &second}) {
    // A file the other run replaced under this one fails, and is told.
    EXPECT_TRUE(result->status == 0 || result->status == 1) << result->standardError;
    EXPECT_EQ(result->standardOutput.substr(0, 10), "40 files: ") << result->standardOutput;
  }
  for (const auto& [name, bytes] : originals) {
    const std::string now = testing_support::readFile(path(name));
    const std::string once = applied(bytes, "a", "ab");
    const std::string twice = applied(once, "a", "ab");
    if (now == bytes) {
      // Both swapped the file at once, each found the other's, and each put
      // back what it found: the file is as it was, and both say so.
      const std::string failed = name + ": error: ";
      EXPECT_NE(ended.standardError.find(failed), std::string::npos) << ended.standardError;
      EXPECT_NE(second.standardError.find(failed), std::string::npos) << second.standardError;
      continue;
    }
    EXPECT_TRUE(now == once || now == twice) << name << ": " << now.size() << " bytes";
  }
  EXPECT_TRUE(temporariesBelow(path("tree")).empty());
}

// One file named two ways is converted once in place; an output that
// would be written over an input refuses the whole run.
TEST_F(LiveTree, EachFileIsConvertedOnceAndNoOutputGoesOverAnInput) {
  const std::string root = path("").string();
  struct Case {
    std::vector<std::string> operands;
    std::string skipped;  // the name skipped as the same file
  };
  const Case cases[] = {
      {{"d", "./d/f"}, "./d/f"},
      {{"d", "d/../d"}, "d/../d/f"},
      {{"d/f", root + "d/f"}, root + "d/f"},
      {{"d/f", "link"}, "link"},
  };
  for (const Case& c : cases) {
    fs::remove_all(path("d"));
    fs::remove(path("link"));
    fs::create_directories(path("d"));
    put("quillix2.dat", kGrowingTable);
    put("d/f", "banana\n");
    fs::create_symlink("d/f", path("link"));
    std::vector<std::string> arguments = {"convert", "/2", "--in-place"};
    arguments.insert(arguments.end(), c.operands.begin(), c.operands.end());
    const RunOutput result = dat(arguments);
    EXPECT_EQ(result.standardOutput, "2 files: 1 converted, 0 unchanged, 1 skipped, 0 failed\n") << c.skipped;
    const std::string first = c.operands[0] == "d" ? "d/f" : c.operands[0];
    EXPECT_EQ(result.standardError, c.skipped + ": skipped: the same file as " + first + "\n");
    EXPECT_EQ(testing_support::readFile(path("d/f")), applied("banana\n", "a", "ab")) << c.skipped;
  }

  fs::create_directories(path("B"));
  put("f", "f\r\n");
  put("B/f", "B's own\r\n");
  const RunOutput refused = dat({"convert", "/1", "--into", "B", "f", "B/f"});
  EXPECT_EQ(refused.status, 64);
  EXPECT_EQ(refused.standardError, "quillix-dat: B/f would be written over its input B/f\n");
  EXPECT_EQ(testing_support::readFile(path("B/f")), "B's own\r\n");
  EXPECT_FALSE(fs::exists(path("B/B")));

  const RunOutput notDirectory = dat({"convert", "/1", "--into", "f", "B"});
  EXPECT_EQ(notDirectory.status, 64);
  EXPECT_EQ(notDirectory.standardError, "quillix-dat: --into f: not a directory\n");
}

// A file cut by someone else while it is converted fails, and no output
// of it is placed: its output would be neither the old file nor the new.
TEST_F(LiveTree, AFileCutWhileItIsConvertedFails) {
  fs::create_directories(path("tree"));
  // Big enough, and sparse, to keep a run busy for a while.
  ASSERT_TRUE(makeSparse("tree/big", off_t{3} << 30));
  // NUL bytes deleted: the output of the sparse file takes no room.
  put("quillix2.dat", std::string("=|\n\0||\n", 7));
  std::unique_ptr<RunningProgram> running = startDat({"convert", "/2", "--into", "out", "tree"});
  for (int wait = 0; wait < 5000 && (!fs::exists(path("out")) || temporariesBelow(path("out")).empty()); ++wait) {
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  ASSERT_EQ(::truncate(path("tree/big").c_str(), 1 << 20), 0);
  const RunOutput result = running->finish();
  EXPECT_EQ(result.status, 1);
  EXPECT_EQ(result.standardError, "tree/big: error: changed while it was converted\n");
  EXPECT_FALSE(fs::exists(path("out/big")));
  EXPECT_TRUE(temporariesBelow(path("out")).empty());
}

// Names swapped while a big file keeps the run busy: the temporary file of
// an output that replaces an existing one, swapped for a link, leads the
// run to no victim outside the tree (its owner and mode go through the
// descriptor); a file of the tree swapped for a FIFO has changed during
// the run, and fails rather than being skipped.
TEST_F(LiveTree, NamesSwappedWhileABigFileIsConvertedFail) {
  struct Case {
    const char* what;
    bool swapTemporary;  // else tree/c becomes a FIFO
  };
  const Case cases[] = {{"temporary swapped for a link", true}, {"file swapped for a FIFO", false}};
  put("quillix2.dat", std::string("=|\n\0||\n", 7));
  for (const Case& c : cases) {
    fs::remove_all(path("tree"));
    fs::remove_all(path("out"));
    fs::create_directories(path("tree"));
    fs::create_directories(path("out"));
    ASSERT_TRUE(makeSparse("tree/big", off_t{512} << 20));
    put("tree/c", "c\r\n");
    put("victim", "victim\n");
    ::chmod(path("victim").c_str(), 0600);
    put("out/big", "old\n");  // an existing output: replaced at the end
    ::chmod(path("out/big").c_str(), 0644);
    std::unique_ptr<RunningProgram> running = startDat({"convert", "/2", "--jobs", "1", "--into", "out", "tree"});
    std::vector<std::string> found;
    for (int wait = 0; wait < 5000 && (found = temporariesBelow(path("out"))).empty(); ++wait) {
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    ASSERT_FALSE(found.empty()) << c.what;
    if (c.swapTemporary) {
      ASSERT_EQ(::rename(found[0].c_str(), path("stolen").c_str()), 0);
      ASSERT_EQ(::symlink(path("victim").c_str(), found[0].c_str()), 0);
    } else {
      ASSERT_EQ(::unlink(path("tree/c").c_str()), 0);
      ASSERT_EQ(::mkfifo(path("tree/c").c_str(), 0644), 0);
    }
    const RunOutput result = running->finish();
    struct stat victim {};
    ASSERT_EQ(::stat(path("victim").c_str(), &victim), 0);
    EXPECT_EQ(victim.st_mode & 07777, 0600u) << c.what << ": " << result.standardError;
    EXPECT_EQ(result.status, 1) << c.what << ": " << result.standardOutput << result.standardError;
    fs::remove(path("stolen"));
  }
}

// A list names files as a program that read the tree found them: a link
// it names is skipped as the walk skips it (git lists the links it tracks,
// which may lead outside the repository); a directory that merely has a
// temporary file's name is walked like any other.
TEST_F(LiveTree, AListedLinkIsSkippedAndATemporaryNamedDirectoryIsWalked) {
  fs::create_directories(path("victim"));
  put("victim/precious", "secret\r\n");
  fs::create_directories(path("repo/.quillix-Dir0000000"));
  put("repo/.quillix-Dir0000000/f", "f\r\n");
  fs::create_symlink(path("victim/precious"), path("repo/notes.txt"));
  put("list", "repo/notes.txt\nrepo/.quillix-Dir0000000/f\n");
  const RunOutput listed = dat({"convert", "/1", "--in-place", "--files-from", "list"});
  EXPECT_EQ(listed.standardError, "repo/notes.txt: skipped: symbolic link\n");
  EXPECT_EQ(listed.standardOutput, "2 files: 1 converted, 0 unchanged, 1 skipped, 0 failed\n");
  EXPECT_EQ(testing_support::readFile(path("victim/precious")), "secret\r\n");
  put("repo/.quillix-Dir0000000/f", "f\r\n");
  const RunOutput walked = dat({"convert", "/1", "--into", "out", "repo"});
  EXPECT_EQ(walked.standardOutput, "2 files: 1 converted, 0 unchanged, 1 skipped, 0 failed\n");
  EXPECT_EQ(testing_support::readFile(path("out/.quillix-Dir0000000/f")), "f\n");
}

}  // namespace
