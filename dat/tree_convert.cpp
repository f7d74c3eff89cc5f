#include "dat/tree_convert.h"

#include <algorithm>
#include <atomic>
#include <cstring>
#include <deque>
#include <memory>
#include <mutex>
#include <optional>
#include <span>
#include <unordered_map>

#include "dat/byte_text.h"
#include "dat/subcommand.h"
#include "dat/undo_table.h"
#include "dat/utf8_text.h"
#include "platform/data/block_stream.h"
#include "platform/host/file.h"
#include "platform/host/thread.h"
#include "platform/toolkit/tree_files.h"
#include "platform/toolkit/tree_interrupts.h"
#include "substitution/transcoder.h"
#include "substitution/undo_transcoder.h"

namespace dat {
namespace {

// The most files of one directory that one thread takes at a time: enough
// that threads seldom meet in a directory, few enough that a big directory
// is still shared out.
constexpr std::size_t kFilesPerTask = 64;
// A NUL byte this early marks a file as binary.
constexpr std::size_t kBinaryWindow = std::size_t{64} * 1024;

EntryReason because(EntryReason::Kind kind, platform::Status status = {}, std::string name = {}) {
  EntryReason reason;
  reason.kind = kind;
  reason.status = std::move(status);
  reason.name = std::move(name);
  return reason;
}

// Ends `entry` for `reason`: skipped or failed, as its kind says.
void settle(ConvertEntry& entry, EntryReason reason) {
  entry.result = reason.skips() ? EntryResult::skipped : EntryResult::failed;
  entry.reason = reason.text();
  entry.why = std::move(reason);
  entry.pending = false;
}

// Ends `entry` converted or unchanged.
void settle(ConvertEntry& entry, EntryResult result) {
  entry.result = result;
  entry.reason.clear();
  entry.pending = false;
}

// The directory part of a name, for keeping each thread to its own
// directories.
std::string directoryPart(const std::string& name) {
  const std::size_t slash = name.rfind('/');
  return slash == std::string::npos ? std::string() : name.substr(0, slash);
}

// The last part of a name.
std::string lastPart(const std::string& name) {
  const std::size_t slash = name.rfind('/');
  return slash == std::string::npos ? name : name.substr(slash + 1);
}

bool inside(const std::string& inner, const std::string& outer) {
  if (inner == outer) return true;
  if (outer == "/") return true;
  return inner.size() > outer.size() && inner.compare(0, outer.size(), outer) == 0 && inner[outer.size()] == '/';
}

// What the table does, for telling unchanged files without a second look.
struct TableShape {
  bool identity = true;
  std::array<bool, substitution::kByteValues> changes{};
  std::array<std::uint64_t, substitution::kByteValues> lengths{};  // of each byte's output
  std::size_t changing = 0;
  unsigned char firstChanging = 0;
  // Every byte that changes, changes the length of the output: the output
  // then equals the input exactly when it is as long.
  bool lengthTells = true;
  // The way back: the bytes of the input that the undo changes wherever
  // they stand, the one-byte entries of the bytes the table mentions. Any
  // other change of the undo (a longer string read as one byte, a unit
  // substituted) makes the output shorter or is counted.
  std::array<bool, substitution::kByteValues> undoChanges{};
  bool undoChangesSome = false;

  explicit TableShape(const substitution::SubstitutionTable& table) {
    bool shrinks = false;
    bool grows = false;
    for (std::size_t b = 0; b < substitution::kByteValues; ++b) {
      const substitution::Entry& entry = table.lookup(static_cast<unsigned char>(b));
      lengths[b] = entry.length;
      if (entry.length == 1 && entry.text[0] == b) continue;
      changes[b] = true;
      if (entry.length == 1) undoChanges[entry.text[0]] = true;
      undoChangesSome = undoChangesSome || entry.length == 1;
      if (changing++ == 0) firstChanging = static_cast<unsigned char>(b);
      identity = false;
      if (entry.length == 0) shrinks = true;
      if (entry.length == 1) lengthTells = false;
      if (entry.length > 1) grows = true;
    }
    if (shrinks && grows) lengthTells = false;
  }

  // True when the table changes some byte of `bytes`.
  bool changesAny(std::span<const unsigned char> bytes) const {
    if (changing == 1) return std::memchr(bytes.data(), firstChanging, bytes.size()) != nullptr;
    return std::any_of(bytes.begin(), bytes.end(), [this](unsigned char c) { return changes[c]; });
  }

  // True when the undo changes some byte of `bytes` that stands alone.
  bool undoChangesAny(std::span<const unsigned char> bytes) const {
    return undoChangesSome &&
           std::any_of(bytes.begin(), bytes.end(), [this](unsigned char c) { return undoChanges[c]; });
  }

  // The length of the output of `bytes`.
  std::uint64_t outputLength(std::span<const unsigned char> bytes) const {
    std::uint64_t length = 0;
    for (const unsigned char c : bytes) length += lengths[c];
    return length;
  }
};

// The input's first block, already read, then the rest of the file.
class PrereadSource final : public platform::BlockSource {
 public:
  PrereadSource(platform::ByteSource& rest, std::span<unsigned char> buffer, std::size_t filled, bool ended)
      : rest_(rest), buffer_(buffer), filled_(filled), ended_(ended) {}

  platform::Result<platform::Block> next() override {
    if (filled_ > 0) {
      const platform::Block block{buffer_.data(), filled_};
      filled_ = 0;
      return {platform::Status::success(), block};
    }
    if (ended_) return {platform::Status::success(), platform::Block{buffer_.data(), 0}};
    const platform::Result<std::size_t> got = rest_.read(buffer_.data(), buffer_.size());
    if (!got.status.ok()) return {got.status, {}};
    if (got.value == 0) ended_ = true;
    return {platform::Status::success(), platform::Block{buffer_.data(), got.value}};
  }

 private:
  platform::ByteSource& rest_;
  std::span<unsigned char> buffer_;
  std::size_t filled_;
  bool ended_;
};

// What a thread needs for its files: its buffers, taken once, and the
// directories it last opened, kept for the next file in the same one.
struct Worker {
  const substitution::Transcoder& transcoder;
  const TableShape& shape;
  const substitution::Transcoder& copier;  // of a table that changes nothing
  const ConvertSettings& settings;
  const ConvertPlan& plan;
  platform::TemporaryFiles& temporaries;
  std::size_t slot;
  platform::BlockBuffers buffers;
  // Where the run undoes the table: this thread's reader of the inverse.
  std::optional<substitution::UndoTranscoder> undo;

