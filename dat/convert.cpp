#include "dat/convert.h"

#include <chrono>
#include <cstdio>

#include "dat/stats_report.h"
#include "dat/subcommand_line.h"
#include "dat/table_loading.h"
#include "dat/tree_convert.h"
#include "platform/console.h"
#include "platform/process.h"
#include "platform/tree_files.h"
#include "platform/tree_interrupts.h"

namespace dat {
namespace {

constexpr unsigned kMostJobs = 1024;

struct ConvertLine {
  bool help = false;
  bool tableGiven = false;
  char digit = '0';
  std::string tableName;
  bool intoGiven = false;
  bool inPlace = false;
  std::string into;
  std::vector<std::string> lists;
  bool nulEnded = false;
  bool jobsGiven = false;
  unsigned jobs = 1;
  bool json = false;
  bool skipBinary = false;
  bool keepTimes = false;
  enum class Progress { automatic, always, never } progress = Progress::automatic;
  std::vector<std::string> paths;
};

bool parseJobs(const std::string& text, unsigned& jobs) {
  if (text.empty() || text.size() > 4) return false;
  unsigned value = 0;
  for (const char c : text) {
    if (c < '0' || c > '9') return false;
    value = value * 10 + static_cast<unsigned>(c - '0');
  }
  if (value == 0 || value > kMostJobs) return false;
  jobs = value;
  return true;
}

// The switch counts only as the first word; every word after the options is
// a path, so that a file may be named /5 or -x (after "--").
bool parseConvertLine(const std::vector<std::string>& words, ConvertLine& line, std::string& problem) {
  std::size_t i = 0;
  if (!words.empty() && words[0].size() == 2 && words[0][0] == '/' && words[0][1] >= '0' && words[0][1] <= '9') {
    line.digit = words[0][1];
    i = 1;
  }
  const bool switchGiven = i == 1;
  // The value of an option: after '=' in the same word, else the next word.
  const auto value = [&](const std::string& word, const std::string& name, std::string& out) {
    if (word.size() > name.size()) {
      out = word.substr(name.size() + 1);
      return true;
    }
    if (i + 1 == words.size()) {
      problem = name + " needs a value";
      return false;
    }
    out = words[++i];
    return true;
  };
  const auto is = [](const std::string& word, const std::string& name) {
    return word == name || (word.size() > name.size() && word.compare(0, name.size() + 1, name + "=") == 0);
  };
  for (; i < words.size(); ++i) {
    const std::string& word = words[i];
    if (word == "--") {
      ++i;
      break;
    }
    if (word.empty() || word[0] != '-' || word == "-") break;
    std::string given;
    if (word == "-h" || word == "--help") {
      line.help = true;
      return true;
    }
    if (is(word, "--table")) {
      if (switchGiven || line.tableGiven) {
        problem = "give the table once: a switch /N or --table FILE";
        return false;
      }
      if (!value(word, "--table", line.tableName)) return false;
      line.tableGiven = true;
    } else if (is(word, "--into")) {
      if (line.intoGiven) {
        problem = "give --into once";
        return false;
      }
      if (!value(word, "--into", line.into)) return false;
      if (line.into.empty()) {
        problem = "--into needs a directory";
        return false;
      }
      line.intoGiven = true;
    } else if (word == "--in-place") {
      line.inPlace = true;
    } else if (is(word, "--files-from")) {
      if (!value(word, "--files-from", given)) return false;
      line.lists.push_back(given);
    } else if (word == "-0") {
      line.nulEnded = true;
    } else if (is(word, "--jobs") || word == "-j") {
      if (!value(word, word == "-j" ? "-j" : "--jobs", given)) return false;
      if (!parseJobs(given, line.jobs)) {
        problem = "--jobs takes a number from 1 to " + std::to_string(kMostJobs);
        return false;
      }
      line.jobsGiven = true;
    } else if (word == "--json") {
      line.json = true;
    } else if (word == "--skip-binary") {
      line.skipBinary = true;
    } else if (word == "--keep-times") {
      line.keepTimes = true;
    } else if (word == "--progress" || word == "--progress=always") {
      line.progress = ConvertLine::Progress::always;
    } else if (word == "--progress=auto") {
      line.progress = ConvertLine::Progress::automatic;
    } else if (word == "--progress=never") {
      line.progress = ConvertLine::Progress::never;
    } else {
      problem = "unknown option " + word;
      return false;
    }
  }
  line.paths.assign(words.begin() + static_cast<std::ptrdiff_t>(i), words.end());
  if (line.intoGiven == line.inPlace) {
    problem = line.inPlace ? "give --into DIR or --in-place, not both" : "give --into DIR or --in-place";
    return false;
  }
  if (line.paths.empty() && line.lists.empty()) {
    problem = "no PATH to convert";
    return false;
  }
  if (line.nulEnded && line.lists.empty()) {
    problem = "-0 goes with --files-from";
    return false;
  }
  return true;
}

// The names of a list: one a line, or each ended by a NUL byte; empty ones
// are left out.
std::vector<std::string> listedNames(const std::string& text, bool nulEnded) {
  std::vector<std::string> names;
  const char end = nulEnded ? '\0' : '\n';
  std::size_t start = 0;
  while (start < text.size()) {
    std::size_t stop = text.find(end, start);
    if (stop == std::string::npos) stop = text.size();
    if (stop > start) names.push_back(text.substr(start, stop - start));
    start = stop + 1;
  }
  return names;
}

const char* resultName(EntryResult result) {
  switch (result) {
    case EntryResult::converted:
      return "converted";
    case EntryResult::unchanged:
      return "unchanged";
    case EntryResult::skipped:
      return "skipped";
    case EntryResult::failed:
      break;
  }
  return "failed";
}

std::string entryJson(const ConvertEntry& entry) {
  const bool written = entry.result == EntryResult::converted || entry.result == EntryResult::unchanged;
  std::string json = R"({"file":)" + jsonString(entry.file);
  json += R"(,"output":)" + (written ? jsonString(entry.output) : "null");
  json += R"(,"result":")" + std::string(resultName(entry.result));
  json += R"(","bytes_in":)" + std::to_string(entry.bytesIn);
  json += R"(,"bytes_out":)" + std::to_string(entry.bytesOut);
  json += R"(,"error":)" + (written ? "null" : jsonString(entry.reason));
  return json + "}\n";
}

