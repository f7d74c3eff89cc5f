// Where a subcommand writes the settings file it made: a named file, or
// standard output for "-".
#pragma once

#include <string>

#include "platform/host/status.h"

namespace dat {

// Writes `text` whole to the file `name` (created, or replaced), or to
// standard output, as raw bytes, when `name` is "-". The file is written
// aside and renamed into place (platform/placement/output_file.h): one that fails
// part-way leaves an earlier file of its name as it was. Fails as the open,
// the write, the close or the rename did.
[[nodiscard]] platform::Status writeSettingsOutput(const std::string& name, const std::string& text);

}  // namespace dat
