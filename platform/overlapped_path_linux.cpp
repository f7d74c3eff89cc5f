// The overlapped data path on Linux: the ring of file_ring_linux.h between
// two regular files.
#include <sys/eventfd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <new>

#include "platform/file_ring_linux.h"
#include "platform/native_handle.h"
#include "platform/overlapped_path.h"

namespace platform {
namespace {

class RingPath final : public OverlappedPath, BlockSource, BlockSink {
 public:
  bool reserve(const BlockPlan& plan) { return ring_.reserve(ringShapeFor(plan)); }

  // Pipes, FIFOs and terminals ignore offsets, and their reads in flight may
  // complete out of order; devices have nothing to overlap. An empty input
  // (a file of /proc, or of nothing) neither.
  bool open(File& input, File& output) override {
    const int in = static_cast<int>(nativeHandle(input));
    const int out = static_cast<int>(nativeHandle(output));
    struct stat inInfo {};
    struct stat outInfo {};
    if (::fstat(in, &inInfo) != 0 || ::fstat(out, &outInfo) != 0) return false;
    if (!S_ISREG(inInfo.st_mode) || !S_ISREG(outInfo.st_mode) || inInfo.st_size == 0) return false;
    input_ = &input;
    output_ = &output;
    return true;
  }
  BlockSource& source() override { return *this; }
  BlockSink& sink() override { return *this; }

  Result<Block> next() override {
    start();
    return ring_.next();
  }
  Result<Block> lend() override {
    start();
    return ring_.lend();
  }
  Status put(Block filled) override {
    start();
    return ring_.put(filled);
  }
  // A table that changes nothing: the host copies what it can inside its
  // kernel first, and the ring takes the rest from where that stopped.
  Status copyRest(BlockSource& source) override {
    if (&source == this && !ring_.started()) input_->copyRestInHost(*output_);
    return BlockSink::copyRest(source);
  }
  // The files are left where the plain loop would leave them.
  Status finish() override {
    if (!ring_.started()) return Status::success();
    Status finished = ring_.finish();
    ::lseek(inputFd(), ring_.inputOffset(), SEEK_SET);
    ::lseek(outputFd(), ring_.outputOffset(), SEEK_SET);
    return finished;
  }

 private:
  int inputFd() const { return static_cast<int>(nativeHandle(*input_)); }
  int outputFd() const { return static_cast<int>(nativeHandle(*output_)); }
  // The ring starts where the files stand when it is first used.
  void start() {
    if (ring_.started()) return;
    const off_t in = ::lseek(inputFd(), 0, SEEK_CUR);
    const off_t out = ::lseek(outputFd(), 0, SEEK_CUR);
    ring_.start(inputFd(), in < 0 ? 0 : in, outputFd(), out < 0 ? 0 : out);
  }

  FileRing ring_;
  File* input_ = nullptr;
  File* output_ = nullptr;
};

}  // namespace

std::unique_ptr<OverlappedPath> reserveOverlappedPath(const BlockPlan& plan) {
  // On one CPU the kernel's workers only take turns with the program.
  if (!overlapHasCpus()) return nullptr;
  std::unique_ptr<RingPath> path(new (std::nothrow) RingPath());
  if (!path || !path->reserve(plan)) return nullptr;
  // The ring holds a descriptor of its own, taken before the output is
  // opened: where that was the last one the process may have, the run goes
  // through the plain loop instead of failing to open its output.
  const int spare = ::eventfd(0, EFD_CLOEXEC);
  if (spare < 0) return nullptr;
  ::close(spare);
  return path;
}

void settleWritesForInterrupt() { FileRing::settleForInterrupt(); }

}  // namespace platform