std::string mebibytes(std::uint64_t bytes) {
  char text[32];
  std::snprintf(text, sizeof text, "%.1f", static_cast<double>(bytes) / (1024.0 * 1024.0));
  return text;
}

// The progress line on standard error: redrawn in place, erased before any
// other line is written there and at the end.
class ProgressLine {
 public:
  ProgressLine(bool shown, std::size_t files, std::uint64_t bytes)
      : shown_(shown), files_(files), bytes_(bytes), start_(std::chrono::steady_clock::now()) {}

  void update(const ConvertProgress& progress) {
    if (!shown_) return;
    const auto now = std::chrono::steady_clock::now();
    if (drawn_ && now - last_ < std::chrono::milliseconds(100)) return;
    last_ = now;
    drawn_ = true;
    const double seconds = std::chrono::duration<double>(now - start_).count();
    const double rate = seconds > 0 ? static_cast<double>(progress.filesDone) / seconds : 0;
    std::string text = "\rconvert: " + std::to_string(progress.filesDone) + "/" + std::to_string(files_) +
                       " files, " + mebibytes(progress.bytesDone) + "/" + mebibytes(bytes_) + " MiB";
    if (rate > 0) {
      const auto left = static_cast<unsigned long>(static_cast<double>(files_ - progress.filesDone) / rate);
      char tail[64];
      std::snprintf(tail, sizeof tail, ", %.0f files/s, %lu:%02lu left", rate, left / 60, left % 60);
      text += tail;
    }
    platform::writeStandardError(text + "\x1b[K");
  }

  void erase() {
    if (!drawn_) return;
    drawn_ = false;
    platform::writeStandardError("\r\x1b[K");
  }

 private:
  bool shown_;
  std::size_t files_;
  std::uint64_t bytes_;
  std::chrono::steady_clock::time_point start_;
  std::chrono::steady_clock::time_point last_;
  bool drawn_ = false;
};

}  // namespace

std::string convertHelpText() {
  return "Usage: quillix-dat convert [/N | --table SETTINGS] (--into DIR | --in-place)\n"
         "                           [OPTION...] [--] PATH...\n"
         "Converts many files, each exactly as quillix FILE OUT /N would. A PATH\n"
         "that is a directory is walked (names sorted, hidden ones too; symbolic\n"
         "links and special files met are skipped). Each output is written aside\n"
         "and renamed into place: whole or absent. A file that cannot be replaced\n"
         "that way (other hard links, an owner or group that cannot be kept, a\n"
         "directory that takes no new file) fails, and is left as it is.\n"
         "  /N                 the settings file that quillix /N would use (default\n"
         "                     /0); only as the first word\n"
         "  --table SETTINGS   this settings file instead\n"
         "  --into DIR         write the output of DIRECTORY/PATH to DIR/PATH, and of\n"
         "                     a file named FILE to DIR/FILE\n"
         "  --in-place         replace each file by its conversion (unchanged files\n"
         "                     are left alone)\n"
         "  --files-from LIST  convert the files named in LIST too, one a line (- is\n"
         "                     standard input); a listed directory fails\n"
         "  -0                 with --files-from: names ended by NUL bytes\n"
         "  --jobs N           N files at once (default: the CPUs the process may use)\n"
         "  --json             one JSON object a file, then one for the totals\n"
         "  --skip-binary      skip files with a NUL byte in their first 64 KiB\n"
         "  --keep-times       give each output its input's access and modification\n"
         "                     times\n"
         "  --progress[=auto|always|never]  a progress line on standard error\n"
         "                     (auto: when it is a terminal)\n"
         "Failures and skips go to standard error as PATH: error: TEXT and\n"
         "PATH: skipped: REASON; a closing line to standard output counts the files.\n"
         "Exit status: 0 every file converted, unchanged or skipped, 1 some failed,\n"
         "2 quillix would refuse the settings file, 3 it cannot be found or read,\n"
         "64 bad arguments (or an output that would be an input), 74 the report\n"
         "cannot be written.\n";
}

