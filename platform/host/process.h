// What the host tells the program about its own process.
#pragma once

#include <string>
#include <vector>

namespace platform {

// The command-line words after the program name, as the host split them.
std::vector<std::string> commandLineWords(int argc, char** argv);

// The full path of the running program; empty when the host does not tell.
std::string programPath();

// The value of the environment variable `name`; empty when it is not set.
std::string environmentVariable(const char* name);

// Has a write that the host refuses with a signal (to a pipe that nobody
// reads any more, past the limit on file size) fail as a write instead, so
// that the run reports it and removes what it wrote, rather than being ended
// with the incomplete output left behind. Called once, first.
void failRefusedWritesAsErrors();

// The same for the limit on file size alone, for a program that, as filters
// do, is ended quietly by a pipe that nobody reads any more.
void failOversizedWritesAsErrors();

// True when standard output is a terminal that shows colour escapes (on
// Windows, a console that takes them, which this turns on where it can).
bool standardOutputIsColourTerminal();

}  // namespace platform
