// What the POSIX host's process files share.
#pragma once

#include <string>

namespace platform {

// The name the program was started by, argv[0] as commandLineWords() met
// it; empty before that. The lookup of the program's own path starts from
// it where the host has no better (program_path_posix.cpp).
std::string& invokedName();

}  // namespace platform
