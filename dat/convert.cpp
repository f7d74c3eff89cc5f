/*
 * Converts many files in one run through one substitution table, or through its inverse with
 * --undo. runConvert goes from the command line to a ConvertRequest, then to the table, the
 * operands and a plan, and each of these steps can end the run with a status before any conversion
 * starts. runConversion then works through the plan and calls back into a Report, which writes the
 * line or JSON object for an entry, drives the progress line and counts results for the closing
 * line. Signals are held during the conversion, so that the closing line is written before the
 * process ends by one.
 */
#include "dat/convert.h"

#include <chrono>
#include <cstdio>
#include <optional>

#include "dat/byte_text.h"
#include "dat/stats_report.h"
#include "dat/table_file.h"
#include "dat/tree_convert.h"
#include "dat/undo_table.h"
#include "platform/host/console.h"
#include "platform/host/file.h"
#include "platform/host/process.h"
#include "platform/toolkit/tree_files.h"
#include "platform/toolkit/tree_interrupts.h"
#include "settings/settings_switch.h"

namespace dat {
namespace {

// The upper bound for --jobs. The help of that option in convert() spells 1024 out, and parseJobs
// limits the text to four digits, so a change here has to reach both.
constexpr unsigned kMostJobs = 1024;

std::string help() {
  return "Converts many files, each exactly as quillix FILE OUT /N would. A PATH\n"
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
         "  -j, --jobs N       N files at once (default: the CPUs the process may use)\n"
         "  --json             one JSON object a file, then one for the totals\n"
         "  --skip-binary      skip files with a NUL byte in their first 64 KiB\n"
         "  --skip-utf8        skip files that are UTF-8 as a whole and hold a\n"
         "                     character of several bytes (ASCII is converted)\n"
         "  --copy-skipped     with --into: copy the files skipped as binary or UTF-8\n"
         "                     unchanged, so that the new tree is complete\n"
         "  --undo             convert back: each file read through the inverse of\n"
         "                     the table (a file it cannot read whole fails with its\n"
         "                     place, its output not written)\n"
         "  --substitute HEX   with --undo: write the byte HEX (as 3F) for each\n"
         "                     character the table has no byte for, and count them\n"
         "  --dry-run          write nothing; report what the run would, as it would\n"
         "  --keep-times       give each output its input's access and modification\n"
         "                     times\n"
         "  --progress WHEN    a progress line on standard error: auto (when it is a\n"
         "                     terminal, the default), always or never\n"
         "  -h, --help         show this text\n"
         "Failures and skips go to standard error as PATH: error: TEXT and\n"
         "PATH: skipped: REASON; a closing line to standard output counts the files.\n"
         "Exit status: 0 every file converted, unchanged or skipped, 1 some failed,\n"
         "2 quillix would refuse the settings file, 3 it cannot be found or read,\n"
         "7 its table cannot be undone (--undo; nothing read or written), 64 bad\n"
         "arguments (or an output that would be an input), 74 the report cannot be\n"
         "written.\n"
         "Interrupted (Ctrl-C, SIGTERM, SIGHUP), it starts no more files: the report\n"
         "names the files it got to, its closing line says it was interrupted, and\n"
         "the run ends by the signal.\n"
         "Example: quillix-dat convert /1 --into new old\n"
         "Back: quillix-dat convert /1 --undo --into old-again new\n";
}

const Subcommand& convert() {
  static const Subcommand subcommand("convert",
                                     {{"--table", "", "a settings file"},
                                      {"--into", "", "a directory"},
                                      {"--in-place", "", ""},
                                      {"--files-from", "", "a list of files"},
                                      {"-0", "", ""},
                                      {"--jobs", "-j", "a number from 1 to 1024"},
                                      {"--json", "", ""},
                                      {"--skip-binary", "", ""},
                                      {"--skip-utf8", "", ""},
                                      {"--copy-skipped", "", ""},
                                      {"--undo", "", ""},
                                      {"--substitute", "", kSubstituteNeeds},
                                      {"--dry-run", "", ""},
                                      {"--keep-times", "", ""},
                                      {"--progress", "", "a value: auto, always or never"}},
                                     help, true);
  return subcommand;
}

// Accepts digits only, so "+8" and "8 " are refused. `jobs` is written only on success; on false
// it keeps the caller's value.
bool parseJobs(const std::string& text, unsigned& jobs) {
  // Four digits give at most 9999, so the sum below cannot overflow before the range is checked.
  // Leading zeros count towards the length: "0016" is 16, but "00016" is refused.
  if (text.empty() || text.size() > 4) return false;
  unsigned value = 0;
  for (const char c : text) {
    if (c < '0' || c > '9') return false;
    value = value * 10 + static_cast<unsigned>(c - '0');
  }
  // Zero must be refused here, because settingsOf takes 0 to mean that --jobs was not given.
  if (value == 0 || value > kMostJobs) return false;
  jobs = value;
  return true;
}

// The names of a list: one a line, or each ended by a NUL byte; empty ones
// are left out.
std::vector<std::string> listedNames(const std::string& text, bool nulEnded) {
  std::vector<std::string> names;
  // Only this one character ends a name. In a list with CR LF line ends the CR therefore stays
  // part of each name, and with NUL ends a name may hold a line feed.
  const char end = nulEnded ? '\0' : '\n';
  std::size_t start = 0;
  while (start < text.size()) {
    std::size_t stop = text.find(end, start);
    // The last name needs no end character: "a\n\nb" gives "a" and "b", the empty name between
    // them being dropped by the test below.
    if (stop == std::string::npos) stop = text.size();
    if (stop > start) names.push_back(text.substr(start, stop - start));
    // After an unended last name this is one past the text's size, which ends the loop.
    start = stop + 1;
  }
  return names;
}

// These words are the values of "result" in the JSON report, and entryJson puts them between
// quotes without escaping, so they must stay plain.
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

// With `substituting` (--undo --substitute), each object counts the
// characters written as the substitute byte.
std::string entryJson(const ConvertEntry& entry, bool substituting) {
  // Decides two fields: "output" is a name when the file was written or copied, else null, and
  // "error" is null when written, else the reason. A skipped file that was copied therefore has
  // both an output and a reason.
  const bool written = entry.result == EntryResult::converted || entry.result == EntryResult::unchanged;
  std::string json = R"({"file":)" + jsonString(entry.file);
  json += R"(,"output":)" + (written || entry.copied ? jsonString(entry.output) : "null");
  json += R"(,"result":")" + std::string(resultName(entry.result)) + '"';
  // A skipped file copied to the new tree: its output is the copy.
  if (entry.copied) json += R"(,"copied":true)";
  json += R"(,"bytes_in":)" + std::to_string(entry.bytesIn);
  json += R"(,"bytes_out":)" + std::to_string(entry.bytesOut);
  if (substituting) json += R"(,"substituted":)" + std::to_string(entry.substituted);
  json += R"(,"error":)" + (written ? "null" : jsonString(entry.reason));
  return json + "}\n";
}

std::string mebibytes(std::uint64_t bytes) {
  char text[32];
  // One decimal: 1572864 bytes give "1.5". Even the largest 64-bit count needs only 16 characters,
  // so the buffer is ample.
  std::snprintf(text, sizeof text, "%.1f", static_cast<double>(bytes) / (1024.0 * 1024.0));
  return text;
}

// The progress line on standard error: redrawn in place, erased before any
// other line is written there and at the end.
class ProgressLine {
 public:
  // The clock starts with the object, so the rate shown is the average since construction and not
  // the current speed. `files` and `bytes` are the totals that the progress is measured against.
  ProgressLine(bool shown, std::size_t files, std::uint64_t bytes)
      : shown_(shown), files_(files), bytes_(bytes), start_(std::chrono::steady_clock::now()) {}

