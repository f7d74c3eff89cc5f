// quillix-dat invert SETTINGS [OUT]: writes the settings file that undoes
// the conversion of SETTINGS.
#pragma once

#include <string>
#include <vector>

#include "dat/subcommand.h"

namespace dat {

// Inverts the table of the settings file named in `words` (the words after
// "invert") and writes the inverse to OUT, or to standard output. The status
// is noInverse when the table has no inverse; nothing is written then.
ExitStatus runInvert(const std::vector<std::string>& words);

}  // namespace dat
