// quillix-dat convert under what a host does to a run: no thread to be had
// beyond the first, and a signal at any moment. The report is read back as
// JSON and held against the files on disk.
#include <gtest/gtest.h>
#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <map>
#include <optional>
#include <random>
#include <set>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "tests/program_fixture.h"

namespace {

namespace fs = std::filesystem;
using testing_support::RunOptions;
using testing_support::RunOutput;

// A value of the report's objects: a string, a whole number or null.
struct JsonValue {
  enum class Kind { string, number, null };
  Kind kind = Kind::null;
  std::string text;
  std::uint64_t number = 0;
};
using JsonObject = std::map<std::string, JsonValue>;

// Appends the code point `c` as UTF-8.
void appendUtf8(std::string& text, unsigned c) {
  if (c < 0x80) {
    text += static_cast<char>(c);
  } else if (c < 0x800) {
    text += static_cast<char>(0xC0 | (c >> 6));
    text += static_cast<char>(0x80 | (c & 0x3F));
  } else {
    text += static_cast<char>(0xE0 | (c >> 12));
    text += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    text += static_cast<char>(0x80 | (c & 0x3F));
  }
}

// Reads a JSON string at `at` (its opening quote); false for a malformed one.
bool readString(std::string_view line, std::size_t& at, std::string& text) {
  if (at >= line.size() || line[at] != '"') return false;
  for (++at; at < line.size(); ++at) {
    const char c = line[at];
    if (c == '"') {
      ++at;
      return true;
    }
    if (static_cast<unsigned char>(c) < 0x20) return false;
    if (c != '\\') {
      text += c;
      continue;
    }
    if (++at == line.size()) return false;
    const char escaped = line[at];
    const std::string_view simple = "\"\\/bfnrt";
    const std::string_view meant = "\"\\/\b\f\n\r\t";
    if (const std::size_t found = simple.find(escaped); found != std::string_view::npos) {
      text += meant[found];
    } else if (escaped == 'u' && at + 4 < line.size()) {
      unsigned code = 0;
      for (int digit = 0; digit < 4; ++digit) {
        const char h = line[++at];
        const std::string_view hex = "0123456789abcdef";
        const std::size_t value = hex.find(static_cast<char>(h | 0x20));
        if (value == std::string_view::npos) return false;
        code = code * 16 + static_cast<unsigned>(value);
      }
      appendUtf8(text, code);
    } else {
      return false;
    }
  }
  return false;
}

// One line of the report as a flat JSON object of strings, whole numbers and
// nulls, the only values convert writes; nothing for anything else, a line
// cut short among them.
std::optional<JsonObject> parseObject(std::string_view line) {
  JsonObject object;
  std::size_t at = 0;
  if (line.empty() || line[at++] != '{') return std::nullopt;
  if (at < line.size() && line[at] == '}') return at + 1 == line.size() ? std::optional(object) : std::nullopt;
  for (;;) {
    std::string key;
    if (!readString(line, at, key) || at >= line.size() || line[at++] != ':') return std::nullopt;
    JsonValue value;
    if (at < line.size() && line[at] == '"') {
      value.kind = JsonValue::Kind::string;
      if (!readString(line, at, value.text)) return std::nullopt;
    } else if (line.substr(at, 4) == "null") {
      at += 4;
    } else if (at < line.size() && line[at] >= '0' && line[at] <= '9') {
      value.kind = JsonValue::Kind::number;
      for (; at < line.size() && line[at] >= '0' && line[at] <= '9'; ++at) {
        value.number = value.number * 10 + static_cast<unsigned>(line[at] - '0');
      }
    } else {
      return std::nullopt;
    }
    if (!object.emplace(key, value).second || at >= line.size()) return std::nullopt;
    const char next = line[at++];
    if (next == '}') return at == line.size() ? std::optional(object) : std::nullopt;
    if (next != ',') return std::nullopt;
  }
}

// Every name under `root` that is a regular file, relative to `root`'s
// parent as the report names outputs.
std::set<std::string> regularFiles(const fs::path& root) {
  std::set<std::string> names;
  if (!fs::exists(root)) return names;
  for (const fs::directory_entry& entry : fs::recursive_directory_iterator(root)) {
    if (entry.is_regular_file())
      names.insert(entry.path().lexically_relative(root.parent_path()).generic_string());
  }
  return names;
}

class DatConvertHost : public testing_support::Program {
 protected:
  static constexpr const char* kTable = "=|\n\r||\n";  // deletes CR