  void update(const ConvertProgress& progress) {
    if (!shown_) return;
    const auto now = std::chrono::steady_clock::now();
    // At most one redraw in 100 ms, however fast files finish. The first update is drawn at once,
    // and so is the first after erase(), since both find drawn_ false. An update that falls in the
    // interval is dropped, so the last figures shown may lag behind the real ones.
    if (drawn_ && now - last_ < std::chrono::milliseconds(100)) return;
    last_ = now;
    drawn_ = true;
    const double seconds = std::chrono::duration<double>(now - start_).count();
    const double rate = seconds > 0 ? static_cast<double>(progress.filesDone) / seconds : 0;
    std::string text = "\rconvert: " + std::to_string(progress.filesDone) + "/" + std::to_string(files_) +
                       " files, " + mebibytes(progress.bytesDone) + "/" + mebibytes(bytes_) + " MiB";
    // Until a file is done the rate is 0 and there is no estimate; the test also keeps the
    // division below from dividing by zero.
    if (rate > 0) {
      // With 250 of 1000 files done after 50 seconds the rate is 5 files/s, and the 750 left take
      // 150 seconds, shown as "2:30 left". filesDone must not exceed files_, or the unsigned
      // difference wraps to a huge number.
      const auto left = static_cast<unsigned long>(static_cast<double>(files_ - progress.filesDone) / rate);
      char tail[64];
      std::snprintf(tail, sizeof tail, ", %.0f files/s, %lu:%02lu left", rate, left / 60, left % 60);
      text += tail;
    }
    // The carriage return at the start of the text goes back to the first column, and the escape
    // sequence clears what a longer earlier line left behind. There is no line end, so the next
    // redraw lands on the same line.
    platform::writeStandardError(text + "\x1b[K");
  }