  struct Directories {
    std::size_t baseIndex = 0;
    platform::HeldDirectory base;
    std::string inputName;  // of input, below base
    platform::HeldDirectory input;
    platform::HeldDirectory into;
    std::string outputName;  // of output, below into
    platform::HeldDirectory output;
  };
  Directories held;
};

// The directory that holds `entry`, opened below the plan's directory it
// was met in, which must still be the one the plan met.
platform::Status openInputDirectory(Worker& worker, const ConvertEntry& entry) {
  Worker::Directories& held = worker.held;
  const std::string directory = directoryPart(entry.name);
  if (!held.base.isOpen() || held.baseIndex != entry.base) {
    held.input = platform::HeldDirectory();
    const ConvertBase& base = worker.plan.bases[entry.base];
    platform::Result<platform::HeldDirectory> opened = platform::HeldDirectory::open(base.path, &base.identity);
    if (!opened.status.ok()) return opened.status;
    held.base = std::move(opened.value);
    held.baseIndex = entry.base;
  }
  if (!held.input.isOpen() || held.inputName != directory) {
    platform::Result<platform::HeldDirectory> below = held.base.below(directory, false);
    if (!below.status.ok()) return below.status;
    held.input = std::move(below.value);
    held.inputName = directory;
  }
  return platform::Status::success();
}

// The directory of `entry`'s output below the --into directory, made
// where it is missing with `make` (else missing: notFound).
platform::Status openOutputDirectory(Worker& worker, const ConvertEntry& entry, bool make) {
  Worker::Directories& held = worker.held;
  if (!held.into.isOpen()) {
    const ConvertBase& into = worker.plan.into;
    platform::Result<platform::HeldDirectory> opened = platform::HeldDirectory::open(into.path, &into.identity);
    if (!opened.status.ok()) return opened.status;
    held.into = std::move(opened.value);
  }
  const std::string directory = directoryPart(entry.outputName);
  if (!held.output.isOpen() || held.outputName != directory) {
    platform::Result<platform::HeldDirectory> below = held.into.below(directory, make);
    if (!below.status.ok()) return below.status;
    held.output = std::move(below.value);
    held.outputName = directory;
  }
  return platform::Status::success();
}

// Reads the start of `input` into `buffer`: the whole file where it fits.
// `ended` tells whether the end was met: a read that gives nothing, or the
// file's size read whole (the read that would give nothing is spared; a
// file of size 0 is read all the same, as those of /proc have bytes).
platform::Result<std::size_t> readStart(platform::TreeInput& input, std::span<unsigned char> buffer, bool& ended) {
  std::size_t filled = 0;
  ended = false;
  while (filled < buffer.size()) {
    const platform::Result<std::size_t> got = input.read(buffer.data() + filled, buffer.size() - filled);
    if (!got.status.ok()) return {got.status, 0};
    filled += got.value;
    if (got.value == 0 || (filled == input.size() && filled < buffer.size())) {
      ended = true;
      break;
    }
  }
  return {platform::Status::success(), filled};
}

// A file of one block, read already: the plain loop, with no set-up.
platform::Status convertSmall(const Worker& worker, platform::TreeInput& input, platform::AsideOutput& output,
                              std::size_t filled, bool ended, std::uint64_t& bytesOut) {
  PrereadSource source(input, worker.buffers.input(), filled, ended);
  platform::ByteBlockSink sink(output, worker.buffers.output());
  platform::Status status = worker.transcoder.run(source, sink);
  bytesOut = output.written();
  return status;
}

// A bigger file: the data path quillix uses, over files of its own.
// The blocks of `inner` until the run ends: a big file in flight is given
// up at its next block, not at its end.
class StoppingSource final : public platform::BlockSource {
 public:
  StoppingSource(platform::BlockSource& inner, const platform::TemporaryFiles& temporaries)
      : inner_(inner), temporaries_(temporaries) {}

  platform::Result<platform::Block> next() override {
    if (temporaries_.ending())
      return {platform::Status::failure(platform::ErrorKind::writeFailed, "the run is ending"), {}};
    return inner_.next();
  }

