// The conversion of many files by one process: the entries of the paths
// given (walked, listed), where each one's output goes, and the run that
// converts them on several threads, each file exactly as a run of quillix
// would convert it, and reports them in the order of the walk.
#pragma once

#include <cstddef>
#include <cstdint>
#include <deque>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "platform/toolkit/tree_files.h"
#include "substitution/inverse_table.h"
#include "substitution/substitution_table.h"
#include "substitution/undo_transcoder.h"

namespace dat {

struct ConvertSettings {
  enum class Mode { into, inPlace };
  Mode mode = Mode::into;
  std::string into;  // the directory of the outputs, for Mode::into
  bool skipBinary = false;
  // Skip a file that is UTF-8 text as a whole and holds a character of
  // several bytes (plain ASCII is converted).
  bool skipUtf8 = false;
  // With Mode::into: a file skipped as binary or as UTF-8 is copied
  // unchanged to its output, written aside and renamed as outputs are.
  bool copySkipped = false;
  // Nothing is written (not even the --into directory): each entry is
  // settled as the run would settle it, as far as reading tells.
  bool dryRun = false;
  bool keepTimes = false;
  unsigned jobs = 1;
  // Where set, each file is read back through this inverse of the table
  // instead (it must outlive the run); a file it cannot read whole fails,
  // nothing written for it. Never with skipUtf8.
  const substitution::InverseTable* undo = nullptr;
  // With undo: this byte is written for each unit the inverse cannot read,
  // and the file goes on.
  std::optional<unsigned char> substitute;
};

// A path given on the command line (a file, or a directory to walk), or one
// of a list (--files-from), which must be a file.
struct ConvertOperand {
  std::string path;
  bool listed = false;
};

enum class EntryResult { converted, unchanged, skipped, failed };

// Why an entry was skipped or failed: its kind, and what its text names.
// The kind alone decides the entry's result (the kinds down to alreadyUtf8
// are skips), and the text (ConvertEntry::reason) is made from it by
// text(), nowhere else.
struct EntryReason {
  enum class Kind {
    symbolicLink,   // "symbolic link"
    notRegular,     // "not a regular file"
    temporaryFile,  // "a temporary file of a run in progress"
    sameFile,       // "the same file as OTHER" (in place: met before)
    looksBinary,    // "looks binary: NUL at offset OFFSET"
    alreadyUtf8,    // "already UTF-8"
    unreachable,    // the file or its directory cannot be had: the host's reason
    isDirectory,    // "is a directory": a listed name
    absoluteName,   // "an absolute name has no place under NAME"
    parentName,     // "a name with .. has no place under NAME"
    noName,         // "no name to place under NAME"
    sharedOutput,   // "its output NAME is the output of OTHER too"
    cannotRead,     // "cannot read: " and the host's reason
    cannotUndo,     // "byte N (line L): E2 82 AC has no byte in this table"
    cannotMake,     // "cannot make NAME: " and the reason
    cannotWrite,    // "cannot write NAME: " and the reason
    cannotReplace,  // "cannot replace it: " and the reason
    outOfMemory,    // "out of memory"
  };
  Kind kind = Kind::unreachable;
  platform::Status status;  // the host's failure, where there is one
  std::string name;         // the output, or the directory named
  std::string other;        // the other file named
  std::uint64_t offset = 0;
  substitution::Unreadable unreadable;  // what the inverse could not read

  bool skips() const { return kind <= Kind::alreadyUtf8; }
  // A skip of a file's bytes, not of what the name is: one that
  // --copy-skipped copies.
  bool skipsContent() const { return kind == Kind::looksBinary || kind == Kind::alreadyUtf8; }
  // Lower case, names quoted as quotedName() quotes them. A file that
  // changed under the run is told as that, whatever step met it.
  std::string text() const;
};

struct ConvertEntry {
  std::string file;    // as walked or given
  std::string output;  // its output's name; empty where it has none
  EntryResult result = EntryResult::converted;
  bool copied = false;   // skipped, and copied unchanged to `output`
  bool pending = false;  // still to be converted
  std::uint64_t bytesIn = 0;
  std::uint64_t bytesOut = 0;
  // With undo and substitute: the units written as the substitute byte.
  std::uint64_t substituted = 0;
  EntryReason why;     // of a skip or a failure
  std::string reason;  // its text
  // What a converted file did not keep of its old self (an attribute that
  // could not be set); empty when it kept everything.
  std::string warning;

