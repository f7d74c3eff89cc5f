#include "dat/git_filter.h"

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <optional>
#include <string_view>

#include "dat/byte_text.h"
#include "dat/table_file.h"
#include "dat/undo_table.h"
#include "platform/host/console.h"
#include "platform/toolkit/scratch_file.h"
#include "substitution/inverse_table.h"
#include "substitution/kernels.h"
#include "substitution/undo_transcoder.h"

namespace dat {
namespace {

std::string help() {
  return "Is git's filter process for one driver (filter.DRIVER.process), so that\n"
         "a repository keeps its text in a DOS code page and the working tree has\n"
         "it converted: a checkout (smudge) converts each file as quillix would, an\n"
         "add (clean) undoes the conversion. One process serves a whole git\n"
         "command; it speaks version 2 of git's long-running filter protocol on\n"
         "standard input and output, and is not meant to be run by hand.\n"
         "  /N                the settings file that quillix /N would use (default\n"
         "                    /0); only as the first word\n"
         "  --table SETTINGS  this settings file instead (not -)\n"
         "  -h, --help        show this text\n"
         "A file that cannot be undone (a character the code page lacks) is\n"
         "answered status=error, its place named on standard error; with\n"
         "filter.DRIVER.required true, git then fails the command naming the file.\n"
         "The table must delete no byte, and be one that can be undone.\n"
         "Exit status: 0 git closed the talk, 2 quillix would refuse the settings\n"
         "file, 3 it cannot be found or read, 4 git's side broke off or was not its\n"
         "protocol, 7 the table deletes a byte or cannot be undone, 64 bad\n"
         "arguments, 74 standard output cannot be written.\n"
         "Example, with *.txt filter=cp437 in .gitattributes:\n"
         "  git config filter.cp437.process 'quillix-dat git-filter --table cp437.dat'\n"
         "  git config filter.cp437.required true\n";
}

const Subcommand& gitFilter() {
  static const Subcommand subcommand("git-filter", {{"--table", "", "a settings file"}}, help, true);
  return subcommand;
}

void error(const std::string& text) { platform::writeStandardError("quillix-dat git-filter: " + text + "\n"); }

// A packet of git's pkt-line framing holds at most this many bytes of data;
// four hex digits before them give its length, those four included.
constexpr std::size_t kPacketData = 65516;
constexpr std::size_t kPacketHeader = 4;

// Git's side of the talk, packet by packet, from standard input.
class PacketReader {
 public:
  enum class Kind {
    data,
    flush,   // "0000": the end of a list or of a content
    end,     // standard input ended before a packet began
    broken,  // it ended within one, failed, or held no pkt-line: problem() says so
  };

  Kind next() {
    std::array<unsigned char, kPacketHeader> header{};
    std::size_t got = 0;
    if (!readFully(header.data(), header.size(), got)) return Kind::broken;
    if (got == 0) return Kind::end;
    if (got < header.size()) return brokenBy("standard input ended within a packet's length");
    std::size_t length = 0;
    for (const unsigned char digit : header) {
      const int value = hexDigit(digit);
      if (value < 0) return brokenBy("a packet's length is not four hex digits");
      length = length * 16 + static_cast<std::size_t>(value);
    }
    if (length == 0) return Kind::flush;
    if (length < kPacketHeader || length > kPacketHeader + kPacketData) {
      return brokenBy("a packet's length, " + std::to_string(length) + ", is out of range");
    }
    size_ = length - kPacketHeader;
    if (!readFully(data_.data(), size_, got)) return Kind::broken;
    if (got < size_) return brokenBy("standard input ended within a packet");
    return Kind::data;
  }

  const unsigned char* data() const { return data_.data(); }
  std::size_t size() const { return size_; }
  // The packet as a line of text, without the LF that git ends it with.
  std::string_view text() const {
    std::string_view line(reinterpret_cast<const char*>(data_.data()), size_);
    if (!line.empty() && line.back() == '\n') line.remove_suffix(1);
    return line;
  }
  const std::string& problem() const { return problem_; }

 private:
  static int hexDigit(unsigned char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
  }
  Kind brokenBy(std::string problem) {
    problem_ = std::move(problem);
    return Kind::broken;
  }
  // Reads `size` bytes, fewer only at the end of standard input; false
  // when a read fails.
  bool readFully(unsigned char* to, std::size_t size, std::size_t& got) {
    const platform::Result<std::size_t> read = platform::readStandardInput(to, size);
    got = read.value;
    if (read.status.ok()) return true;
    problem_ = "cannot read standard input";
    if (!read.status.detail().empty()) problem_ += ": " + read.status.detail();
    return false;
  }

