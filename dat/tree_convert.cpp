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
#include "platform/data/block_stream.h"
#include "platform/host/file.h"
#include "platform/toolkit/thread.h"
#include "platform/toolkit/tree_files.h"
#include "platform/toolkit/tree_interrupts.h"
#include "substitution/transcoder.h"

namespace dat {
namespace {

// The most files of one directory that one thread takes at a time: enough
// that threads seldom meet in a directory, few enough that a big directory
// is still shared out.
constexpr std::size_t kFilesPerTask = 64;
// A NUL byte this early marks a file as binary.
constexpr std::size_t kBinaryWindow = std::size_t{64} * 1024;

std::string reasonOf(const platform::Status& status) {
  switch (status.kind()) {
    case platform::ErrorKind::notFound:
      return "no such file";
    case platform::ErrorKind::accessDenied:
      return status.detail().rfind("its ", 0) == 0 ? status.detail() : "permission denied";
    case platform::ErrorKind::isDirectory:
      return "is a directory";
    case platform::ErrorKind::notRegular:
      return "not a regular file";
    default:
      return status.detail();
  }
}

void settle(ConvertEntry& entry, EntryResult result, std::string reason = {}) {
  entry.result = result;
  entry.reason = std::move(reason);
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
  std::size_t changing = 0;
  unsigned char firstChanging = 0;
  // Every byte that changes, changes the length of the output: the output
  // then equals the input exactly when it is as long.
  bool lengthTells = true;

  explicit TableShape(const substitution::SubstitutionTable& table) {
    bool shrinks = false;
    bool grows = false;
    for (std::size_t b = 0; b < substitution::kByteValues; ++b) {
      const substitution::Entry& entry = table.lookup(static_cast<unsigned char>(b));
      if (entry.length == 1 && entry.text[0] == b) continue;
      changes[b] = true;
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
  const ConvertSettings& settings;
  const ConvertPlan& plan;
  platform::TemporaryFiles& temporaries;
  std::size_t slot;
  platform::BlockBuffers buffers;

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
// where it is missing.
platform::Status openOutputDirectory(Worker& worker, const ConvertEntry& entry) {
  Worker::Directories& held = worker.held;
  if (!held.into.isOpen()) {
    const ConvertBase& into = worker.plan.into;
    platform::Result<platform::HeldDirectory> opened = platform::HeldDirectory::open(into.path, &into.identity);
    if (!opened.status.ok()) return opened.status;
    held.into = std::move(opened.value);
  }
  const std::string directory = directoryPart(entry.outputName);
  if (!held.output.isOpen() || held.outputName != directory) {
    platform::Result<platform::HeldDirectory> below = held.into.below(directory, true);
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

// True when the table changes some byte of the file, read from its start
// until one is found. Leaves the position as it was.
platform::Result<bool> fileChanges(platform::TreeInput& input, const TableShape& shape,
                                   std::span<unsigned char> buffer) {
  for (std::uint64_t offset = 0;;) {
    const platform::Result<std::size_t> got = input.readAt(buffer.data(), buffer.size(), offset);
    if (!got.status.ok()) return {got.status, false};
    if (got.value == 0) return {platform::Status::success(), false};
    if (shape.changesAny({buffer.data(), got.value})) return {platform::Status::success(), true};
    offset += got.value;
  }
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

platform::Status convertBig(const Worker& worker, const platform::TreeInput& input,
                            const platform::AsideOutput& output, std::uint64_t& bytesOut) {
  platform::Result<platform::DataPath> path = platform::DataPath::reserve(worker.transcoder.plan());
  if (!path.status.ok()) return path.status;
  platform::Result<platform::File> in = input.reopen();
  if (!in.status.ok()) return platform::Status::failure(platform::ErrorKind::readFailed, in.status.detail());
  platform::Result<platform::File> out = output.reopen();
  if (!out.status.ok()) return platform::Status::failure(platform::ErrorKind::writeFailed, out.status.detail());
  platform::Status status = path.value.open(in.value, out.value);
  if (status.ok()) {
    // A table that changes nothing has the host copy the file, which only
    // the data path's own source allows.
    StoppingSource stopping(path.value.source(), worker.temporaries);
    platform::BlockSource* source = &stopping;
    if (worker.shape.identity) source = &path.value.source();
    status = worker.transcoder.run(*source, path.value.sink());
  }
  const platform::Status closed = out.value.close();
  if (status.ok()) status = closed;
  if (!status.ok()) return status;
  const platform::Result<std::uint64_t> size = output.size();
  bytesOut = size.value;
  return size.status;
}

void convertEntry(Worker& worker, ConvertEntry& entry) {
  const ConvertSettings& settings = worker.settings;
  const bool inPlace = settings.mode == ConvertSettings::Mode::inPlace;
  const platform::Status held = openInputDirectory(worker, entry);
  if (!held.ok()) return settle(entry, EntryResult::failed, reasonOf(held));
  platform::Result<platform::TreeInput> opened =
      platform::TreeInput::open(worker.held.input, lastPart(entry.name), &entry.identity);
  if (!opened.status.ok()) {
    if (opened.status.kind() == platform::ErrorKind::notRegular)
      return settle(entry, EntryResult::skipped, "not a regular file");
    return settle(entry, EntryResult::failed, reasonOf(opened.status));
  }
  platform::TreeInput& input = opened.value;
  const std::span<unsigned char> buffer = worker.buffers.input();
  const bool small = input.size() <= buffer.size();

  // A small file is read whole before anything else, and every question
  // about it is asked of that one block.
  std::size_t filled = 0;
  bool ended = false;
  if (small) {
    const platform::Result<std::size_t> read = readStart(input, buffer, ended);
    if (!read.status.ok()) return settle(entry, EntryResult::failed, "cannot read: " + read.status.detail());
    filled = read.value;
  }
  if (settings.skipBinary) {
    std::size_t window = 0;
    const unsigned char* start = buffer.data();
    if (small) {
      window = std::min(filled, kBinaryWindow);
    } else {
      const platform::Result<std::size_t> read =
          input.readAt(buffer.data(), std::min(kBinaryWindow, buffer.size()), 0);
      if (!read.status.ok()) return settle(entry, EntryResult::failed, "cannot read: " + read.status.detail());
      window = read.value;
    }
    const void* nul = std::memchr(start, 0, window);
    if (nul != nullptr) {
      entry.output.clear();
      return settle(
          entry, EntryResult::skipped,
          "looks binary: NUL at offset " + std::to_string(static_cast<const unsigned char*>(nul) - start));
    }
  }
  entry.bytesIn = small ? filled : input.size();

  // Whether the output will equal the input, where that must be known
  // before it is written: an unchanged file is not replaced, and a table
  // whose lengths do not tell needs a look before its kernel converts the
  // block in place.
  bool changes = !worker.shape.identity;
  const bool known = !changes || (!inPlace && worker.shape.lengthTells);
  if (!known) {
    if (small && ended) {
      changes = worker.shape.changesAny({buffer.data(), filled});
    } else {
      const platform::Result<bool> found = fileChanges(input, worker.shape, buffer);
      if (!found.status.ok()) return settle(entry, EntryResult::failed, "cannot read: " + found.status.detail());
      changes = found.value;
      // The first block must be read again: the look used the buffer.
      if (small) {
        const platform::Status back = input.rewind();
        if (!back.ok()) return settle(entry, EntryResult::failed, "cannot read: " + back.detail());
        const platform::Result<std::size_t> read = readStart(input, buffer, ended);
        if (!read.status.ok()) return settle(entry, EntryResult::failed, "cannot read: " + read.status.detail());
        filled = read.value;
      }
    }
  }
  if (inPlace && !changes) {
    entry.bytesOut = entry.bytesIn;
    return settle(entry, EntryResult::unchanged);
  }

  // A file that has changed under the run is not for it to replace.
  const auto failed = [&](const std::string& cannot, const platform::Status& status) {
    if (status.kind() == platform::ErrorKind::changed) return settle(entry, EntryResult::failed, status.detail());
    settle(entry, EntryResult::failed, cannot + reasonOf(status));
  };
  const std::string cannot = inPlace ? "cannot replace it: " : "cannot write " + quotedName(entry.output) + ": ";
  if (!inPlace) {
    const platform::Status made = openOutputDirectory(worker, entry);
    if (!made.ok()) {
      const std::string directory = directoryPart(entry.output);
      return settle(
          entry, EntryResult::failed,
          "cannot make " + quotedName(directory.empty() ? entry.output : directory) + ": " + reasonOf(made));
    }
  }
  const platform::HeldDirectory& directory = inPlace ? worker.held.input : worker.held.output;
  std::vector<std::string> notKept;
  platform::Result<platform::AsideOutput> begun =
      platform::AsideOutput::begin(directory, lastPart(inPlace ? entry.name : entry.outputName), input, inPlace,
                                   worker.temporaries, worker.slot, notKept);
  if (!begun.status.ok()) return failed(cannot, begun.status);
  platform::AsideOutput& output = begun.value;

  platform::Status status = small ? convertSmall(worker, input, output, filled, ended, entry.bytesOut)
                                  : convertBig(worker, input, output, entry.bytesOut);
  if (status.ok()) status = input.checkUnchanged();
  if (status.ok()) status = output.place(input, settings.keepTimes, worker.plan.inputs);
  if (!status.ok()) {
    output.discard();
    entry.bytesOut = 0;
    if (status.kind() == platform::ErrorKind::readFailed) {
      return settle(entry, EntryResult::failed, "cannot read: " + status.detail());
    }
    if (status.kind() == platform::ErrorKind::outOfMemory)
      return settle(entry, EntryResult::failed, "out of memory");
    return failed(cannot, status);
  }
  for (const std::string& attribute : notKept) {
    entry.warning += (entry.warning.empty() ? "not kept: " : ", ") + quotedName(attribute);
  }
  if (!known && !changes) return settle(entry, EntryResult::unchanged);
  if (known && changes && worker.shape.lengthTells && entry.bytesOut == entry.bytesIn) {
    return settle(entry, EntryResult::unchanged);
  }
  settle(entry, changes ? EntryResult::converted : EntryResult::unchanged);
}

}  // namespace

std::string outputUnder(const std::string& into, const std::string& relative, std::string& problem) {
  if (!relative.empty() && relative[0] == '/') {
    problem = "an absolute name has no place under " + quotedName(into);
    return {};
  }
  std::string tail;
  std::size_t start = 0;
  while (start <= relative.size()) {
    std::size_t end = relative.find('/', start);
    if (end == std::string::npos) end = relative.size();
    const std::string part = relative.substr(start, end - start);
    if (part == "..") {
      problem = "a name with .. has no place under " + quotedName(into);
      return {};
    }
    if (!part.empty() && part != ".") tail += (tail.empty() ? "" : "/") + part;
    start = end + 1;
  }
  if (tail.empty()) {
    problem = "no name to place under " + quotedName(into);
    return {};
  }
  const bool slash = !into.empty() && into.back() == '/';
  return into + (slash ? "" : "/") + tail;
}

ConvertPlan planConversion(const std::vector<ConvertOperand>& operands, const ConvertSettings& settings,
                           bool withSizes) {
  ConvertPlan plan;
  const bool inPlace = settings.mode == ConvertSettings::Mode::inPlace;
  bool intoExisted = false;
  if (!inPlace) {
    const platform::Result<platform::PathKind> kind = platform::examinePath(settings.into);
    intoExisted = kind.status.ok();
    if (intoExisted && kind.value != platform::PathKind::directory) {
      plan.refusal = "--into " + quotedName(settings.into) + ": not a directory";
      return plan;
    }
  }
  const std::string into = inPlace ? std::string() : platform::resolvedPath(settings.into);
  std::unordered_map<std::string, std::size_t> outputs;
  std::unordered_map<std::string, std::size_t> bases;
  // The first entry of each file, for telling the same file met again.
  std::unordered_map<platform::FileIdentity, std::size_t, platform::FileIdentityHash> firstOf;

  const auto baseFor = [&](const std::string& path, const platform::FileIdentity& identity) {
    const auto [found, added] = bases.emplace(path, plan.bases.size());
    if (added) plan.bases.push_back({path, identity});
    return found->second;
  };

  const auto add = [&](ConvertEntry entry, const std::string& relative) {
    if (!entry.pending) {
      plan.entries.push_back(std::move(entry));
      return;
    }
    if (inPlace) {
      entry.output = entry.file;
    } else {
      std::string problem;
      entry.output = outputUnder(settings.into, relative, problem);
      if (entry.output.empty()) {
        settle(entry, EntryResult::failed, problem);
      } else {
        entry.outputName = entry.output.substr(settings.into.size() + (settings.into.back() == '/' ? 0 : 1));
      }
    }
    // An identity of all zero is unknown (a file system that numbers no
    // files): it tells no two files apart.
    if (entry.pending && entry.identity != platform::FileIdentity{}) {
      const auto [first, added] = firstOf.emplace(entry.identity, plan.entries.size());
      if (!added && inPlace) {
        settle(entry, EntryResult::skipped, "the same file as " + quotedName(plan.entries[first->second].file));
      }
    }
    if (entry.pending) {
      const auto [first, added] = outputs.emplace(entry.output, plan.entries.size());
      if (!added) {
        settle(entry, EntryResult::failed,
               "its output " + quotedName(entry.output) + " is the output of " +
                   quotedName(plan.entries[first->second].file) + " too");
      }
    }
    plan.entries.push_back(std::move(entry));
  };

  for (const ConvertOperand& operand : operands) {
    ConvertEntry entry;
    entry.file = operand.path;
    if (platform::isTemporaryName(lastPart(operand.path))) {
      settle(entry, EntryResult::skipped, "a temporary file of a run in progress");
      add(std::move(entry), {});
      continue;
    }
    // A list comes from find, git ls-files or another program that reads
    // a tree: a link it names is skipped as a walk skips it (git lists the
    // links it tracks, which may lead anywhere). A link named on the
    // command line is the user's own choice, and is followed.
    if (operand.listed && platform::isSymbolicLink(operand.path)) {
      settle(entry, EntryResult::skipped, "symbolic link");
      add(std::move(entry), {});
      continue;
    }
    const platform::Result<platform::PathKind> kind = platform::examinePath(operand.path, &entry.identity);
    if (!kind.status.ok()) {
      settle(entry, EntryResult::failed, reasonOf(kind.status));
      add(std::move(entry), {});
      continue;
    }
    if (kind.value == platform::PathKind::special) {
      settle(entry, EntryResult::skipped, "not a regular file");
      add(std::move(entry), {});
      continue;
    }
    if (kind.value == platform::PathKind::file || operand.listed) {
      if (kind.value == platform::PathKind::directory) {
        settle(entry, EntryResult::failed, "is a directory");
        add(std::move(entry), operand.path);
        continue;
      }
      // A named link leads to its file, which is what is opened (and, in
      // place, replaced: the link stays a link).
      const std::string real =
          platform::isSymbolicLink(operand.path) ? platform::resolvedPath(operand.path) : operand.path;
      const std::size_t slash = real.rfind('/');
      const std::string directory = slash == std::string::npos ? "." : slash == 0 ? "/" : real.substr(0, slash);
      // A list names most directories many times: each is asked once.
      const auto known = bases.find(directory);
      platform::FileIdentity held;
      const platform::Status where =
          known != bases.end() ? platform::Status::success() : platform::examinePath(directory, &held).status;
      if (!where.ok()) {
        settle(entry, EntryResult::failed, reasonOf(where));
      } else {
        entry.base = known != bases.end() ? known->second : baseFor(directory, held);
        entry.name = lastPart(real);
        entry.pending = true;
      }
      add(std::move(entry), operand.path);
      continue;
    }
    // A directory: the outputs must not be walked as inputs.
    if (!inPlace && inside(into, platform::resolvedPath(operand.path))) {
      plan.refusal = quotedName(settings.into) + " is inside " + quotedName(operand.path) +
                     ": its outputs would be among the inputs";
      return plan;
    }
    platform::Result<platform::HeldDirectory> root = platform::HeldDirectory::open(operand.path);
    if (!root.status.ok()) {
      settle(entry, EntryResult::failed, reasonOf(root.status));
      add(std::move(entry), {});
      continue;
    }
    const std::size_t base = baseFor(operand.path, root.value.identity());
    platform::walkTree(root.value, operand.path, withSizes, [&](platform::WalkedEntry&& walked) {
      ConvertEntry found;
      found.file = std::move(walked.path);
      found.base = base;
      found.name = walked.relative;
      found.identity = walked.identity;
      if (!walked.status.ok()) {
        settle(found, EntryResult::failed, reasonOf(walked.status));
      } else if (walked.kind == platform::PathKind::symbolicLink) {
        settle(found, EntryResult::skipped, "symbolic link");
      } else if (walked.kind == platform::PathKind::special) {
        settle(found, EntryResult::skipped, "not a regular file");
      } else {
        found.pending = true;
        plan.bytes += walked.size;
      }
      add(std::move(found), walked.relative);
    });
  }
  for (const ConvertEntry& entry : plan.entries) {
    if (entry.pending && entry.identity != platform::FileIdentity{}) plan.inputs.insert(entry.identity);
  }
  // The --into directory is made now, and from here on reached through
  // what was made: a link put in its place later leads nowhere.
  if (!inPlace) {
    const platform::Status made = platform::makeDirectories(settings.into);
    platform::Result<platform::HeldDirectory> held = platform::HeldDirectory::open(settings.into);
    if (!made.ok() || !held.status.ok()) {
      plan.refusal = "--into " + quotedName(settings.into) + ": " + reasonOf(made.ok() ? held.status : made);
      return plan;
    }
    plan.into = {settings.into, held.value.identity()};
  }
  // An output that exists already may be one of the inputs (converting
  // "--into ." a file of the working directory, or "--into B f B/f"): the
  // run is refused before anything is written. Only an existing directory
  // can hold one.
  if (!inPlace && intoExisted) {
    platform::Result<platform::HeldDirectory> held =
        platform::HeldDirectory::open(plan.into.path, &plan.into.identity);
    std::string heldName;
    platform::HeldDirectory directory;
    for (const ConvertEntry& entry : plan.entries) {
      if (!entry.pending || !held.status.ok()) continue;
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
      const auto input = firstOf.find(existing.value);
      if (input != firstOf.end()) {
        plan.refusal = quotedName(entry.output) + " would be written over its input " +
                       quotedName(plan.entries[input->second].file);
        return plan;
      }
    }
  }
  return plan;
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
  std::vector<ConvertEntry>& entries;
  const std::vector<std::vector<std::size_t>>& tasks;
  const substitution::Transcoder& transcoder;
  const TableShape& shape;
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
      settle(entry, EntryResult::failed, "out of memory");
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
    platform::Result<platform::BlockBuffers> buffers = platform::BlockBuffers::reserve(run_.transcoder.plan());
    buffered_ = buffers.status.ok();
    worker_.emplace(Worker{run_.transcoder,
                           run_.shape,
                           run_.settings,
                           run_.plan,
                           run_.temporaries,
                           slot_,
                           std::move(buffers.value),
                           {}});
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

}  // namespace

void runConversion(ConvertPlan& plan, const substitution::SubstitutionTable& table,
                   const ConvertSettings& settings, const ConvertReporter& reporter) {
  std::vector<ConvertEntry>& entries = plan.entries;
  const substitution::Transcoder transcoder(table);
  const TableShape shape(table);

  // Tasks: up to kFilesPerTask pending files of one directory, the
  // directories in the order they were first met.
  std::vector<std::vector<std::size_t>> tasks;
  {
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
  }

  const std::size_t threads = std::max<std::size_t>(1, std::min<std::size_t>(settings.jobs, tasks.size()));
  platform::TemporaryFiles temporaries(threads);
  Run run{plan,  entries,  tasks,       transcoder,
          shape, settings, temporaries, std::vector<std::atomic<unsigned char>>(entries.size())};
  for (std::size_t i = 0; i < entries.size(); ++i) {
    if (!entries[i].pending) run.states[i].store(kSettled, std::memory_order_relaxed);
  }

  // As many workers as the host gives, up to `threads`. The calling thread
  // waits for interruptions and reports; where no worker is left to take
  // the tasks, it converts them itself, one entry between two looks.
  std::deque<Share> shares;
  std::vector<platform::Thread> pool;
  for (std::size_t slot = 0; slot < threads && !tasks.empty(); ++slot) {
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
  // The calling thread's own share takes slot 0 only once every worker is
  // gone: none is using it then.
  Share own(run, 0);

  std::size_t reported = 0;
  int signal = 0;
  for (;;) {
    while (reported < entries.size() && run.states[reported].load(std::memory_order_acquire) == kSettled) {
      reporter.entry(entries[reported++]);
    }
    if (reported == entries.size()) break;
    const bool alone = run.working.load(std::memory_order_acquire) == 0;
    const bool converted = alone && own.convertNext();
    signal = platform::waitForInterrupt(converted ? 0 : 10);
    if (signal != 0) break;
    if (reporter.progress) {
      reporter.progress(
          {run.filesDone.load(std::memory_order_relaxed), run.bytesDone.load(std::memory_order_relaxed)});
    }
  }
  if (signal == 0) return;

  // Interrupted: no entry is begun any more, the temporary files go, and a
  // placement under way finishes first. A second interruption ends the
  // process at once from now on.
  run.stopping.store(true, std::memory_order_release);
  temporaries.removeAll();
  if (platform::interruptEndsAtOnce(signal)) platform::endByInterrupt(signal);
  platform::endOnNextInterrupt();
  // An entry under way whose output may be in place is waited for, to be
  // reported; the others are given up as they are (a big file is not
  // converted to the end for nothing), their threads left to the end of
  // the process.
  for (std::size_t k = 0; k < shares.size(); ++k) {
    if (shares[k].mayHavePlaced()) pool[k].join();
  }
  for (; reported < entries.size(); ++reported) {
    if (run.states[reported].load(std::memory_order_acquire) == kSettled) reporter.entry(entries[reported]);
  }
  if (reporter.interrupted) reporter.interrupted(signal);
  platform::endByInterrupt(signal);
}

}  // namespace dat
