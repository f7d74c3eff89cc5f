// The order of an output's steps, the same on every host.
#include "platform/placement/output_placement.h"

namespace platform {

OutputPlacement::~OutputPlacement() {
  if (armed_) guard_.removeOutput(output_.file);
}

Status OutputPlacement::begin(const std::string& outputName, File existing, const File* modeSource) {
  guard_.holdUntilArmed();
  Result<OutputFile> begun = beginOutput(outputName, std::move(existing), modeSource);
  if (!begun.status.ok()) return begun.status;
  output_ = std::move(begun.value);
  guard_.arm(output_);
  armed_ = true;
  return Status::success();
}

Status OutputPlacement::complete(const Status& written, const File* input) {
  Status placed = written.ok() ? guard_.commit(output_, input) : written;
  armed_ = false;
  if (!placed.ok()) {
    // What is left is incomplete: it must not pass for a result.
    guard_.removeOutput(output_.file);
    return placed;
  }
  guard_.disarm();
  return placed;
}

}  // namespace platform
