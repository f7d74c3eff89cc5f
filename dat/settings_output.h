// Where a subcommand writes the settings file it made: a named file, or
// standard output for "-".
#pragma once

#include <string>

#include "platform/host/status.h"

namespace dat {

// Writes `text` whole to the file `name` (created, or replaced), or to
// standard output, as raw bytes, when `name` is "-". The file is placed as
// quillix places its output (platform/placement/output_placement.h): as a
// rule written aside and renamed over `name`, so that one that fails or is
// interrupted part-way leaves an earlier file of the name as it was; where
// placement/output_file.h says a new file would not do (a device, a FIFO, a
// file with other hard links), written in place instead, so that a failure
// loses the earlier contents. Fails as the open, the write or the commit
// did.
[[nodiscard]] platform::Status writeSettingsOutput(const std::string& name, const std::string& text);

}  // namespace dat