  std::array<unsigned char, kPacketData> data_{};
  std::size_t size_ = 0;
  std::string problem_;
};

// Our side of the talk: packets gathered, and written to standard output
// when a block is full or git is to answer next.
class PacketWriter {
 public:
  PacketWriter() { gathered_.reserve(kBlock + kPacketHeader + kPacketData); }

  void text(std::string_view line) {
    std::string packet(line);
    packet += '\n';
    data(reinterpret_cast<const unsigned char*>(packet.data()), packet.size());
  }
  // The bytes in as many packets as they need (none for none).
  void data(const unsigned char* bytes, std::size_t size) {
    while (size > 0) {
      const std::size_t part = std::min(size, kPacketData);
      header(part + kPacketHeader);
      gathered_.insert(gathered_.end(), bytes, bytes + part);
      bytes += part;
      size -= part;
      if (gathered_.size() >= kBlock) send();
    }
  }
  void flush() { header(0); }

  // Writes what is gathered; the first failure stays, and nothing more is
  // written after it.
  void send() {
    if (failure_.ok() && !gathered_.empty())
      failure_ = platform::writeStandardOutputBytes(gathered_.data(), gathered_.size());
    gathered_.clear();
  }
  const platform::Status& failure() const { return failure_; }

 private:
  static constexpr std::size_t kBlock = std::size_t{256} * 1024;

  void header(std::size_t length) {
    static constexpr char kDigits[] = "0123456789abcdef";
    for (int shift = 12; shift >= 0; shift -= 4) {
      gathered_.push_back(static_cast<unsigned char>(kDigits[(length >> static_cast<unsigned>(shift)) & 0xF]));
    }
  }

  std::vector<unsigned char> gathered_;
  platform::Status failure_;
};

// The converted content of one file, held until it is whole: git reads no
// answer before it has sent the whole file, so that an answer written while
// it still writes would fill both pipes. The first kHeld bytes (1 MiB: most
// files fit) are held in memory, the rest in a temporary file, taken once
// and kept for the process's files: memory does not grow with a file.
class Spool {
 public:
  Spool() { memory_.reserve(kHeld); }
  ~Spool() {
    if (file_ != nullptr) static_cast<void>(std::fclose(file_));
  }
  Spool(const Spool&) = delete;
  Spool& operator=(const Spool&) = delete;
  Spool(Spool&&) = delete;
  Spool& operator=(Spool&&) = delete;

  void clear() {
    memory_.clear();
    spilled_ = 0;
    problem_.clear();
  }

  // False, with problem(), when the temporary file cannot be had or written.
  bool append(const unsigned char* bytes, std::size_t size) {
    const std::size_t kept = std::min(size, kHeld - memory_.size());
    memory_.insert(memory_.end(), bytes, bytes + kept);
    if (kept == size) return true;
    if (spilled_ == 0 && !startFile()) return false;
    if (std::fwrite(bytes + kept, 1, size - kept, file_) != size - kept) return failedBy("a temporary file");
    spilled_ += size - kept;
    return true;
  }

  // Hands the content to `writer` as packets. False, with problem(), when
  // the temporary file cannot be read back.
  bool replay(PacketWriter& writer) {
    writer.data(memory_.data(), memory_.size());
    if (spilled_ == 0) return true;
    if (std::fflush(file_) != 0 || std::fseek(file_, 0, SEEK_SET) != 0) return failedBy("a temporary file");
    std::array<unsigned char, kPacketData> part{};
    for (std::uint64_t left = spilled_; left > 0;) {
      const std::size_t wanted = static_cast<std::size_t>(std::min<std::uint64_t>(left, part.size()));
      if (std::fread(part.data(), 1, wanted, file_) != wanted) return failedBy("a temporary file");
      writer.data(part.data(), wanted);
      left -= wanted;
    }
    return true;
  }

  const std::string& problem() const { return problem_; }

 private:
  // Whole packets, some 1 MiB: a content spilled goes on in full packets.
  static constexpr std::size_t kHeld = 16 * kPacketData;