  // The tree: several directories of small files, so that several threads
  // have tasks, every tenth one without a CR (unchanged), and two files of
  // several blocks, for the data path of big files. `expected` holds each
  // output's bytes by its name under out/.
  void makeTree() {
    put("t.dat", kTable);
    for (int d = 0; d < 4; ++d) {
      fs::create_directories(path("tree/d" + std::to_string(d)));
      for (int f = 0; f < 100; ++f) {
        const std::string name = "d" + std::to_string(d) + "/f" + std::to_string(f);
        const std::string end = f % 10 == 0 ? "\n" : "\r\n";
        std::string text = "file " + name;
        text += end;
        for (int line = 1; line < 20 + (f % 7) * 10; ++line) text += "line " + std::to_string(line) + end;
        addFile(name, text);
      }
    }
    fs::create_directories(path("tree/big"));
    for (int b = 0; b < 2; ++b) {
      std::string text;
      while (text.size() < (std::size_t{2} << 20)) text += "a line of a big file, " + std::to_string(b) + "\r\n";
      addFile("big/b" + std::to_string(b), text);
    }
  }

  void addFile(const std::string& name, const std::string& text) {
    put("tree/" + name, text);
    std::string out;
    for (const char c : text) {
      if (c != '\r') out += c;
    }
    expected_["out/" + name] = out;
  }

  static std::vector<std::string> convertWords() {
    return {"convert", "--table", "t.dat", "--jobs", "4", "--json", "--into", "out", "tree"};
  }

  // Every output on disk is whole, and none is left aside.
  void expectWholeOutputs(const std::string& what) {
    for (const std::string& name : regularFiles(path("out"))) {
      EXPECT_EQ(name.find("/.quillix-"), std::string::npos) << what << ": a temporary file left: " << name;
      const auto found = expected_.find(name);
      if (found == expected_.end()) {
        ADD_FAILURE() << what << ": an output of no input: " << name;
      } else if (testing_support::readFile(path(name)) != found->second) {
        ADD_FAILURE() << what << ": " << name << " is not whole";
      }
    }
  }