 private:
  platform::BlockSource& inner_;
  const platform::TemporaryFiles& temporaries_;
};

// Runs `convert` over the data path between Files of their own for `input`
// and `output` (a big file's way), then closes the output: the first
// failure, or success.
template <typename Convert>
platform::Status throughDataPath(const platform::BlockPlan& plan, const platform::TreeInput& input,
                                 const platform::AsideOutput& output, Convert convert) {
  platform::Result<platform::DataPath> path = platform::DataPath::reserve(plan);
  if (!path.status.ok()) return path.status;
  platform::Result<platform::File> in = input.reopen();
  if (!in.status.ok()) return platform::Status::failure(platform::ErrorKind::readFailed, in.status.detail());
  platform::Result<platform::File> out = output.reopen();
  if (!out.status.ok()) return platform::Status::failure(platform::ErrorKind::writeFailed, out.status.detail());
  platform::Status status = path.value.open(in.value, out.value);
  if (status.ok()) status = convert(path.value);
  const platform::Status closed = out.value.close();
  if (status.ok()) status = closed;
  return status;
}

// With `copy`, the file is copied unchanged (through a table that changes
// nothing).
platform::Status convertBig(const Worker& worker, bool copy, const platform::TreeInput& input,
                            const platform::AsideOutput& output, std::uint64_t& bytesOut) {
  const substitution::Transcoder& transcoder = copy ? worker.copier : worker.transcoder;
  // A file per CPU is converted at once already: each on one lane.
  platform::BlockPlan plan = transcoder.plan();
  plan.twoLanes = false;
  platform::Status status = throughDataPath(plan, input, output, [&](platform::DataPath& path) {
    // A table that changes nothing has the host copy the file, which
    // only the data path's own source allows.
    StoppingSource stopping(path.source(), worker.temporaries);
    platform::BlockSource* source = &stopping;
    if (copy || worker.shape.identity) source = &path.source();
    return transcoder.run(*source, path.sink());
  });
  if (!status.ok()) return status;
  const platform::Result<std::uint64_t> size = output.size();
  bytesOut = size.value;
  return size.status;
}

// A small file copied unchanged: the block read, then the rest.
platform::Status copySmall(const Worker& worker, platform::TreeInput& input, platform::AsideOutput& output,
                           std::size_t filled, bool ended, std::uint64_t& bytesOut) {
  const std::span<unsigned char> buffer = worker.buffers.input();
  platform::Status status = output.write(buffer.data(), filled);
  while (status.ok() && !ended) {
    const platform::Result<std::size_t> got = input.read(buffer.data(), buffer.size());
    if (!got.status.ok()) return got.status;
    ended = got.value == 0;
    status = output.write(buffer.data(), got.value);
  }
  bytesOut = output.written();
  return status;
}

// A file of the run opened for reading; a small one (one block at most) is
// read whole at once, and every question about it is asked of that block.
struct OpenedInput {
  platform::TreeInput input;
  bool small = false;
  std::size_t filled = 0;  // bytes of the first block read
  bool ended = false;      // the first block holds the whole file
};

// What the classification found out about a file to convert.
struct Classified {
  bool changes = true;         // the output differs from the input, as far as known
  bool known = true;           // `changes` is known before the output is written
  std::uint64_t bytesOut = 0;  // of the output, counted by a dry run
};

std::optional<EntryReason> openEntry(Worker& worker, const ConvertEntry& entry, OpenedInput& opened) {
  const platform::Status held = openInputDirectory(worker, entry);
  if (!held.ok()) return because(EntryReason::Kind::unreachable, held);
  platform::Result<platform::TreeInput> input =
      platform::TreeInput::open(worker.held.input, lastPart(entry.name), &entry.identity);
  if (!input.status.ok()) {
    if (input.status.kind() == platform::ErrorKind::notRegular) return because(EntryReason::Kind::notRegular);
    return because(EntryReason::Kind::unreachable, input.status);
  }
  opened.input = std::move(input.value);
  opened.small = opened.input.size() <= worker.buffers.input().size();
  if (opened.small) {
    const platform::Result<std::size_t> read = readStart(opened.input, worker.buffers.input(), opened.ended);
    if (!read.status.ok()) return because(EntryReason::Kind::cannotRead, read.status);
    opened.filled = read.value;
  }
  return std::nullopt;
}

// A NUL byte in the first kBinaryWindow bytes: the offset of the first one.
platform::Result<std::optional<std::size_t>> firstNul(const Worker& worker, OpenedInput& opened) {
  const std::span<unsigned char> buffer = worker.buffers.input();
  std::size_t window = 0;
  if (opened.small) {
    window = std::min(opened.filled, kBinaryWindow);
  } else {
    const platform::Result<std::size_t> read =
        opened.input.readAt(buffer.data(), std::min(kBinaryWindow, buffer.size()), 0);
    if (!read.status.ok()) return {read.status, std::nullopt};
    window = read.value;
  }
  const void* nul = std::memchr(buffer.data(), 0, window);
  if (nul == nullptr) return {platform::Status::success(), std::nullopt};
  return {platform::Status::success(),
          static_cast<std::size_t>(static_cast<const unsigned char*>(nul) - buffer.data())};
}

// Reads the whole file through `buffer` from its start, giving each block
// to `look` until it returns false; then, for a small file, the first
// block back into the buffer, which the reads used.
platform::Status readThrough(const Worker& worker, OpenedInput& opened,
                             const std::function<bool(std::span<const unsigned char>)>& look) {
  const std::span<unsigned char> buffer = worker.buffers.input();
  for (std::uint64_t offset = 0;;) {
    const platform::Result<std::size_t> got = opened.input.readAt(buffer.data(), buffer.size(), offset);
    if (!got.status.ok()) return got.status;
    if (got.value == 0 || !look({buffer.data(), got.value})) break;
    offset += got.value;
  }
  if (!opened.small) return platform::Status::success();
  platform::Status back = opened.input.rewind();
  if (!back.ok()) return back;
  const platform::Result<std::size_t> read = readStart(opened.input, buffer, opened.ended);
  opened.filled = read.value;
  return read.status;
}

// Each block of the file, to `look` until it returns false: the block read
// already where it holds the whole file, else as readThrough() reads.
platform::Status lookThrough(const Worker& worker, OpenedInput& opened,
                             const std::function<bool(std::span<const unsigned char>)>& look) {
  if (opened.small && opened.ended) {
    look({worker.buffers.input().data(), opened.filled});
    return platform::Status::success();
  }
  return readThrough(worker, opened, look);
}

// Whether the output will equal the input, where that must be known before
// it is written: an unchanged file is not replaced, and a table whose
// lengths do not tell needs a look before its kernel converts the block in
// place. A dry run reads it all, and counts the output's bytes too.
std::optional<EntryReason> lookForChanges(const Worker& worker, OpenedInput& opened, Classified& classified) {
  if (worker.settings.dryRun) {
    bool changes = false;
    const platform::Status looked = lookThrough(worker, opened, [&](std::span<const unsigned char> block) {
      changes = changes || worker.shape.changesAny(block);
      classified.bytesOut += worker.shape.outputLength(block);
      return true;
    });
    if (!looked.ok()) return because(EntryReason::Kind::cannotRead, looked);
    classified.changes = changes;
    return std::nullopt;
  }
  const bool inPlace = worker.settings.mode == ConvertSettings::Mode::inPlace;
  classified.changes = !worker.shape.identity;
  classified.known = !classified.changes || (!inPlace && worker.shape.lengthTells);
  if (classified.known) return std::nullopt;
  bool changes = false;
  const platform::Status looked = lookThrough(worker, opened, [&](std::span<const unsigned char> block) {
    changes = worker.shape.changesAny(block);
    return !changes;
  });
  if (!looked.ok()) return because(EntryReason::Kind::cannotRead, looked);
  classified.changes = changes;
  return std::nullopt;
}

// Whether the file is UTF-8 text as a whole with a character of several
// bytes: every byte read, not a window.
platform::Result<bool> isUtf8Text(const Worker& worker, OpenedInput& opened) {
  Utf8Check check;
  const platform::Status looked =
      lookThrough(worker, opened, [&](std::span<const unsigned char> block) { return check.feed(block); });
  return {looked, looked.ok() && check.valid() && check.multiByte() > 0};
}

// What the file is to the run: one to skip (binary, or UTF-8 already, where
// that is asked), or one to convert, its size counted, and whether its
// output differs.
std::optional<EntryReason> classify(const Worker& worker, ConvertEntry& entry, OpenedInput& opened,
                                    Classified& classified) {
  if (worker.settings.skipBinary) {
    const platform::Result<std::optional<std::size_t>> nul = firstNul(worker, opened);
    if (!nul.status.ok()) return because(EntryReason::Kind::cannotRead, nul.status);
    if (nul.value) {
      EntryReason binary = because(EntryReason::Kind::looksBinary);
      binary.offset = *nul.value;
      return binary;
    }
  }
  if (worker.settings.skipUtf8) {
    const platform::Result<bool> utf8 = isUtf8Text(worker, opened);
    if (!utf8.status.ok()) return because(EntryReason::Kind::cannotRead, utf8.status);
    if (utf8.value) return because(EntryReason::Kind::alreadyUtf8);
  }
  entry.bytesIn = opened.small ? opened.filled : opened.input.size();
  // The undo tells its changes as it reads the file through the inverse.
  if (worker.undo) return std::nullopt;
  return lookForChanges(worker, opened, classified);
}

// What reading a file back through the inverse found.
struct UndoPass {
  std::uint64_t bytesOut = 0;
  std::uint64_t substituted = 0;
  // The output differs from the input. It equals the input exactly when it
  // is as long, no unit was substituted and the input holds no byte that the
  // undo changes wherever it stands: every place was then read as itself.
  bool changes = false;
  // The change was known after a block that the inverse could read whole:
  // a look that ends at the first change ends before the unit not read.
  bool changedFirst = false;
  std::optional<substitution::Unreadable> unreadable;
};

// Reads the file through the worker's undo, block after block as
// lookThrough() gives them, handing the output to `write` where one is
// given. A look that `stopAtChange` ends once the output is known to differ
// (the output is then not all read). Fails where the input cannot be read,
// or `write` fails.
platform::Status undoThrough(Worker& worker, OpenedInput& opened, bool stopAtChange,
                             const std::function<platform::Status(const unsigned char*, std::size_t)>& write,
                             UndoPass& pass) {
  substitution::UndoTranscoder& undo = *worker.undo;
  undo.reset();
  unsigned char* const out = worker.buffers.output().data();
  std::uint64_t in = 0;
  platform::Status written = platform::Status::success();
  bool ended = true;
  platform::Status looked = lookThrough(worker, opened, [&](std::span<const unsigned char> block) {
    in += block.size();
    const std::size_t size = undo.feed(block.data(), block.size(), out);
    pass.bytesOut += size;
    if (write) written = write(out, size);
    // The undo holds back fewer bytes than a string's longest: an output
    // shorter by more has read some string of several bytes as one.
    pass.changes = pass.changes || undo.substituted() > 0 || worker.shape.undoChangesAny(block) ||
                   in - pass.bytesOut > substitution::kMaxReplacement;
    pass.changedFirst = pass.changedFirst || (pass.changes && !undo.unreadable());
    ended = written.ok() && !undo.unreadable() && !(stopAtChange && pass.changes);
    return ended;
  });
  if (!looked.ok()) return looked;
  if (!written.ok()) return written;
  if (ended) {
    const std::size_t size = undo.finish(out);
    pass.bytesOut += size;
    if (write) written = write(out, size);
    pass.changes = pass.changes || undo.substituted() > 0 || pass.bytesOut != in;
  }
  pass.substituted = undo.substituted();
  pass.unreadable = undo.unreadable();
  return written;
}

// The blocks of `inner`, each looked at on its way for a byte that the
// undo changes wherever it stands, and counted.
class UndoWatchingSource final : public platform::BlockSource {
 public:
  UndoWatchingSource(platform::BlockSource& inner, const TableShape& shape) : inner_(inner), shape_(shape) {}