  bool startFile() {
    if (file_ == nullptr) {
      errno = 0;
      file_ = platform::openScratchFile();
      if (file_ == nullptr) return failedBy("no temporary file");
    } else if (std::fseek(file_, 0, SEEK_SET) != 0) {
      return failedBy("a temporary file");
    }
    return true;
  }
  bool failedBy(const std::string& what) {
    const int cause = errno;
    problem_ = what + " for the part of the content past " + std::to_string(kHeld) + " bytes" +
               (cause != 0 ? std::string(": ") + std::strerror(cause) : std::string());
    return false;
  }

  std::vector<unsigned char> memory_;
  std::FILE* file_ = nullptr;
  std::uint64_t spilled_ = 0;  // the bytes in file_ from its start
  std::string problem_;
};

// The two directions through one table: the table itself (smudge), as the
// transcoder applies it, and its undo (clean).
class Conversions {
 public:
  Conversions(const substitution::SubstitutionTable& table, const substitution::InverseTable& inverse)
      : kernelTable_(substitution::makeKernelTable(table)),
        undo_(inverse),
        forwardOut_(kPacketData * kernelTable_.longest + substitution::kOutputSlack),
        undoOut_(kPacketData + substitution::UndoTranscoder::kFeedSlack) {
    if (kernelTable_.kind != substitution::TableKind::identity) {
      kernel_ = &substitution::chooseKernel(kernelTable_.kind);
    }
  }

  void start() { undo_.reset(); }

  bool forward(const unsigned char* in, std::size_t size, Spool& spool) {
    if (kernel_ == nullptr) return spool.append(in, size);
    return spool.append(forwardOut_.data(), kernel_->run(in, size, forwardOut_.data(), kernelTable_));
  }
  // After an unreadable unit, takes the rest of the content without a word.
  bool undo(const unsigned char* in, std::size_t size, Spool& spool) {
    if (undo_.unreadable()) return true;
    return spool.append(undoOut_.data(), undo_.feed(in, size, undoOut_.data()));
  }
  bool finishUndo(Spool& spool) {
    if (undo_.unreadable()) return true;
    return spool.append(undoOut_.data(), undo_.finish(undoOut_.data()));
  }
  const std::optional<substitution::Unreadable>& unreadable() const { return undo_.unreadable(); }

