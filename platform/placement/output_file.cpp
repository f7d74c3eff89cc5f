// What every host's outputs share.
#include "platform/placement/output_file.h"

namespace platform {

// Joins the opening of an existing file to the host's beginOutput(), and builds the OutputFile of
// an output written in place.
Result<OutputFile> beginOutputNamed(const std::string& path, const File* modeSource) {
  bool created = false;
  Result<File> existing = openExistingOutput(path, created);
  if (!existing.status.ok()) return {existing.status, OutputFile()};
  return beginOutput(path, std::move(existing.value), modeSource);
}

Result<OutputFile> writeInPlace(const std::string& outputName, File existing) {
  const Status cut = existing.truncate();
  if (!cut.ok()) return {cut, OutputFile()};
  OutputFile output;
  output.file = std::move(existing);
  output.writtenName = outputName;
  output.targetName = outputName;
  output.outputName = outputName;
  // All three names are equal here, and this flag makes placeOutput() close the file without a
  // rename.
  output.inPlace = true;
  return {Status::success(), std::move(output)};
}

}  // namespace platform
