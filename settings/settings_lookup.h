// Finding the settings file that the command line's digit chooses: first in
// the working directory, then in the directory that holds the program.
#pragma once

#include <string>

#include "platform/file.h"
#include "platform/status.h"

namespace settings {

// "quillixN.dat" with the digit in place of the 'N'.
std::string settingsFileName(char digit);

// Everything of `programPath` up to and including its last '\' or '/',
// whichever comes later; empty when it holds neither.
std::string directoryPart(const std::string& programPath);

// Called once, with the bare settings file name, when the working directory
// has no usable settings file and the program's directory is tried next.
using NoticeWriter = void (*)(const std::string& bareName);

// Opens the settings file for `digit`, positioned at its first byte. Tries,
// in order: the bare lower-case name, the bare upper-case name "QUILLIXN.DAT"
// (both resolved against the working directory), then the same two names in
// the directory part of `programPath`. A missing file, a refused one and a
// directory all count as a failed attempt. Fails with notFound when every
// attempt failed; `notice` has then been called.
platform::Result<platform::File> locateSettingsFile(char digit, const std::string& programPath,
                                                    NoticeWriter notice);

}  // namespace settings