  // Writes nothing unless a line is on the screen. With progress switched off drawn_ never becomes
  // true, so no escape sequence reaches standard error and callers need not ask first.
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
  // Read only while drawn_ is true, and update() sets both together, so it needs no starting
  // value.
  std::chrono::steady_clock::time_point last_;
  bool drawn_ = false;
};

}  // namespace

// Both the normal closing line and the one for an unreadable list come from here. With 5
// converted, 3 not converted and "SIGINT" as the interruption it gives "8 files: 5 converted, 0
// unchanged, 0 skipped, 0 failed, 3 not converted, interrupted by SIGINT".
std::string convertSummaryText(std::size_t converted, std::size_t unchanged, std::size_t skipped,
                               std::size_t failed, std::size_t notConverted, const char* interruption) {
  // The files not reached belong to the total in either case, but are named only when there is an
  // interruption, so callers without one are expected to pass 0.
  const std::size_t total = converted + unchanged + skipped + failed + notConverted;
  std::string text = std::to_string(total) + (total == 1 ? " file: " : " files: ") + std::to_string(converted) +
                     " converted, " + std::to_string(unchanged) + " unchanged, " + std::to_string(skipped) +
                     " skipped, " + std::to_string(failed) + " failed";
  if (interruption != nullptr) {
    text += ", " + std::to_string(notConverted) + " not converted, interrupted by " + interruption;
  }
  return text + "\n";
}

