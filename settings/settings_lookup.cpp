#include "settings/settings_lookup.h"

#include <algorithm>
#include <cctype>

namespace settings {
namespace {

std::string upperCase(std::string name) {
  std::transform(name.begin(), name.end(), name.begin(),
                 [](unsigned char c) { return static_cast<char>(std::toupper(c)); });
  return name;
}

// Opens `directory` + the lower-case name, else `directory` + the upper-case one.
platform::Result<platform::File> openEitherSpelling(const std::string& directory, const std::string& name) {
  platform::Result<platform::File> file = platform::openForReading(directory + name);
  if (file.status.ok()) return file;
  return platform::openForReading(directory + upperCase(name));
}

}  // namespace

std::string settingsFileName(char digit) {
  std::string name = "quillixN.dat";
  name[7] = digit;
  return name;
}

std::string directoryPart(const std::string& programPath) {
  const std::size_t last = programPath.find_last_of("\\/");
  return last == std::string::npos ? std::string() : programPath.substr(0, last + 1);
}

platform::Result<platform::File> locateSettingsFile(char digit, const std::string& programPath,
                                                    NoticeWriter notice) {
  const std::string name = settingsFileName(digit);
  platform::Result<platform::File> file = openEitherSpelling("", name);
  if (file.status.ok()) return file;
  notice(name);
  file = openEitherSpelling(directoryPart(programPath), name);
  if (file.status.ok()) return file;
  return {platform::Status::failure(platform::ErrorKind::notFound, file.status.detail()), platform::File()};
}

}  // namespace settings
