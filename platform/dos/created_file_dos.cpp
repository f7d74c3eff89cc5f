// A file created for writing on DOS, which creates an output where it opens
// it: opened as an output and cut to nothing.
#include "platform/testing/created_file.h"

namespace platform {

Result<File> createForWriting(const std::string& path) {
  bool created = false;
  Result<File> file = openExistingOutput(path, created);
  if (!file.status.ok()) return file;
  const Status cut = file.value.truncate();
  if (!cut.ok()) return {cut, File()};
  return file;
}

}  // namespace platform
