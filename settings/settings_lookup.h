// Finding the settings file that the command line's digit chooses: first in
// the working directory, then in the directory that holds the program.
#pragma once

#include <array>
#include <string>
#include <vector>

#include "platform/host/file.h"
#include "platform/host/status.h"

namespace settings {

// "quillixN.dat" with the digit in place of the 'N'.
std::string settingsFileName(char digit);

// Everything of `programPath` up to and including its last '\' or '/',
// whichever comes later; empty when it holds neither.
std::string directoryPrefix(const std::string& programPath);

// The two names the lookup tries in `directory` (a directory part, empty for
// the working directory), in its order: the lower-case name "quillixN.dat",
// then the upper-case "QUILLIXN.DAT".
std::array<std::string, 2> namesIn(const std::string& directory, char digit);

// Every name the lookup for `digit` tries, in its order, each once: the two
// in the working directory, then the two in the directory part of
// `programPath` (where that part is empty, they are the same two).
std::vector<std::string> lookupCandidates(char digit, const std::string& programPath);

// What the lookup found, and what the run must say about it.
struct SettingsLookup {
  // ok, or notFound when every attempt failed (detail(): the last reason).
  platform::Status status;
  // When found: the settings file, open at its first byte.
  platform::File file;
  // The lower-case bare name, "quillix0.dat" for the digit 0, as messages
  // name the settings file.
  std::string bareName;
  // When found: the name that was opened, as given to the host.
  std::string path;
  // True when the working directory had no usable settings file and the
  // program's directory was tried: the run's notice is due.
  bool noticeDue = false;
};

// Looks for the settings file for `digit`. Tries, in order: the bare
// lower-case name, the bare upper-case name "QUILLIXN.DAT" (both resolved
// against the working directory), then the same two names in the directory
// part of `programPath`. A missing file, a refused one and a directory all
// count as a failed attempt. Writes nothing.
SettingsLookup locateSettingsFile(char digit, const std::string& programPath);

// The same, with the program's path asked of `programPath` only when the
// working directory has neither name (a program pays a system call to find
// its own path).
SettingsLookup locateSettingsFile(char digit, std::string (*programPath)());

}  // namespace settings
