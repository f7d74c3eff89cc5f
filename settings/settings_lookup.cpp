/*
 * Builds the file names for a digit and opens the first that opens, trying the working directory
 * before the program's own. Opening and listing both take their names from namesIn, so spellings
 * and order agree between them. Both public lookups run through one template and differ only in
 * how they supply the program's path.
 */
#include "settings/settings_lookup.h"

#include <algorithm>
#include <cctype>
#include <utility>

namespace settings {

std::string settingsFileName(char digit) {
  std::string name = "quillixN.dat";
  // Index 7 is the 'N', right after the seven letters of "quillix"; the literal and the index must
  // change together.
  name[7] = digit;
  return name;
}

std::string directoryPrefix(const std::string& programPath) {
  const std::size_t last = programPath.find_last_of("\\/");
  return last == std::string::npos ? std::string() : programPath.substr(0, last + 1);
}

std::array<std::string, 2> namesIn(const std::string& directory, char digit) {
  std::string upper = settingsFileName(digit);
  // The directory keeps its spelling. The unsigned char parameter matters because toupper is
  // undefined for negative values other than EOF.
  std::transform(upper.begin(), upper.end(), upper.begin(),
                 [](unsigned char c) { return static_cast<char>(std::toupper(c)); });
  return {directory + settingsFileName(digit), directory + upper};
}

std::vector<std::string> lookupCandidates(char digit, const std::string& programPath) {
  std::vector<std::string> names;
  for (const std::string& directory : {std::string(), directoryPrefix(programPath)}) {
    for (std::string& name : namesIn(directory, digit)) {
      if (std::find(names.begin(), names.end(), name) == names.end()) names.push_back(std::move(name));
    }
  }
  return names;
}

namespace {

// Opens the first of the two names in `directory` that opens; `path` is then
// the name that was opened, else the last one tried.
platform::Result<platform::File> openEitherSpelling(const std::string& directory, char digit, std::string& path) {
  platform::Result<platform::File> file;
  for (const std::string& name : namesIn(directory, digit)) {
    path = name;
    file = platform::openForReading(path);
    if (file.status.ok()) break;
  }
  return file;
}

// `programPath()` gives the program's path; it is called only when the
// working directory has neither name.
template <typename ProgramPath>
SettingsLookup locate(char digit, ProgramPath programPath) {
  SettingsLookup lookup;
  lookup.bareName = settingsFileName(digit);
  platform::Result<platform::File> file = openEitherSpelling("", digit, lookup.path);
  if (!file.status.ok()) {
    lookup.noticeDue = true;
    // Replaces the failed result and path of the first round. For a program path without a
    // separator the prefix is empty, so the same two names are tried again.
    file = openEitherSpelling(directoryPrefix(programPath()), digit, lookup.path);
  }
  if (!file.status.ok()) {
    lookup.status = platform::Status::failure(platform::ErrorKind::notFound, file.status.detail());
    // A failed search leaves the last name tried in path.
    lookup.path.clear();
    return lookup;
  }
  lookup.file = std::move(file.value);
  return lookup;
}

}  // namespace

SettingsLookup locateSettingsFile(char digit, const std::string& programPath) {
  return locate(digit, [&programPath]() -> const std::string& { return programPath; });
}

SettingsLookup locateSettingsFile(char digit, std::string (*programPath)()) { return locate(digit, programPath); }

}  // namespace settings
