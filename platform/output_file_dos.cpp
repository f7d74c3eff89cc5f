// Outputs on DOS, which runs one program at a time: each is written in place,
// under its own name, as openOutput() opened or created it.
#include "platform/output_file.h"

namespace platform {

Result<OutputFile> beginOutput(const std::string& outputName, File existing, const File* /*modeSource*/) {
  const Status cut = existing.truncate();
  if (!cut.ok()) return {cut, OutputFile()};
  OutputFile output;
  output.file = std::move(existing);
  output.writtenName = outputName;
  output.targetName = outputName;
  output.outputName = outputName;
  output.inPlace = true;
  return {Status::success(), std::move(output)};
}

Status placeOutput(OutputFile& output, const File* /*input*/) { return output.file.close(); }

}  // namespace platform