  // Where the file is: `name` below the plan's directory `base`, and its
  // output's `outputName` below the --into directory. Only these are opened
  // during the run, never `file` or `output`.
  std::size_t base = 0;
  std::string name;
  std::string outputName;
  platform::FileIdentity identity;  // the file the plan met
};

// A directory that a run opens by its path: a directory given, or the one
// that holds a file given or listed; and the --into directory. Each must
// be the directory the plan met.
struct ConvertBase {
  std::string path;
  platform::FileIdentity identity;
};

struct ConvertPlan {
  std::deque<ConvertEntry> entries;
  // Not empty when the run is refused before anything is written (one line,
  // no line end): the output directory inside a tree to walk, an output
  // that is an input, an --into that is no directory.
  std::string refusal;
  std::uint64_t bytes = 0;  // of the files to convert, where sizes were taken
  std::vector<ConvertBase> bases;
  ConvertBase into;
  // The files to convert: no output may be written over one of them.
  platform::FileIdentities inputs;
};

// The output's name of a file whose name, relative to what it is placed by,
// is `relative`: `into`/`relative`, without "./" parts. Empty, with
// `problem` set, for an absolute name or one that holds "..".
std::string outputUnder(const std::string& into, const std::string& relative, std::string& problem);

// The entries of `operands` in order: a directory operand walked (its files
// to convert, its links and special files skipped, the temporary files of
// runs in progress passed over), a file operand or a listed file as it is;
// with each one's output, and the failures that are known before a file is
// opened (an output name shared with an earlier entry, a listed directory,
// a missing path, a file met under another name before, which --in-place
// skips). Makes the --into directory where it is missing, but for a dry
// run. With `withSizes`, the bytes to convert are counted.
ConvertPlan planConversion(const std::vector<ConvertOperand>& operands, const ConvertSettings& settings,
                           bool withSizes);

// What the run tells its caller as it goes, always from the calling thread.
struct ConvertProgress {
  std::size_t filesDone = 0;
  std::uint64_t bytesDone = 0;
};
struct ConvertReporter {
  // Each entry, in the order of the plan, once it is settled (after an
  // interruption, those that the run got to).
  std::function<void(const ConvertEntry&)> entry;
  // Now and then, at most every 10 ms, while files are converted.
  std::function<void(const ConvertProgress&)> progress;
  // Once, where an interruption stopped the run (its signal), after the
  // entries reported; the process then ends by the signal.
  std::function<void(int)> interrupted = nullptr;
};

// Converts the pending entries of `plan` through `table` (or back through
// settings.undo), on up to `settings.jobs` threads, each thread taking the
// files of a directory at a time, and reports every entry in order. A
// thread that the host cannot start is done without: where none can be, the
// calling thread converts the files itself. Where the caller holds the interruptions off
// (platform::holdInterrupts()), one that comes stops the run and the process
// ends in here: the temporary files in progress are removed and no entry is
// begun any more; SIGXCPU and SIGPIPE then end the process at once. After
// the others a second interruption ends it at once, and the run reports, in
// order, every entry settled before, and each one under way whose output was
// placed (it is waited for); the others are given up, their outputs as they
// were. Then `reporter.interrupted` closes the report, and the process ends
// by the signal.
void runConversion(ConvertPlan& plan, const substitution::SubstitutionTable& table,
                   const ConvertSettings& settings, const ConvertReporter& reporter);

}  // namespace dat
