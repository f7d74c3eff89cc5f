// Outputs on DOS, which runs one program at a time: each is written in place,
// under its own name, as openExistingOutput() opened or created it.
#include "platform/placement/output_file.h"

namespace platform {

Result<OutputFile> beginOutput(const std::string& outputName, File existing, const File* /*modeSource*/) {
  return writeInPlace(outputName, std::move(existing));
}

Status placeOutput(OutputFile& output, const File* /*input*/) { return output.file.close(); }

}  // namespace platform