  platform::Result<platform::Block> next() override {
    platform::Result<platform::Block> block = inner_.next();
    if (block.status.ok()) {
      const std::span<const unsigned char> lent(block.value.data, block.value.size);
      bytes_ += lent.size();
      met_ = met_ || shape_.undoChangesAny(lent);
    }
    return block;
  }

  std::uint64_t bytes() const { return bytes_; }
  bool met() const { return met_; }

 private:
  platform::BlockSource& inner_;
  const TableShape& shape_;
  std::uint64_t bytes_ = 0;
  bool met_ = false;
};

// A bigger file read back through the undo: the data path quillix uses, as
// convertBig() takes it.
platform::Status undoBig(Worker& worker, const platform::TreeInput& input, const platform::AsideOutput& output,
                         UndoPass& pass) {
  std::uint64_t read = 0;
  bool met = false;
  platform::Status status =
      throughDataPath(substitution::UndoTranscoder::plan(), input, output, [&](platform::DataPath& path) {
        StoppingSource stopping(path.source(), worker.temporaries);
        UndoWatchingSource watching(stopping, worker.shape);
        const substitution::UndoOutcome outcome = worker.undo->run(watching, path.sink());
        pass.substituted = outcome.substituted;
        pass.unreadable = outcome.unreadable;
        read = watching.bytes();
        met = watching.met();
        return outcome.status;
      });
  if (!status.ok()) return status;
  const platform::Result<std::uint64_t> size = output.size();
  pass.bytesOut = size.value;
  pass.changes = met || pass.substituted > 0 || pass.bytesOut != read;
  return size.status;
}

// Why the undo of a file failed: the first unit the inverse cannot read.
EntryReason unreadableReason(const substitution::Unreadable& unreadable) {
  EntryReason reason = because(EntryReason::Kind::cannotUndo);
  reason.unreadable = unreadable;
  return reason;
}

// Why writing the output failed, from the step that failed.
EntryReason writeFailure(const ConvertEntry& entry, bool inPlace, platform::Status status) {
  if (status.kind() == platform::ErrorKind::readFailed) return because(EntryReason::Kind::cannotRead, status);
  if (status.kind() == platform::ErrorKind::outOfMemory) return because(EntryReason::Kind::outOfMemory);
  if (inPlace) return because(EntryReason::Kind::cannotReplace, std::move(status));
  return because(EntryReason::Kind::cannotWrite, std::move(status), entry.output);
}

// The output's directory that could not be had (or opened, for an output
// right in the --into directory).
EntryReason cannotMake(const ConvertEntry& entry, platform::Status status) {
  const std::string directory = directoryPart(entry.output);
  return because(EntryReason::Kind::cannotMake, std::move(status), directory.empty() ? entry.output : directory);
}

// Writes the output aside, converting the input, and renames it into place:
// over the input itself in place, else at its name below the --into
// directory (its directories made). Fills in the bytes written, and the
// names of what a replaced input could not keep. With `copy`, the output is
// the input unchanged; with `undone`, the input read back through the undo,
// and what the undo found goes there: an input it cannot read whole is
// placed nowhere.
std::optional<EntryReason> place(Worker& worker, ConvertEntry& entry, OpenedInput& opened, bool copy,
                                 std::vector<std::string>& notKept, UndoPass* undone = nullptr) {
  const bool inPlace = worker.settings.mode == ConvertSettings::Mode::inPlace;
  if (!inPlace) {
    const platform::Status made = openOutputDirectory(worker, entry, true);
    if (!made.ok()) return cannotMake(entry, made);
  }
  const platform::HeldDirectory& directory = inPlace ? worker.held.input : worker.held.output;
  platform::Result<platform::AsideOutput> begun =
      platform::AsideOutput::begin(directory, lastPart(inPlace ? entry.name : entry.outputName), opened.input,
                                   inPlace, worker.temporaries, worker.slot, notKept);
  if (!begun.status.ok()) {
    // Beginning the output is writing, whatever the kind of its failure.
    if (inPlace) return because(EntryReason::Kind::cannotReplace, begun.status);
    return because(EntryReason::Kind::cannotWrite, begun.status, entry.output);
  }
  platform::AsideOutput& output = begun.value;
  platform::Status status;
  if (undone != nullptr) {
    // A small file goes from the block read through the plain loop.
    status = !opened.small
                 ? undoBig(worker, opened.input, output, *undone)
                 : undoThrough(
                       worker, opened, false,
                       [&output](const unsigned char* data, std::size_t size) { return output.write(data, size); },
                       *undone);
    entry.bytesOut = undone->bytesOut;
    if (status.ok() && undone->unreadable) {
      output.discard();
      entry.bytesOut = 0;
      return unreadableReason(*undone->unreadable);
    }
  } else {
    status = !opened.small ? convertBig(worker, copy, opened.input, output, entry.bytesOut)
             : copy        ? copySmall(worker, opened.input, output, opened.filled, opened.ended, entry.bytesOut)
                    : convertSmall(worker, opened.input, output, opened.filled, opened.ended, entry.bytesOut);
  }
  if (status.ok()) status = opened.input.checkUnchanged();
  if (status.ok()) status = output.place(opened.input, worker.settings.keepTimes, worker.plan.inputs);
  if (status.ok()) return std::nullopt;
  output.discard();
  entry.bytesOut = 0;
  return writeFailure(entry, inPlace, status);
}

// The outcome of a file placed: converted or unchanged, as the look before
// or the output's length tells, and what a replaced input did not keep.
void settleOutcome(const Worker& worker, ConvertEntry& entry, const Classified& classified,
                   const std::vector<std::string>& notKept) {
  for (const std::string& attribute : notKept) {
    entry.warning += (entry.warning.empty() ? "not kept: " : ", ") + quotedName(attribute);
  }
  if (!classified.known && !classified.changes) return settle(entry, EntryResult::unchanged);
  if (classified.known && classified.changes && worker.shape.lengthTells && entry.bytesOut == entry.bytesIn) {
    return settle(entry, EntryResult::unchanged);
  }
  settle(entry, classified.changes ? EntryResult::converted : EntryResult::unchanged);
}

// What a dry run can tell of the placement without writing, by looking
// where the run writes, in the order the run meets it: in place, an input
// that is a mount of its own or that a new file cannot replace for its
// other names; in a new tree, a directory on the way that cannot be had
// (the missing ones the run would make), and an output's name that
// something other than a file holds already.
std::optional<EntryReason> foreseePlacement(Worker& worker, const ConvertEntry& entry, const OpenedInput& opened) {
  using platform::ErrorKind;
  using platform::Status;
  if (worker.settings.mode == ConvertSettings::Mode::inPlace) {
    const platform::Result<platform::ExaminedEntry> examined =
        worker.held.input.examineBelow(lastPart(entry.name));
    if (examined.status.ok() && examined.value.mountRoot) {
      return because(EntryReason::Kind::cannotReplace,
                     Status::failure(ErrorKind::openFailed, "it is a mount of its own"));
    }
    if (!opened.input.hasOtherLinks()) return std::nullopt;
    return because(EntryReason::Kind::cannotReplace,
                   Status::failure(ErrorKind::openFailed, "it has other hard links"));
  }
  // An --into directory that is not there yet holds nothing in the way.
  if (worker.plan.into.path.empty()) return std::nullopt;
  const Status held = openOutputDirectory(worker, entry, false);
  if (held.kind() == ErrorKind::notFound) return std::nullopt;
  if (!held.ok()) return cannotMake(entry, held);
  const platform::Result<platform::ExaminedEntry> examined =
      worker.held.output.examineBelow(lastPart(entry.outputName));
  if (!examined.status.ok()) return std::nullopt;
  switch (examined.value.kind) {
    case platform::PathKind::file:
      return std::nullopt;
    case platform::PathKind::directory:
      return because(EntryReason::Kind::cannotWrite, Status::failure(ErrorKind::isDirectory, "is a directory"),
                     entry.output);
    case platform::PathKind::symbolicLink:
      return because(EntryReason::Kind::cannotWrite,
                     Status::failure(ErrorKind::openFailed, "it is a symbolic link"), entry.output);
    case platform::PathKind::special:
      break;
  }
  return because(EntryReason::Kind::cannotWrite, Status::failure(ErrorKind::notRegular, "not a regular file"),
                 entry.output);
}

// A file skipped for its bytes, with --copy-skipped: copied unchanged to its
// output, and still counted as skipped.
void copySkipped(Worker& worker, ConvertEntry& entry, OpenedInput& opened, EntryReason skip) {
  entry.bytesIn = opened.small ? opened.filled : opened.input.size();
  if (worker.settings.dryRun) {
    if (const std::optional<EntryReason> failed = foreseePlacement(worker, entry, opened)) {
      return settle(entry, *failed);
    }
    entry.bytesOut = entry.bytesIn;
  } else {
    std::vector<std::string> notKept;
    if (const std::optional<EntryReason> failed = place(worker, entry, opened, true, notKept)) {
      return settle(entry, *failed);
    }
  }
  settle(entry, std::move(skip));
  entry.copied = true;
}

// A file to read back through the undo. In place, or in a dry run, it is
// read through first: in place a file the undo leaves as it is stays alone,
// and the look ends at the first change; a dry run reads all of it, and so
// knows every failure of the undo and the output's size. A file the inverse
// cannot read whole fails, its output not written.
void undoEntry(Worker& worker, ConvertEntry& entry, OpenedInput& opened) {
  const bool inPlace = worker.settings.mode == ConvertSettings::Mode::inPlace;
  const bool dryRun = worker.settings.dryRun;
  if (inPlace || dryRun) {
    UndoPass looked;
    const platform::Status read = undoThrough(worker, opened, !dryRun, nullptr, looked);
    if (!read.ok()) return settle(entry, because(EntryReason::Kind::cannotRead, read));
    // A run in place that has seen a change goes on to place the output,
    // which may fail before the undo meets what it cannot read.
    const bool placesFirst = looked.unreadable ? looked.changedFirst : looked.changes;
    if (dryRun && placesFirst) {
      if (const std::optional<EntryReason> failed = foreseePlacement(worker, entry, opened)) {
        return settle(entry, *failed);
      }
    }
    if (looked.unreadable) return settle(entry, unreadableReason(*looked.unreadable));
    if (inPlace && !looked.changes) {
      entry.bytesOut = entry.bytesIn;
      return settle(entry, EntryResult::unchanged);
    }
    if (dryRun) {
      entry.bytesOut = looked.bytesOut;
      entry.substituted = looked.substituted;
      return settle(entry, looked.changes ? EntryResult::converted : EntryResult::unchanged);
    }
  }
  std::vector<std::string> notKept;
  UndoPass undone;
  if (const std::optional<EntryReason> failed = place(worker, entry, opened, false, notKept, &undone)) {
    return settle(entry, *failed);
  }
  entry.substituted = undone.substituted;
  const Classified classified{undone.changes, false, 0};
  settleOutcome(worker, entry, classified, notKept);
}

// One file of the run: classified (skipped, unchanged in place, or to
// convert), placed (a dry run only tells what it can foresee), and its
// outcome settled.
void convertEntry(Worker& worker, ConvertEntry& entry) {
  OpenedInput opened;
  if (const std::optional<EntryReason> failed = openEntry(worker, entry, opened)) return settle(entry, *failed);
  Classified classified;
  if (std::optional<EntryReason> why = classify(worker, entry, opened, classified)) {
    if (!why->skips()) return settle(entry, *why);
    if (worker.settings.copySkipped && why->skipsContent()) return copySkipped(worker, entry, opened, *why);
    entry.output.clear();
    return settle(entry, *why);
  }
  if (worker.undo) return undoEntry(worker, entry, opened);
  if (worker.settings.mode == ConvertSettings::Mode::inPlace && !classified.changes) {
    entry.bytesOut = entry.bytesIn;
    return settle(entry, EntryResult::unchanged);
  }
  if (worker.settings.dryRun) {
    if (const std::optional<EntryReason> failed = foreseePlacement(worker, entry, opened))
      return settle(entry, *failed);
    entry.bytesOut = classified.bytesOut;
    return settle(entry, classified.changes ? EntryResult::converted : EntryResult::unchanged);
  }
  std::vector<std::string> notKept;
  if (const std::optional<EntryReason> failed = place(worker, entry, opened, false, notKept)) {
    return settle(entry, *failed);
  }
  settleOutcome(worker, entry, classified, notKept);
}

}  // namespace

std::string EntryReason::text() const {
  const auto withReason = [this](const std::string& step) {
    // A file that has changed under the run is not for it to replace.
    if (status.kind() == platform::ErrorKind::changed) return status.detail();
    return step + reasonText(status);
  };
  switch (kind) {
    case Kind::symbolicLink:
      return "symbolic link";
    case Kind::notRegular:
      return "not a regular file";
    case Kind::temporaryFile:
      return "a temporary file of a run in progress";
    case Kind::sameFile:
      return "the same file as " + quotedName(other);
    case Kind::looksBinary:
      return "looks binary: NUL at offset " + std::to_string(offset);
    case Kind::alreadyUtf8:
      return "already UTF-8";
    case Kind::unreachable:
      return reasonText(status);
    case Kind::isDirectory:
      return "is a directory";
    case Kind::absoluteName:
      return "an absolute name has no place under " + quotedName(name);
    case Kind::parentName:
      return "a name with .. has no place under " + quotedName(name);
    case Kind::noName:
      return "no name to place under " + quotedName(name);
    case Kind::sharedOutput:
      return "its output " + quotedName(name) + " is the output of " + quotedName(other) + " too";
    case Kind::cannotRead:
      return "cannot read: " + status.detail();
    case Kind::cannotUndo:
      return unreadablePlaceText(unreadable);
    case Kind::cannotMake:
      return "cannot make " + quotedName(name) + ": " + reasonText(status);
    case Kind::cannotWrite:
      return withReason("cannot write " + quotedName(name) + ": ");
    case Kind::cannotReplace:
      return withReason("cannot replace it: ");
    case Kind::outOfMemory:
      break;
  }
  return "out of memory";
}

namespace {

// The output's name of `relative` under `into`, as outputUnder() makes it;
// empty, with `problem` set, where it has none.
std::string placeUnder(const std::string& into, const std::string& relative, EntryReason::Kind& problem) {
  if (!relative.empty() && relative[0] == '/') {
    problem = EntryReason::Kind::absoluteName;
    return {};
  }
  std::string tail;
  std::size_t start = 0;
  while (start <= relative.size()) {
    std::size_t end = relative.find('/', start);
    if (end == std::string::npos) end = relative.size();
    const std::string part = relative.substr(start, end - start);
    if (part == "..") {
      problem = EntryReason::Kind::parentName;
      return {};
    }
    if (!part.empty() && part != ".") tail += (tail.empty() ? "" : "/") + part;
    start = end + 1;
  }
  if (tail.empty()) {
    problem = EntryReason::Kind::noName;
    return {};
  }
  const bool slash = !into.empty() && into.back() == '/';
  return into + (slash ? "" : "/") + tail;
}

// The making of a plan: the entries of the operands in order, each one's
// output, and what the plan refuses.
class Planner {
 public:
  Planner(const ConvertSettings& settings, bool withSizes)
      : settings_(settings), withSizes_(withSizes), inPlace_(settings.mode == ConvertSettings::Mode::inPlace) {}