namespace {

// What the command line asks for.
struct ConvertRequest {
  // When this is not set, the digit selects the settings file.
  std::optional<std::string> tableName;  // --table
  char digit = '0';                      // of /N
  std::vector<std::string> paths;
  std::vector<std::string> lists;  // --files-from, in order
  bool nulEnded = false;
  bool json = false;
  bool undo = false;
  // The units the inverse cannot read are told as characters (else bytes).
  bool undoesUtf8 = false;
  bool progressShown = false;
  // Filled in stages: settingsOf gives the base, parseRequest adds the substitute byte, and
  // runConvert sets the undo pointer once the inverse exists. It is complete only when
  // planConversion is called.
  ConvertSettings settings;
};

// What the run does to each file, as the checked command line `line` asks.
ConvertSettings settingsOf(const SubcommandLine& line, const std::string& into, unsigned jobs) {
  ConvertSettings settings;
  // parseRequest has made sure that exactly one of --in-place and --into was given, so the absence
  // of the first means the second. `into` is empty for an in-place run.
  settings.mode = line.given("--in-place") ? ConvertSettings::Mode::inPlace : ConvertSettings::Mode::into;
  settings.into = into;
  settings.skipBinary = line.given("--skip-binary");
  settings.skipUtf8 = line.given("--skip-utf8");
  settings.copySkipped = line.given("--copy-skipped");
  settings.dryRun = line.given("--dry-run");
  settings.keepTimes = line.given("--keep-times");
  settings.jobs = jobs != 0 ? jobs : platform::treeJobs();
  return settings;
}

// Reads the command line into `request`. Returns the status where it ends
// the command: help given, or the line refused.
std::optional<ExitStatus> parseRequest(const std::vector<std::string>& words, ConvertRequest& request) {
  SubcommandLine line;
  if (const std::optional<ExitStatus> ended = convert().read(words, line)) return ended;
  request.tableName = line.value("--table");
  if (tableGivenTwice(line)) return convert().refuse(kTableOnce);
  request.digit = line.digit.value_or('0');
  const std::optional<std::string> into = line.value("--into");
  const bool inPlace = line.given("--in-place");
  // The two are equal when both or neither was given, and both cases are refused; the message
  // tells them apart. Past this point exactly one of them holds.
  if (into.has_value() == inPlace) {
    return convert().refuse(inPlace ? "give --into DIR or --in-place, not both" : "give --into DIR or --in-place");
  }
  if (into && into->empty()) return convert().refuse("--into needs a directory");
  if (inPlace && line.given("--copy-skipped")) return convert().refuse("--copy-skipped goes with --into");
  // The option may be repeated, so the given options are walked instead of asking for a single
  // value. The lists keep the order of the command line.
  for (const SubcommandLine::Given& option : line.options) {
    if (option.name == "--files-from") request.lists.push_back(option.value);
  }
  request.nulEnded = line.given("-0");
  if (request.nulEnded && request.lists.empty()) return convert().refuse("-0 goes with --files-from");
  if (line.operands.empty() && request.lists.empty()) return convert().refuse("no PATH to convert");
  // A missing PATH spelled as the switch was meant as one: the run would
  // otherwise go on with the wrong table.
  for (const std::string& path : line.operands) {
    // Only a path that has the whole form of a switch is tried, and only notFound refuses it. A
    // file that really has such a name goes on as an ordinary PATH, and one that fails to open for
    // another reason is left to the run itself.
    if (!settings::switchDigit(path, settings::SwitchForm::whole)) continue;
    const platform::Result<platform::File> file = platform::openForReading(path);
    if (file.status.kind() != platform::ErrorKind::notFound) continue;
    return convert().refuse("cannot open " + quotedName(path) + ": " + reasonText(file.status) +
                            switchHint("convert", path, "PATH"));
  }
  const UndoRequest undo = undoRequest(line);
  if (!undo.problem.empty()) return convert().refuse(undo.problem);
  request.undo = undo.undo;
  // Stays 0 when --jobs is absent, which makes settingsOf ask platform::treeJobs().
  unsigned jobs = 0;
  if (const std::optional<std::string> given = line.value("--jobs")) {
    if (!parseJobs(*given, jobs))
      return convert().refuse("--jobs takes a number from 1 to " + std::to_string(kMostJobs));
  }
  const std::string when = line.value("--progress").value_or("auto");
  if (when != "auto" && when != "always" && when != "never") {
    return convert().refuse("--progress takes auto, always or never, not " + when);
  }
  request.paths = line.operands;
  request.json = line.given("--json");
  // Whether standard error is a terminal matters only for auto; always draws the line even into a
  // file or a pipe.
  request.progressShown = when == "always" || (when == "auto" && platform::standardErrorIsTerminal());
  request.settings = settingsOf(line, into.value_or(""), jobs);
  // Has to come after settingsOf, whose result replaces the whole of request.settings and would
  // wipe a byte set earlier.
  if (undo.options.substitute) request.settings.substitute = undo.options.substituteByte;
  return std::nullopt;
}

// The paths given, then the names of each list. A list that cannot be read
// ends the run before anything is converted: the status is returned.
std::optional<ExitStatus> readOperands(const ConvertRequest& request, std::vector<ConvertOperand>& operands) {
  // The flag tells a PATH (false) from a name read out of a list (true): a directory given as a
  // PATH is walked, while a listed one fails.
  for (const std::string& path : request.paths) operands.push_back({path, false});
  for (const std::string& list : request.lists) {
    const platform::Result<std::string> text = platform::readWholeFile(list);
    if (!text.status.ok()) {
      platform::writeStandardError(cannotOpenText(list, text.status));
      // Nothing is converted, and the closing line counts the list as the
      // one file that failed, so that it agrees with the status.
      platform::writeStandardOutput(
          request.json ? "{\"total\":1,\"converted\":0,\"unchanged\":0,\"skipped\":0,\"failed\":1}\n"
                       : convertSummaryText(0, 0, 0, 1));
      return ExitStatus::someFailed;
    }
    // -0 applies to all the lists of the run, not just to the one it stands next to. The names may
    // be moved out because the vector is a temporary that lives until the loop ends.
    for (std::string& name : listedNames(text.value, request.nulEnded))
      operands.push_back({std::move(name), true});
  }
  return std::nullopt;
}

// The run's report: a line for each skip, failure and warning on standard
// error, with --json an object for each entry on standard output, the
// progress line, and the closing line.
class Report {
 public:
  // Takes its totals from the plan before the conversion runs. The closing line counts all entries
  // of the plan, whereas the progress line counts only the pending ones, so the two totals can
  // differ.
  Report(const ConvertPlan& plan, const ConvertRequest& request)
      : json_(request.json),
        substitute_(request.settings.substitute),
        utf8_(request.undoesUtf8),
        total_(plan.entries.size()),
        progress_(request.progressShown, pendingOf(plan), plan.bytes) {}

