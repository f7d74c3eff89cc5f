#include "dat/settings_output.h"

#include "platform/console.h"
#include "platform/interrupts.h"
#include "platform/output_file.h"

namespace dat {

// Written aside and renamed into place, as quillix writes its outputs: an
// earlier file of that name (the settings file being remade) stays whole
// until the new one is.
platform::Status writeSettingsOutput(const std::string& name, const std::string& text) {
  const auto* bytes = reinterpret_cast<const unsigned char*>(text.data());
  if (name == "-") return platform::writeStandardOutputBytes(bytes, text.size());
  platform::InterruptGuard guard;
  guard.holdUntilArmed();
  platform::Result<platform::OutputFile> output = platform::openOutputFile(name, nullptr);
  if (!output.status.ok()) return output.status;
  guard.arm(output.value);
  platform::Status written = output.value.file.write(bytes, text.size());
  if (written.ok()) written = guard.commit(output.value, nullptr);
  if (!written.ok()) {
    // The failure to report is the write's.
    guard.removeOutput(output.value.file);
    return written;
  }
  guard.disarm();
  return written;
}

}  // namespace dat
