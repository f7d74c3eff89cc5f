/*
 * Finds and opens a settings file by trying up to four names, stopping at the first that opens.
 * Both public overloads go through one template, which differs only in how it obtains the
 * program's path. The path string is rewritten before each attempt, so after a success it names
 * the file that was opened.
 */
#include "settings/settings_lookup.h"

#include <algorithm>
#include <cctype>
#include <utility>

namespace settings {
namespace {

// The lambda takes unsigned char because toupper is undefined for negative values other than EOF.
std::string upperCase(std::string name) {
  std::transform(name.begin(), name.end(), name.begin(),
                 [](unsigned char c) { return static_cast<char>(std::toupper(c)); });
  return name;
}

// Opens `directory` + the lower-case name, else `directory` + the upper-case
// one; `path` is then the name that was opened.
platform::Result<platform::File> openEitherSpelling(const std::string& directory, const std::string& name,
                                                    std::string& path) {
  path = directory + name;
  platform::Result<platform::File> file = platform::openForReading(path);
  if (file.status.ok()) return file;
  // Only the file name changes case; the directory keeps its spelling. If this attempt fails too,
  // its status is the one the caller sees.
  path = directory + upperCase(name);
  return platform::openForReading(path);
}

}  // namespace

std::string settingsFileName(char digit) {
  std::string name = "quillixN.dat";
  // Index 7 is the 'N', after the seven letters of "quillix".
  name[7] = digit;
  return name;
}

std::string directoryPart(const std::string& programPath) {
  const std::size_t last = programPath.find_last_of("\\/");
  // The separator is kept so that a file name can be appended directly. With no separator the
  // result is empty, and the lookup then tries the working directory's names again.
  return last == std::string::npos ? std::string() : programPath.substr(0, last + 1);
}

namespace {

// `programPath()` gives the program's path; it is called only when the
// working directory has neither name.
template <typename ProgramPath>
SettingsLookup locate(char digit, ProgramPath programPath) {
  SettingsLookup lookup;
  lookup.bareName = settingsFileName(digit);
  platform::Result<platform::File> file = openEitherSpelling("", lookup.bareName, lookup.path);
  if (!file.status.ok()) {
    lookup.noticeDue = true;
    file = openEitherSpelling(directoryPart(programPath()), lookup.bareName, lookup.path);
  }
  if (!file.status.ok()) {
    // Whatever the reason for the last failure, the kind is notFound; the reason survives only in
    // the detail.
    lookup.status = platform::Status::failure(platform::ErrorKind::notFound, file.status.detail());
    lookup.path.clear();
    return lookup;
  }
  lookup.file = std::move(file.value);
  return lookup;
}

}  // namespace

SettingsLookup locateSettingsFile(char digit, const std::string& programPath) {
  // Capturing by reference is enough, since locate calls the lambda before it returns.
  return locate(digit, [&programPath]() -> const std::string& { return programPath; });
}

SettingsLookup locateSettingsFile(char digit, std::string (*programPath)()) { return locate(digit, programPath); }

}  // namespace settings