 private:
  substitution::KernelTable kernelTable_;
  const substitution::Kernel* kernel_ = nullptr;  // none for a table that changes nothing
  substitution::UndoTranscoder undo_;
  std::vector<unsigned char> forwardOut_;
  std::vector<unsigned char> undoOut_;
};

ExitStatus talkBroken(const std::string& problem) {
  error(problem);
  return ExitStatus::talkFailed;
}

// The handshake: git's welcome and versions, ours; git's capabilities, and
// those of them we take (clean and smudge).
std::optional<ExitStatus> shakeHands(PacketReader& reader, PacketWriter& writer) {
  const PacketReader::Kind first = reader.next();
  if (first == PacketReader::Kind::end) return talkBroken("standard input ended before git's welcome");
  if (first == PacketReader::Kind::broken) return talkBroken(reader.problem());
  if (first != PacketReader::Kind::data || reader.text() != "git-filter-client") {
    return talkBroken(
        "standard input does not begin with git's welcome, git-filter-client (this is git's filter "
        "process: filter.DRIVER.process)");
  }
  bool version2 = false;
  for (PacketReader::Kind kind = reader.next(); kind != PacketReader::Kind::flush; kind = reader.next()) {
    if (kind != PacketReader::Kind::data) return talkBroken("git's versions: " + reader.problem());
    version2 = version2 || reader.text() == "version=2";
  }
  if (!version2) return talkBroken("git offers no version 2 of its filter protocol, the one this filter speaks");
  writer.text("git-filter-server");
  writer.text("version=2");
  writer.flush();
  writer.send();
  std::vector<std::string> taken;
  for (PacketReader::Kind kind = reader.next(); kind != PacketReader::Kind::flush; kind = reader.next()) {
    if (kind != PacketReader::Kind::data) return talkBroken("git's capabilities: " + reader.problem());
    const std::string_view capability = reader.text();
    if (capability == "capability=clean" || capability == "capability=smudge") taken.emplace_back(capability);
  }
  for (const std::string& capability : taken) writer.text(capability);
  writer.flush();
  writer.send();
  if (!writer.failure().ok()) return reportLost(writer.failure());
  return std::nullopt;
}

// One file: git's keys, its content, our answer. Nothing when it was
// answered, or the status to end with.
std::optional<ExitStatus> filterFile(PacketReader& reader, PacketWriter& writer, Conversions& conversions,
                                     Spool& spool, bool& ended) {
  std::string command;
  std::string pathname;
  for (PacketReader::Kind kind = reader.next(); kind != PacketReader::Kind::flush; kind = reader.next()) {
    if (kind == PacketReader::Kind::end && command.empty() && pathname.empty()) {
      ended = true;
      return std::nullopt;
    }
    if (kind != PacketReader::Kind::data) {
      return talkBroken(kind == PacketReader::Kind::end ? "standard input ended within git's request"
                                                        : reader.problem());
    }
    // Keys this filter does not use (treeish=, blob=, ref=, can-delay=) are
    // passed over.
    const std::string_view pair = reader.text();
    if (pair.rfind("command=", 0) == 0) command = pair.substr(8);
    if (pair.rfind("pathname=", 0) == 0) pathname = pair.substr(9);
  }
  const bool smudge = command == "smudge";
  const bool clean = command == "clean";
  conversions.start();
  spool.clear();
  bool held = true;
  for (PacketReader::Kind kind = reader.next(); kind != PacketReader::Kind::flush; kind = reader.next()) {
    if (kind != PacketReader::Kind::data) {
      return talkBroken(kind == PacketReader::Kind::end
                            ? "standard input ended within the content of " + quotedName(pathname)
                            : reader.problem());
    }
    if (!held) continue;
    if (smudge) held = conversions.forward(reader.data(), reader.size(), spool);
    if (clean) held = conversions.undo(reader.data(), reader.size(), spool);
  }
  if (clean && held) held = conversions.finishUndo(spool);

  const std::string name = quotedName(pathname);
  if (!smudge && !clean) {
    error(name + ": error: git asks for " + quotedName(command) + ", which this filter does not do");
  } else if (!held) {
    error(name + ": error: " + spool.problem());
  } else if (clean && conversions.unreadable()) {
    platform::writeStandardError("quillix-dat git-filter: " + unreadableText(pathname, *conversions.unreadable()));
  } else {
    writer.text("status=success");
    writer.flush();
    const bool replayed = spool.replay(writer);
    writer.flush();
    // The status stays success with an empty list; a content that could
    // not be read back whole turns it to error.
    if (!replayed) {
      error(name + ": error: " + spool.problem());
      writer.text("status=error");
    }
    writer.flush();
    writer.send();
    if (!writer.failure().ok()) return reportLost(writer.failure());
    return std::nullopt;
  }
  writer.text("status=error");
  writer.flush();
  writer.send();
  if (!writer.failure().ok()) return reportLost(writer.failure());
  return std::nullopt;
}

}  // namespace

ExitStatus runGitFilter(const std::vector<std::string>& words) {
  SubcommandLine line;
  if (const std::optional<ExitStatus> ended = gitFilter().read(words, line)) return *ended;
  const std::optional<std::string> tableName = line.value("--table");
  if (tableGivenTwice(line)) return gitFilter().refuse(kTableOnce);
  if (tableName && isStandardInput(*tableName)) {
    return gitFilter().refuse("--table - would read git's talk: standard input is the filter protocol");
  }
  if (!line.operands.empty()) {
    return gitFilter().refuse("git-filter takes no FILE (" + quotedName(line.operands[0]) +
                              "): git sends the files on standard input");
  }
  const TableFile table = chosenTable(tableName, line.digit);
  if (table.outcome != TableFile::Outcome::ok) return table.refuse();
  // A file goes into the repository by the undo, and comes out by the
  // table: both ways must give it back byte for byte.
  const UndoTable undo = undoTable("git-filter", table.facts.name, table.facts.table);
  if (!undo.inverse) return undo.refuse();
  if (undo.check.deleted.any()) {
    error(quotedName(table.facts.name) + ": " + deletedBytesText(undo.check.deleted) +
          ", so a file would not come back from the repository as it went in: git-filter takes a table that "
          "deletes nothing");
    return ExitStatus::cannotUndo;
  }

  PacketReader reader;
  PacketWriter writer;
  if (const std::optional<ExitStatus> ended = shakeHands(reader, writer)) return *ended;
  Conversions conversions(table.facts.table, *undo.inverse);
  Spool spool;
  for (bool ended = false; !ended;) {
    if (const std::optional<ExitStatus> stopped = filterFile(reader, writer, conversions, spool, ended)) {
      return *stopped;
    }
  }
  return ExitStatus::success;
}

}  // namespace dat