  ConvertPlan take(const std::vector<ConvertOperand>& operands) {
    if (!checkInto()) return std::move(plan_);
    for (const ConvertOperand& operand : operands) {
      if (!addOperand(operand)) return std::move(plan_);
    }
    for (const ConvertEntry& entry : plan_.entries) {
      if (entry.pending && entry.identity != platform::FileIdentity{}) plan_.inputs.insert(entry.identity);
    }
    if (!inPlace_ && (settings_.dryRun ? holdInto() : makeInto())) refuseOutputsOverInputs();
    return std::move(plan_);
  }

 private:
  // An --into that exists must be a directory.
  bool checkInto() {
    if (inPlace_) return true;
    const platform::Result<platform::PathKind> kind = platform::examinePath(settings_.into);
    intoExisted_ = kind.status.ok();
    if (intoExisted_ && kind.value != platform::PathKind::directory) {
      plan_.refusal = "--into " + quotedName(settings_.into) + ": not a directory";
      return false;
    }
    into_ = platform::resolvedPath(settings_.into);
    return true;
  }

  // The entries of one operand. False where it refuses the run.
  bool addOperand(const ConvertOperand& operand) {
    ConvertEntry entry;
    entry.file = operand.path;
    if (platform::isTemporaryName(lastPart(operand.path))) {
      return skip(std::move(entry), EntryReason::Kind::temporaryFile);
    }
    // A list comes from find, git ls-files or another program that reads
    // a tree: a link it names is skipped as a walk skips it (git lists the
    // links it tracks, which may lead anywhere). A link named on the
    // command line is the user's own choice, and is followed.
    if (operand.listed && platform::isSymbolicLink(operand.path)) {
      return skip(std::move(entry), EntryReason::Kind::symbolicLink);
    }
    const platform::Result<platform::PathKind> kind = platform::examinePath(operand.path, &entry.identity);
    if (!kind.status.ok()) {
      settle(entry, because(EntryReason::Kind::unreachable, kind.status));
      add(std::move(entry), {});
      return true;
    }
    if (kind.value == platform::PathKind::special) return skip(std::move(entry), EntryReason::Kind::notRegular);
    if (kind.value == platform::PathKind::file || operand.listed) {
      if (kind.value == platform::PathKind::directory) {
        settle(entry, because(EntryReason::Kind::isDirectory));
        add(std::move(entry), operand.path);
        return true;
      }
      addFile(std::move(entry), operand.path);
      return true;
    }
    return addDirectory(std::move(entry), operand.path);
  }