  std::map<std::string, std::string> expected_;
};

// Where the host gives the process no thread (the user nobody, allowed no
// process), the calling thread converts every file itself.
TEST_F(DatConvertHost, ConvertsEveryFileWhereNoThreadCanBeStarted) {
#ifdef QUILLIX_SANITIZED
  GTEST_SKIP() << "a sanitized build needs a thread of its own at exit";
#endif
  if (::geteuid() != 0) GTEST_SKIP() << "needs root: only the user nobody is refused threads";
  makeTree();
  // A copy of the program beside the tree: the build tree may lie in a
  // directory closed to others (a clone in a private temporary directory).
  fs::copy_file(QUILLIX_DAT_PROGRAM, path("quillix-dat"));
  // Where the user nobody can read the tree and write the outputs.
  for (const fs::directory_entry& entry : fs::recursive_directory_iterator(path("."))) {
    fs::permissions(entry.path(), fs::perms::all);
  }
  fs::permissions(path("."), fs::perms::all);
  RunOptions options;
  options.launcher = {QUILLIX_HOST_LIMITS, "no-threads"};
  options.program = path("quillix-dat").string();
  for (const bool json : {false, true}) {
    const std::string what = json ? "--json" : "text";
    fs::remove_all(path("out"));
    std::vector<std::string> words = convertWords();
    if (!json) words.erase(words.begin() + 5);
    const RunOutput output = run(words, options);
    EXPECT_EQ(output.status, 0) << what << ": " << output.standardError;
    EXPECT_EQ(output.standardError, "") << what;
    if (json) {
      const auto lines = std::count(output.standardOutput.begin(), output.standardOutput.end(), '\n');
      EXPECT_EQ(static_cast<std::size_t>(lines), expected_.size() + 1) << what;
      EXPECT_NE(output.standardOutput.find("\n{\"total\":402,\"converted\":362,\"unchanged\":40,\"skipped\":0,"
                                           "\"failed\":0}\n"),
                std::string::npos)
          << what;
    } else {
      EXPECT_EQ(output.standardOutput, "402 files: 362 converted, 40 unchanged, 0 skipped, 0 failed\n") << what;
    }
    EXPECT_EQ(regularFiles(path("out")).size(), expected_.size()) << what;
    expectWholeOutputs(what);
  }
}

// SIGTERM at moments drawn from a seeded generator, from the start of the
// run to past its end: every line of the report is whole JSON, the last
// one says the run was interrupted and counts the others, the run ends by
// the signal, and every output on disk is whole and named by the report,
// none left aside. Now and then a second signal follows at once: the run
// then ends at once, by either, and leaves no temporary file either.
TEST_F(DatConvertHost, ASignalAtAnyMomentLeavesOnlyOutputsTheReportNames) {
  if (testing_support::windowsProgram()) GTEST_SKIP() << "signals of the Linux build's convert";
  makeTree();
  RunOptions options;
  options.program = QUILLIX_DAT_PROGRAM;

  // A whole run first, for how long one takes.
  const auto began = std::chrono::steady_clock::now();
  const RunOutput first = run(convertWords(), options);
  const auto took = std::chrono::steady_clock::now() - began;
  ASSERT_EQ(first.status, 0) << first.standardError;
  ASSERT_EQ(regularFiles(path("out")).size(), expected_.size());

  std::mt19937 random(20240105);
  const auto span = std::chrono::duration_cast<std::chrono::microseconds>(took * 1.2).count();
  std::uniform_int_distribution<long> moment(0, static_cast<long>(span));
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(3);
  // Under a sanitizer or a loaded machine most of a run may be its start
  // and its walk: rounds go on, up to a cap, until one signal has come with
  // the report under way.
  const auto lastChance = deadline + std::chrono::seconds(12);
  int interrupted = 0;
  const auto goOn = [&](int round) {
    const auto now = std::chrono::steady_clock::now();
    if (round < 8) return true;
    if (round < 40 && now < deadline) return true;
    return interrupted == 0 && round < 300 && now < lastChance;
  };
  for (int round = 0; goOn(round); ++round) {
    const long after = moment(random);
    const bool twice = round % 4 == 3;
    const std::string what = "round " + std::to_string(round) + ", SIGTERM after " + std::to_string(after) +
                             " us" + (twice ? ", then SIGHUP" : "");
    fs::remove_all(path("out"));
    const std::unique_ptr<testing_support::RunningProgram> running = start(convertWords(), options);
    std::this_thread::sleep_for(std::chrono::microseconds(after));
    ::kill(running->pid(), SIGTERM);
    if (twice) ::kill(running->pid(), SIGHUP);
    const RunOutput output = running->finish();
    expectWholeOutputs(what);
    if (output.status == 0) continue;  // done before the signal came
    if (twice) {
      EXPECT_TRUE(output.signal == SIGTERM || output.signal == SIGHUP) << what << ": status " << output.status;
      continue;
    }
    EXPECT_EQ(output.signal, SIGTERM) << what << ": status " << output.status;
    EXPECT_EQ(output.standardError, "") << what;
    // Ended before the report began (before the first file was opened):
    // nothing written but the output directory, made before any file.
    if (output.standardOutput.empty()) {
      EXPECT_TRUE(!fs::exists(path("out")) || fs::is_empty(path("out"))) << what;
      continue;
    }
    std::vector<JsonObject> objects;
    bool whole = true;
    for (std::size_t start = 0; start < output.standardOutput.size();) {
      const std::size_t end = output.standardOutput.find('\n', start);
      const std::string line =
          output.standardOutput.substr(start, end == std::string::npos ? std::string::npos : end - start);
      const std::optional<JsonObject> object = end == std::string::npos ? std::nullopt : parseObject(line);
      if (!object) {
        ADD_FAILURE() << what << ": not a whole JSON line: " << line;
        whole = false;
        break;
      }
      objects.push_back(*object);
      start = end + 1;
    }
    if (!whole) continue;
    JsonObject totals = objects.back();
    objects.pop_back();
    EXPECT_EQ(totals["total"].number, expected_.size()) << what;
    EXPECT_EQ(totals["converted"].number + totals["unchanged"].number, objects.size()) << what;
    if (!totals.contains("interrupted")) {
      // The signal came once the closing line was written: the report is
      // the whole run's.
      EXPECT_EQ(objects.size(), expected_.size()) << what;
    } else {
      ++interrupted;
      EXPECT_EQ(totals["interrupted"].text, "SIGTERM") << what;
      EXPECT_EQ(totals["not_converted"].number, expected_.size() - objects.size()) << what;
    }
    std::set<std::string> named;
    for (JsonObject& object : objects) {
      EXPECT_TRUE(object["result"].text == "converted" || object["result"].text == "unchanged")
          << what << ": " << object["file"].text << " " << object["result"].text;
      named.insert(object["output"].text);
    }
    EXPECT_EQ(named.size(), objects.size()) << what << ": a file named twice";
    const std::set<std::string> onDisk = regularFiles(path("out"));
    for (const std::string& name : onDisk) EXPECT_EQ(named.count(name), 1U) << what << ": not named: " << name;
    for (const std::string& name : named)
      EXPECT_EQ(onDisk.count(name), 1U) << what << ": named, missing: " << name;
  }
  EXPECT_GT(interrupted, 0) << "no run was interrupted with a report under way";
}

}  // namespace
