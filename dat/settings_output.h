// Where a subcommand writes the settings file it made: a named file, or
// standard output for "-".
#pragma once

#include <string>

#include "platform/status.h"

namespace dat {

// Writes `text` whole to the file `name` (created, or replaced), or to
// standard output, as raw bytes, when `name` is "-". A file that fails
// part-way is removed. Fails as the open, the write or the close did.
[[nodiscard]] platform::Status writeSettingsOutput(const std::string& name, const std::string& text);

}  // namespace dat