  bool skip(ConvertEntry entry, EntryReason::Kind kind) {
    settle(entry, because(kind));
    add(std::move(entry), {});
    return true;
  }

  // A file named: its directory is a base of its own.
  void addFile(ConvertEntry entry, const std::string& path) {
    // A named link leads to its file, which is what is opened (and, in
    // place, replaced: the link stays a link).
    const std::string real = platform::isSymbolicLink(path) ? platform::resolvedPath(path) : path;
    const std::size_t slash = real.rfind('/');
    const std::string directory = slash == std::string::npos ? "." : slash == 0 ? "/" : real.substr(0, slash);
    // A list names most directories many times: each is asked once.
    const auto known = bases_.find(directory);
    platform::FileIdentity held;
    const platform::Status where =
        known != bases_.end() ? platform::Status::success() : platform::examinePath(directory, &held).status;
    if (!where.ok()) {
      settle(entry, because(EntryReason::Kind::unreachable, where));
    } else {
      entry.base = known != bases_.end() ? known->second : baseFor(directory, held);
      entry.name = lastPart(real);
      entry.pending = true;
    }
    add(std::move(entry), path);
  }

  // A directory given: walked, its files each an entry. False where it
  // holds the --into directory.
  bool addDirectory(ConvertEntry entry, const std::string& path) {
    // The outputs must not be walked as inputs.
    if (!inPlace_ && inside(into_, platform::resolvedPath(path))) {
      plan_.refusal = quotedName(settings_.into) + " is inside " + quotedName(path) +
                      ": its outputs would be among the inputs";
      return false;
    }
    platform::Result<platform::HeldDirectory> root = platform::HeldDirectory::open(path);
    if (!root.status.ok()) {
      settle(entry, because(EntryReason::Kind::unreachable, root.status));
      add(std::move(entry), {});
      return true;
    }
    const std::size_t base = baseFor(path, root.value.identity());
    platform::walkTree(root.value, path, withSizes_, [&](platform::WalkedEntry&& walked) {
      ConvertEntry found;
      found.file = std::move(walked.path);
      found.base = base;
      found.name = walked.relative;
      found.identity = walked.identity;
      if (!walked.status.ok()) {
        settle(found, because(EntryReason::Kind::unreachable, walked.status));
      } else if (walked.kind == platform::PathKind::symbolicLink) {
        settle(found, because(EntryReason::Kind::symbolicLink));
      } else if (walked.kind == platform::PathKind::special) {
        settle(found, because(EntryReason::Kind::notRegular));
      } else {
        found.pending = true;
        plan_.bytes += walked.size;
      }
      add(std::move(found), walked.relative);
    });
    return true;
  }

  std::size_t baseFor(const std::string& path, const platform::FileIdentity& identity) {
    const auto [found, added] = bases_.emplace(path, plan_.bases.size());
    if (added) plan_.bases.push_back({path, identity});
    return found->second;
  }

