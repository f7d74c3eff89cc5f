/*
 * Supplies the buffer refill behind the byte-wise reader, and the plain load, which runs the
 * shared parsing template with a watcher that does nothing.
 */
#include "settings/settings_reader.h"

namespace settings {

namespace detail {

// Called once the buffer is used up. A failure or an end is remembered, so the source is not read
// again after either.
bool ByteReader::refill() {
  if (failed_ || ended_) return false;
  const platform::Result<std::size_t> got = source_.read(buffer_.data(), buffer_.size());
  if (!got.status.ok()) {
    failed_ = true;
    return false;
  }
  // Must precede the new count, or offset() would lose the bytes of the buffer just finished.
  before_ += filled_;
  position_ = 0;
  filled_ = got.value;
  ended_ = got.value == 0;
  return !ended_;
}

}  // namespace detail

SettingsResult loadSettings(platform::ByteSource& settingsFile, substitution::SubstitutionTable& table) {
  NoWatcher nobody;
  return readSettings(settingsFile, table, nobody);
}

}  // namespace settings
