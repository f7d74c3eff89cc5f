// Bytes as quillix-dat's texts show them. The hex digits are the settings
// writer's (settings::hexByte, settings::hexBytes), so that a byte reads the same in a
// written file's comments and in every report.
#pragma once

#include <string>

#include "settings/settings_writer.h"
#include "substitution/substitution_table.h"

namespace dat {

using settings::hexByte;
using settings::hexBytes;

// A byte as a value: "0x7C".
std::string hexValue(unsigned char byte);

// A byte as a message names it: 'a' (0x61), or 0x0D (CR) where it is not
// printable.
std::string shownByte(unsigned char byte);

// The bytes as a quoted text: printable ASCII as it is, the rest as C
// escapes ("\r", "\x9B").
std::string quotedBytes(const std::string& bytes);

// What an entry makes of its byte: "unchanged", "deleted", or its bytes
// quoted and in hex: "\"&lt;\" (26 6C 74 3B)".
std::string describeEntry(const substitution::Entry& entry, unsigned char byte);

}  // namespace dat
