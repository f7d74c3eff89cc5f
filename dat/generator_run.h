// One run of the settings generator, from the command line to the file.
#pragma once

#include <string>
#include <vector>

#include "dat/messages.h"

namespace dat {

// Parses `words` (the arguments after the program name), maps the two sets
// through the host's converter, and writes the settings file. Writes its
// texts to the console and returns the exit status. Nothing is created when
// the status is not success, and a file that fails part-way is removed.
// FILE "-" is standard output, which then gets the file's bytes and nothing
// else (a file of that name is "./-").
GeneratorStatus runGenerator(const std::vector<std::string>& words);

}  // namespace dat