  // Adds `entry`, whose name below what places it is `relative`: a pending
  // one with its output, failed where the output has no place or is an
  // earlier entry's, skipped in place where the file was met before.
  void add(ConvertEntry entry, const std::string& relative) {
    if (entry.pending) placeOutput(entry, relative);
    // An identity of all zero is unknown (a file system that numbers no
    // files): it tells no two files apart.
    if (entry.pending && entry.identity != platform::FileIdentity{}) {
      const auto [first, added] = firstOf_.emplace(entry.identity, plan_.entries.size());
      if (!added && inPlace_) {
        EntryReason same = because(EntryReason::Kind::sameFile);
        same.other = plan_.entries[first->second].file;
        settle(entry, std::move(same));
      }
    }
    if (entry.pending) {
      const auto [first, added] = outputs_.emplace(entry.output, plan_.entries.size());
      if (!added) {
        EntryReason shared = because(EntryReason::Kind::sharedOutput, {}, entry.output);
        shared.other = plan_.entries[first->second].file;
        settle(entry, std::move(shared));
      }
    }
    plan_.entries.push_back(std::move(entry));
  }

  void placeOutput(ConvertEntry& entry, const std::string& relative) {
    if (inPlace_) {
      entry.output = entry.file;
      return;
    }
    EntryReason::Kind problem = EntryReason::Kind::noName;
    entry.output = placeUnder(settings_.into, relative, problem);
    if (entry.output.empty()) {
      settle(entry, because(problem, {}, settings_.into));
    } else {
      entry.outputName = entry.output.substr(settings_.into.size() + (settings_.into.back() == '/' ? 0 : 1));
    }
  }

  // The --into directory is made now, and from here on reached through
  // what was made: a link put in its place later leads nowhere.
  bool makeInto() {
    const platform::Status made = platform::makeDirectories(settings_.into);
    platform::Result<platform::HeldDirectory> held = platform::HeldDirectory::open(settings_.into);
    if (!made.ok() || !held.status.ok()) {
      plan_.refusal = "--into " + quotedName(settings_.into) + ": " + reasonText(made.ok() ? held.status : made);
      return false;
    }
    plan_.into = {settings_.into, held.value.identity()};
    return true;
  }

  // A dry run makes nothing: an --into that exists is held as the run would
  // hold it, and one that does not holds no output yet.
  bool holdInto() {
    if (!intoExisted_) return true;
    platform::Result<platform::HeldDirectory> held = platform::HeldDirectory::open(settings_.into);
    if (!held.status.ok()) {
      plan_.refusal = "--into " + quotedName(settings_.into) + ": " + reasonText(held.status);
      return false;
    }
    plan_.into = {settings_.into, held.value.identity()};
    return true;
  }

  // An output that exists already may be one of the inputs (converting
  // "--into ." a file of the working directory, or "--into B f B/f"): the
  // run is refused before anything is written. Only an existing directory
  // can hold one.
  void refuseOutputsOverInputs() {
    if (!intoExisted_) return;
    platform::Result<platform::HeldDirectory> held =
        platform::HeldDirectory::open(plan_.into.path, &plan_.into.identity);
    if (!held.status.ok()) return;
    std::string heldName;
    platform::HeldDirectory directory;
    for (const ConvertEntry& entry : plan_.entries) {
      if (!entry.pending) continue;
      const std::string name = directoryPart(entry.outputName);
      if (!directory.isOpen() || heldName != name) {
        platform::Result<platform::HeldDirectory> below = held.value.below(name, false);
        if (!below.status.ok()) continue;
        directory = std::move(below.value);
        heldName = name;
      }
      const platform::Result<platform::FileIdentity> existing =
          directory.identityBelow(lastPart(entry.outputName));
      if (!existing.status.ok()) continue;
      const auto input = firstOf_.find(existing.value);
      if (input != firstOf_.end()) {
        plan_.refusal = quotedName(entry.output) + " would be written over its input " +
                        quotedName(plan_.entries[input->second].file);
        return;
      }
    }
  }

  const ConvertSettings& settings_;
  const bool withSizes_;
  const bool inPlace_;
  bool intoExisted_ = false;
  std::string into_;  // resolved, for telling whether a tree holds it
  ConvertPlan plan_;
  std::unordered_map<std::string, std::size_t> outputs_;
  std::unordered_map<std::string, std::size_t> bases_;
  // The first entry of each file, for telling the same file met again.
  std::unordered_map<platform::FileIdentity, std::size_t, platform::FileIdentityHash> firstOf_;
};

}  // namespace

std::string outputUnder(const std::string& into, const std::string& relative, std::string& problem) {
  EntryReason::Kind kind = EntryReason::Kind::noName;
  std::string output = placeUnder(into, relative, kind);
  if (output.empty()) problem = because(kind, {}, into).text();
  return output;
}

ConvertPlan planConversion(const std::vector<ConvertOperand>& operands, const ConvertSettings& settings,
                           bool withSizes) {
  return Planner(settings, withSizes).take(operands);
}

namespace {

// Where an entry stands, as the thread that reports sees it.
enum EntryState : unsigned char {
  kWaiting,    // still to be converted, or under way
  kSettled,    // to be reported
  kAbandoned,  // failed once the run was stopping: left out of the report
};

// What the threads of a run share.
struct Run {
  const ConvertPlan& plan;
  std::deque<ConvertEntry>& entries;
  const std::vector<std::vector<std::size_t>>& tasks;
  const substitution::Transcoder& transcoder;
  const TableShape& shape;
  const substitution::Transcoder& copier;
  const ConvertSettings& settings;
  platform::TemporaryFiles& temporaries;
  std::vector<std::atomic<unsigned char>> states;
  std::atomic<std::size_t> nextTask{0};
  std::atomic<std::size_t> filesDone{0};
  std::atomic<std::uint64_t> bytesDone{0};
  // Set once an interruption came: no entry is begun any more.
  std::atomic<bool> stopping{false};
  // The workers still taking tasks.
  std::atomic<std::size_t> working{0};
};

constexpr std::size_t kNoEntry = static_cast<std::size_t>(-1);

// One thread's share of the run: the tasks it takes, one entry at a time,
// with its buffers and its temporary slot.
class Share {
 public:
  Share(Run& run, std::size_t slot) : run_(run), slot_(slot) {}

  // Settles the next entry of this thread's tasks. False once no task is
  // left, or the run is stopping.
  bool convertNext() {
    if (!worker_) reserve();
    while (task_ >= run_.tasks.size() || position_ == run_.tasks[task_].size()) {
      if (exhausted_) return false;
      task_ = run_.nextTask.fetch_add(1, std::memory_order_relaxed);
      position_ = 0;
      if (task_ >= run_.tasks.size()) {
        exhausted_ = true;
        return false;
      }
    }
    const std::size_t i = run_.tasks[task_][position_];
    ConvertEntry& entry = run_.entries[i];
    {
      const std::lock_guard<std::mutex> held(lock_);
      if (run_.stopping.load(std::memory_order_acquire)) return false;
      current_ = i;
      currentOutput_ = entry.output;
    }
    ++position_;
    if (buffered_) {
      convertEntry(*worker_, entry);
    } else {
      settle(entry, because(EntryReason::Kind::outOfMemory));
    }
    entry.pending = false;
    run_.bytesDone.fetch_add(entry.bytesIn, std::memory_order_relaxed);
    run_.filesDone.fetch_add(1, std::memory_order_relaxed);
    // A failure once the run is stopping may be the stop itself (its
    // temporary file removed, its rename refused): the file was not
    // converted, and the report does not name it.
    const bool abandoned = entry.result == EntryResult::failed && run_.stopping.load(std::memory_order_acquire);
    run_.states[i].store(abandoned ? kAbandoned : kSettled, std::memory_order_release);
    return true;
  }

