// What every host's outputs share.
#include "platform/output_file.h"

namespace platform {

Result<OutputFile> openOutputFile(const std::string& path, const File* modeSource) {
  bool created = false;
  Result<File> existing = openOutput(path, created);
  // A failed open must return here, because beginOutput() takes ownership of the open file and, on
  // DOS, truncates it at once.
  if (!existing.status.ok()) return {existing.status, OutputFile()};
  return beginOutput(path, std::move(existing.value), modeSource);
}

}  // namespace platform
