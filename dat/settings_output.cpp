/*
 * Sends a whole text either raw to standard output or through an output placement: the target is
 * opened, the placement begun, then the bytes written and completed.
 */
#include "dat/settings_output.h"

#include "platform/host/console.h"
#include "platform/host/file.h"
#include "platform/placement/output_placement.h"

namespace dat {

platform::Status writeSettingsOutput(const std::string& name, const std::string& text) {
  const auto* bytes = reinterpret_cast<const unsigned char*>(text.data());
  if (name == "-") return platform::writeStandardOutputBytes(bytes, text.size());
  bool created = false;
  platform::Result<platform::File> existing = platform::openExistingOutput(name, created);
  if (!existing.status.ok()) return existing.status;
  platform::OutputPlacement output;
  // The opened file moves into the placement, so from here on the bytes go through output.file().
  platform::Status begun = output.begin(name, std::move(existing.value), nullptr);
  if (!begun.ok()) return begun;
  // The failure to report is the write's, where it failed.
  return output.complete(output.file().write(bytes, text.size()), nullptr);
}

}  // namespace dat