  void entry(const ConvertEntry& entry) {
    // The enum value is the index, so the values of EntryResult must stay within the four slots of
    // counts_. Each entry may be reported only once, or close() would count it twice.
    ++counts_[static_cast<std::size_t>(entry.result)];
    if (entry.result == EntryResult::failed || entry.result == EntryResult::skipped) {
      // Without this the message would be appended to the progress line. The next update draws the
      // line again below the message.
      progress_.erase();
      platform::writeStandardError(quotedName(entry.file) +
                                   (entry.result == EntryResult::failed ? ": error: " : ": skipped: ") +
                                   entry.reason + "\n");
    }
    if (!entry.warning.empty()) {
      progress_.erase();
      platform::writeStandardError(quotedName(entry.file) + ": warning: " + entry.warning + "\n");
    }
    // Dereferences substitute_, so an entry may count substituted characters only in a run that
    // has a substitute byte.
    if (entry.substituted > 0) {
      progress_.erase();
      platform::writeStandardError(quotedName(entry.file) + ": " +
                                   substitutedText(entry.substituted, utf8_, *substitute_) + "\n");
    }
    substituted_ += entry.substituted;
    // With --json an object is written for failed and skipped entries too, in addition to their
    // lines on standard error, so standard output alone tells the whole result.
    if (json_) platform::writeStandardOutput(entryJson(entry, substitute_.has_value()));
  }

  void progress(const ConvertProgress& done) { progress_.update(done); }

  // The closing line. After an interruption (its signal) the report has
  // named the files that the run got to; the others were not converted,
  // and the line counts them. Returns the failures.
  std::size_t close(int interruption) {
    progress_.erase();
    const std::size_t converted = count(EntryResult::converted);
    const std::size_t unchanged = count(EntryResult::unchanged);
    const std::size_t skipped = count(EntryResult::skipped);
    const std::size_t failed = count(EntryResult::failed);
    // What the plan holds beyond the entries reported so far: of 10 entries with 6 converted, 1
    // unchanged, 1 skipped and 1 failed, 1 was not reached. The subtraction cannot go below zero
    // as long as no entry is reported twice.
    const std::size_t notConverted = total_ - (converted + unchanged + skipped + failed);
    const char* const signalName = interruption != 0 ? platform::interruptName(interruption) : nullptr;
    if (json_) {
      std::string totals = "{\"total\":" + std::to_string(total_) + ",\"converted\":" + std::to_string(converted) +
                           ",\"unchanged\":" + std::to_string(unchanged) +
                           ",\"skipped\":" + std::to_string(skipped) + ",\"failed\":" + std::to_string(failed);
      if (substitute_) totals += ",\"substituted\":" + std::to_string(substituted_);
      // The two extra keys appear only after an interruption, so a reader of the JSON can take
      // their presence as the sign of a run cut short.
      if (signalName != nullptr) {
        totals +=
            ",\"not_converted\":" + std::to_string(notConverted) + ",\"interrupted\":" + jsonString(signalName);
      }
      platform::writeStandardOutput(totals + "}\n");
    } else {
      platform::writeStandardOutput(
          convertSummaryText(converted, unchanged, skipped, failed, notConverted, signalName));
    }
    // A report cut short by a closed pipe ends the run by SIGPIPE, as a
    // filter in a pipeline ends; a full disk is told by the caller (74).
    platform::ignoreFailure(platform::finishStandardOutput());
    return failed;
  }

