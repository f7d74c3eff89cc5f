// One run of the program, from the banner to the exit status.
#pragma once

#include <string>
#include <vector>

#include "app/messages.h"

namespace app {

// Runs the converter once: banner, command line, then the input, the settings
// file and the output, opened in that order, so that a run that fails before
// the output is created leaves an existing output file as it was. Writes
// every text that ends the run and returns its status. `arguments` are the
// words after the program name; `programPath` gives the running program's
// full path (empty when unknown), whose directory is the second place
// searched for the settings file; it is called only then.
RunStatus runConverter(const std::vector<std::string>& arguments, std::string (*programPath)());

// For std::set_new_handler: an allocation found no memory. Removes the output
// of the run, if it is being written, writes that no memory is left, naming
// the output once the command line has named it, and ends the process with
// outputFailed (249) at once. Allocates nothing.
[[noreturn]] void onMemoryExhausted();

}  // namespace app