  // True when the entry this share took last is still under way and its
  // output may be in place: its thread is waited for, so that the entry is
  // reported. Asked only once the temporary files are removed, when no
  // output is renamed any more: an output whose name is missing then was
  // never placed.
  bool mayHavePlaced() {
    std::unique_lock<std::mutex> held(lock_);
    const std::size_t current = current_;
    const std::string output = currentOutput_;
    held.unlock();
    if (current == kNoEntry || run_.states[current].load(std::memory_order_acquire) != kWaiting) return false;
    return platform::examinePath(output).status.kind() != platform::ErrorKind::notFound;
  }

  // The body of a worker thread: its buffers first, then entries until none
  // is left. A thread that cannot have its buffers takes no task: the
  // others, or the calling thread, take them.
  static void work(void* share) {
    Share& self = *static_cast<Share*>(share);
    self.reserve();
    if (self.buffered_) {
      while (self.convertNext()) {
      }
    }
    self.run_.working.fetch_sub(1, std::memory_order_release);
  }

 private:
  void reserve() {
    const substitution::InverseTable* const undo = run_.settings.undo;
    platform::Result<platform::BlockBuffers> buffers = platform::BlockBuffers::reserve(
        undo != nullptr ? substitution::UndoTranscoder::plan() : run_.transcoder.plan());
    buffered_ = buffers.status.ok();
    worker_.emplace(Worker{run_.transcoder,
                           run_.shape,
                           run_.copier,
                           run_.settings,
                           run_.plan,
                           run_.temporaries,
                           slot_,
                           std::move(buffers.value),
                           {},
                           {}});
    if (undo != nullptr) {
      const std::optional<unsigned char> substitute = run_.settings.substitute;
      worker_->undo.emplace(*undo, substitution::UndoOptions{substitute.has_value(), substitute.value_or('?')});
    }
  }

  Run& run_;
  std::size_t slot_;
  std::optional<Worker> worker_;
  bool buffered_ = false;
  std::size_t task_ = kNoEntry;
  std::size_t position_ = 0;
  bool exhausted_ = false;
  // The entry under way, for the thread that stops the run.
  std::mutex lock_;
  std::size_t current_ = kNoEntry;
  std::string currentOutput_;
};

// Tasks: up to kFilesPerTask pending files of one directory, the
// directories in the order they were first met.
std::vector<std::vector<std::size_t>> tasksOf(const std::deque<ConvertEntry>& entries) {
  std::vector<std::vector<std::size_t>> tasks;
  std::unordered_map<std::string, std::size_t> openTask;
  for (std::size_t i = 0; i < entries.size(); ++i) {
    if (!entries[i].pending) continue;
    const std::string directory = directoryPart(entries[i].file);
    auto found = openTask.find(directory);
    if (found == openTask.end() || tasks[found->second].size() == kFilesPerTask) {
      found = openTask.insert_or_assign(directory, tasks.size()).first;
      tasks.emplace_back();
    }
    tasks[found->second].push_back(i);
  }
  return tasks;
}

// As many workers as the host gives, up to `threads`, each with its share.
void startWorkers(Run& run, std::size_t threads, std::deque<Share>& shares, std::vector<platform::Thread>& pool) {
  for (std::size_t slot = 0; slot < threads && !run.tasks.empty(); ++slot) {
    Share& share = shares.emplace_back(run, slot);
    run.working.fetch_add(1, std::memory_order_relaxed);
    platform::Result<platform::Thread> started = platform::Thread::start(Share::work, &share);
    if (!started.status.ok()) {
      run.working.fetch_sub(1, std::memory_order_relaxed);
      shares.pop_back();
      break;
    }
    pool.push_back(std::move(started.value));
  }
}

// The calling thread's part: it reports the entries in order as they are
// settled, waits for interruptions and tells the progress; where no worker
// is left to take the tasks, it converts them itself, one entry between two
// looks. Returns the interruption's signal, or 0 once every entry is
// reported; `reported` counts those reported.
int reportUntilDone(Run& run, Share& own, const ConvertReporter& reporter, std::size_t& reported) {
  const std::deque<ConvertEntry>& entries = run.entries;
  for (;;) {
    while (reported < entries.size() && run.states[reported].load(std::memory_order_acquire) == kSettled) {
      reporter.entry(entries[reported++]);
    }
    if (reported == entries.size()) return 0;
    const bool alone = run.working.load(std::memory_order_acquire) == 0;
    const bool converted = alone && own.convertNext();
    const int signal = platform::waitForInterrupt(converted ? 0 : 10);
    if (signal != 0) return signal;
    if (reporter.progress) {
      reporter.progress(
          {run.filesDone.load(std::memory_order_relaxed), run.bytesDone.load(std::memory_order_relaxed)});
    }
  }
}

// Interrupted: no entry is begun any more, the temporary files go, and a
// placement under way finishes first. A second interruption ends the
// process at once from now on. An entry under way whose output may be in
// place is waited for, to be reported; the others are given up as they are
// (a big file is not converted to the end for nothing), their threads left
// to the end of the process, which ends here by the signal.
[[noreturn]] void stopInterrupted(Run& run, std::deque<Share>& shares, std::vector<platform::Thread>& pool,
                                  std::size_t reported, int signal, const ConvertReporter& reporter) {
  run.stopping.store(true, std::memory_order_release);
  run.temporaries.removeAll();
  if (platform::interruptEndsAtOnce(signal)) platform::endByInterrupt(signal);
  platform::endOnNextInterrupt();
  for (std::size_t k = 0; k < shares.size(); ++k) {
    if (shares[k].mayHavePlaced()) pool[k].join();
  }
  for (; reported < run.entries.size(); ++reported) {
    if (run.states[reported].load(std::memory_order_acquire) == kSettled) reporter.entry(run.entries[reported]);
  }
  if (reporter.interrupted) reporter.interrupted(signal);
  platform::endByInterrupt(signal);
}

}  // namespace

void runConversion(ConvertPlan& plan, const substitution::SubstitutionTable& table,
                   const ConvertSettings& settings, const ConvertReporter& reporter) {
  std::deque<ConvertEntry>& entries = plan.entries;
  const substitution::Transcoder transcoder(table);
  const TableShape shape(table);
  const substitution::Transcoder copier{substitution::SubstitutionTable()};
  const std::vector<std::vector<std::size_t>> tasks = tasksOf(entries);
  const std::size_t threads = std::max<std::size_t>(1, std::min<std::size_t>(settings.jobs, tasks.size()));
  platform::TemporaryFiles temporaries(threads);
  Run run{plan,       entries,     tasks,
          transcoder, shape,       copier,
          settings,   temporaries, std::vector<std::atomic<unsigned char>>(entries.size())};
  for (std::size_t i = 0; i < entries.size(); ++i) {
    if (!entries[i].pending) run.states[i].store(kSettled, std::memory_order_relaxed);
  }
  std::deque<Share> shares;
  std::vector<platform::Thread> pool;
  startWorkers(run, threads, shares, pool);
  // The calling thread's own share takes slot 0 only once every worker is
  // gone: none is using it then.
  Share own(run, 0);
  std::size_t reported = 0;
  const int signal = reportUntilDone(run, own, reporter, reported);
  if (signal != 0) stopInterrupted(run, shares, pool, reported, signal, reporter);
}

}  // namespace dat