 private:
  // Static because the constructor calls it while members are still being initialised; it relies
  // on the plan alone.
  static std::size_t pendingOf(const ConvertPlan& plan) {
    std::size_t files = 0;
    for (const ConvertEntry& planned : plan.entries) files += planned.pending ? 1 : 0;
    return files;
  }
  std::size_t count(EntryResult result) const { return counts_[static_cast<std::size_t>(result)]; }

  bool json_;
  // Its presence also decides whether the JSON objects carry "substituted", so the key appears
  // with 0 for a file that needed no substitute.
  std::optional<unsigned char> substitute_;
  bool utf8_;
  std::uint64_t substituted_ = 0;
  std::size_t total_;
  ProgressLine progress_;
  std::size_t counts_[4] = {};
};

// Converts the entries of `plan`, reporting them, and closes the report.
ExitStatus runAndReport(ConvertPlan& plan, const substitution::SubstitutionTable& table,
                        const ConvertRequest& request) {
  // The callbacks below capture this object by reference, so it must outlive runConversion.
  Report report(plan, request);
  ConvertReporter reporter;
  reporter.entry = [&](const ConvertEntry& entry) { report.entry(entry); };
  reporter.progress = [&](const ConvertProgress& done) { report.progress(done); };
  reporter.interrupted = [&](int signal) { report.close(signal); };
  // Must come before the conversion starts: a signal is then kept until waitForInterrupt asks for
  // it, and cannot end the process between an output and its line in the report.
  platform::holdInterrupts();
  runConversion(plan, table, request.settings, reporter);
  // One that came as the last file settled: the run says so all the same.
  const int late = platform::waitForInterrupt(0);
  // With no signal `late` is 0 and the closing line is the ordinary one. The report is closed
  // before endByInterrupt, since nothing could be written after the process has ended.
  const std::size_t failed = report.close(late);
  if (late != 0) platform::endByInterrupt(late);
  // One during the closing line still ends the run by it, for a shell that
  // stops its script on an interrupted command.
  const int signal = platform::waitForInterrupt(0);
  if (signal != 0) platform::endByInterrupt(signal);
  return failed > 0 ? ExitStatus::someFailed : ExitStatus::success;
}

}  // namespace

ExitStatus runConvert(const std::vector<std::string>& words) {
  ConvertRequest request;
  if (const std::optional<ExitStatus> ended = parseRequest(words, request)) return *ended;
  // The table first: a refused one ends the command before any file is
  // touched.
  const TableFile table = chosenTable(request.tableName, request.digit);
  // From here on the table is known to be usable; any other outcome supplies both its message and
  // its status through refuse().
  if (table.outcome != TableFile::Outcome::ok) return table.refuse();
  // So is one whose way back is ambiguous.
  std::optional<UndoTable> undo;
  if (request.undo) {
    undo = undoTable("convert", table.facts.name, table.facts.table);
    if (!undo->inverse) return undo->refuse();
    // Points at the inverse held by `undo`, which is declared outside this block so that it lives
    // through planning and conversion. Moving or resetting `undo` later would leave the settings
    // with a dangling pointer.
    request.settings.undo = &*undo->inverse;
    request.undoesUtf8 = undo->inverse->utf8();
  }
  std::vector<ConvertOperand> operands;
  if (const std::optional<ExitStatus> ended = readOperands(request, operands)) return *ended;
  // Planned only after the undo pointer is set, because the settings are handed over here and
  // again, unchanged, to the conversion.
  ConvertPlan plan = planConversion(operands, request.settings, request.progressShown);
  // A refusal applies to the run as a whole and converts nothing, such as when an output would be
  // one of the inputs. It counts as a usage error (64), not as a failed file (1).
  if (!plan.refusal.empty()) {
    platform::writeStandardError("quillix-dat: " + plan.refusal + "\n");
    return ExitStatus::usage;
  }
  // Once for the run: what no file's undo brings back.
  if (undo) platform::writeStandardError(deletedBytesLine("convert", undo->check.deleted));
  return runAndReport(plan, table.facts.table, request);
}

}  // namespace dat
