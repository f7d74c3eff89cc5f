#include "dat/settings_output.h"

#include "platform/console.h"
#include "platform/file.h"

namespace dat {

platform::Status writeSettingsOutput(const std::string& name, const std::string& text) {
  const auto* bytes = reinterpret_cast<const unsigned char*>(text.data());
  if (name == "-") return platform::writeStandardOutputBytes(bytes, text.size());
  platform::Result<platform::File> file = platform::createForWriting(name);
  if (!file.status.ok()) return file.status;
  platform::Status written = file.value.write(bytes, text.size());
  if (written.ok()) written = file.value.close();
  if (!written.ok()) {
    // The failure to report is the write's; what is left goes either way.
    platform::ignoreFailure(file.value.close());
    platform::removeIfRegularFile(name);
  }
  return written;
}

}  // namespace dat
