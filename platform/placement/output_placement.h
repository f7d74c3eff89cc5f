// One output of a run, from its beginning to its place, in the order that
// every caller keeps: interruptions held off while it is begun (so that one
// that comes meanwhile finds it armed), the guard armed, the bytes written,
// the result committed (closed and renamed over its name, or closed where it
// is written in place) and the guard disarmed; and, on any failure, the
// incomplete output removed. quillix's output and the files that
// quillix-dat make and invert write go through it.
#pragma once

#include <string>

#include "platform/host/file.h"
#include "platform/host/interrupts.h"
#include "platform/host/status.h"
#include "platform/placement/output_file.h"

namespace platform {

class OutputPlacement final {
 public:
  OutputPlacement() = default;
  // An output begun and not completed is removed.
  ~OutputPlacement();
  OutputPlacement(const OutputPlacement&) = delete;
  OutputPlacement& operator=(const OutputPlacement&) = delete;
  OutputPlacement(OutputPlacement&&) = delete;
  OutputPlacement& operator=(OutputPlacement&&) = delete;

  // Begins the output named `outputName` as beginOutput() does (`existing`
  // and `modeSource` as there) and arms the guard; fails as beginOutput()
  // does, leaving the disk as it was.
  [[nodiscard]] Status begin(const std::string& outputName, File existing, const File* modeSource);

  // The file the bytes go to, open for writing at offset 0, once begun.
  File& file() { return output_.file; }

  // Ends the output whose writing ended with `written`: where that
  // succeeded, the output is committed (checked once more not to lead to
  // `input`, where given) and the guard disarmed, so that an interruption
  // from now on leaves it; otherwise, or where the commit fails, it is
  // removed. Gives `written`'s failure, else the commit's (writeFailed or
  // sameFile).
  [[nodiscard]] Status complete(const Status& written, const File* input);

 private:
  InterruptGuard guard_;
  OutputFile output_;
  bool armed_ = false;
};

}  // namespace platform
