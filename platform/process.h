// What the host tells the program about its own process.
#pragma once

#include <string>
#include <vector>

namespace platform {

// The command-line words after the program name, as the host split them.
std::vector<std::string> commandLineWords(int argc, char** argv);

// The full path of the running program; empty when the host does not tell.
std::string programPath();

}  // namespace platform