std::string convertSummaryText(std::size_t converted, std::size_t unchanged, std::size_t skipped,
                               std::size_t failed) {
  const std::size_t total = converted + unchanged + skipped + failed;
  return std::to_string(total) + (total == 1 ? " file: " : " files: ") + std::to_string(converted) +
         " converted, " + std::to_string(unchanged) + " unchanged, " + std::to_string(skipped) + " skipped, " +
         std::to_string(failed) + " failed\n";
}

ConvertStatus runConvert(const std::vector<std::string>& words) {
  ConvertLine line;
  std::string problem;
  if (!parseConvertLine(words, line, problem)) {
    platform::writeStandardError("quillix-dat convert: " + problem +
                                 "\nUsage: quillix-dat convert --help tells how it is used\n");
    return ConvertStatus::usage;
  }
  if (line.help) {
    platform::writeStandardOutput(convertHelpText());
    return ConvertStatus::success;
  }

  // The table first: a refused one ends the command before any file is
  // touched.
  const LoadedTable loaded =
      line.tableGiven ? loadTable(line.tableName) : lookUpTable(line.digit, platform::programPath());
  if (loaded.outcome != LoadedTable::Outcome::ok) {
    platform::writeStandardError(loaded.message);
    return loaded.outcome == LoadedTable::Outcome::refused ? ConvertStatus::refused : ConvertStatus::unreadable;
  }

  std::vector<ConvertOperand> operands;
  for (const std::string& path : line.paths) operands.push_back({path, false});
  for (const std::string& list : line.lists) {
    const platform::Result<std::string> text = platform::readWholeFile(list);
    if (!text.status.ok()) {
      platform::writeStandardError(cannotOpenText(list, text.status));
      return ConvertStatus::failed;
    }
    for (std::string& name : listedNames(text.value, line.nulEnded)) operands.push_back({std::move(name), true});
  }

  ConvertSettings settings;
  settings.mode = line.inPlace ? ConvertSettings::Mode::inPlace : ConvertSettings::Mode::into;
  settings.into = line.into;
  settings.skipBinary = line.skipBinary;
  settings.keepTimes = line.keepTimes;
  settings.jobs = line.jobsGiven ? line.jobs : platform::usableCpus();
  const bool progressShown =
      line.progress == ConvertLine::Progress::always ||
      (line.progress == ConvertLine::Progress::automatic && platform::standardErrorIsTerminal());

  ConvertPlan plan = planConversion(operands, settings, progressShown);
  if (!plan.refusal.empty()) {
    platform::writeStandardError("quillix-dat convert: " + plan.refusal + "\n");
    return ConvertStatus::usage;
  }

  std::size_t counts[4] = {};
  std::size_t files = 0;
  for (const ConvertEntry& entry : plan.entries) files += entry.pending ? 1 : 0;
  ProgressLine progress(progressShown, files, plan.bytes);
  ConvertReporter reporter;
  reporter.entry = [&](const ConvertEntry& entry) {
    ++counts[static_cast<std::size_t>(entry.result)];
    if (entry.result == EntryResult::failed || entry.result == EntryResult::skipped) {
      progress.erase();
      platform::writeStandardError(
          entry.file + (entry.result == EntryResult::failed ? ": error: " : ": skipped: ") + entry.reason + "\n");
    }
    if (line.json) platform::writeStandardOutput(entryJson(entry));
  };
  reporter.progress = [&](const ConvertProgress& done) { progress.update(done); };
  platform::holdInterrupts();
  runConversion(plan, loaded.facts.table, settings, reporter);
  progress.erase();

  const std::size_t converted = counts[static_cast<std::size_t>(EntryResult::converted)];
  const std::size_t unchanged = counts[static_cast<std::size_t>(EntryResult::unchanged)];
  const std::size_t skipped = counts[static_cast<std::size_t>(EntryResult::skipped)];
  const std::size_t failed = counts[static_cast<std::size_t>(EntryResult::failed)];
  if (line.json) {
    platform::writeStandardOutput(
        "{\"total\":" + std::to_string(plan.entries.size()) + ",\"converted\":" + std::to_string(converted) +
        ",\"unchanged\":" + std::to_string(unchanged) + ",\"skipped\":" + std::to_string(skipped) +
        ",\"failed\":" + std::to_string(failed) + "}\n");
  } else {
    platform::writeStandardOutput(convertSummaryText(converted, unchanged, skipped, failed));
  }
  // A report cut short by a closed pipe ends the run by SIGPIPE, as a
  // filter in a pipeline ends; a full disk is told by the caller (74).
  platform::ignoreFailure(platform::finishStandardOutput());
  const int signal = platform::waitForInterrupt(0);
  if (signal != 0) platform::endByInterrupt(signal);
  return failed > 0 ? ConvertStatus::failed : ConvertStatus::success;
}

}  // namespace dat
