// quillix-dat which [N]: the settings file that a run of quillix with /N,
// started in the working directory, would use, found by quillix's own
// lookup. quillix-dat is installed beside quillix, so that the program's
// directory is the same for both.
#pragma once

#include <string>
#include <vector>

#include "dat/subcommand.h"

namespace dat {

// One line that tells what a run with the digit would use, from the
// lookup's findings: `path` the name opened (empty when none was found),
// given as quotedName gives it, `noticeDue` whether the run writes the
// working-directory notice, `programDirectory` the directory beside quillix
// that the lookup tried second (as settings::directoryPrefix gives it; empty
// where the host does not tell), named where nothing was found, and
// `unreadable` the files that the lookup passed over although they exist,
// each "NAME cannot be read: REASON".
std::string whichLine(char digit, const std::string& path, bool noticeDue, const std::string& programDirectory,
                      const std::vector<std::string>& unreadable = {});

// Answers for the digit named in `words` (the words after "which"), or for
// each of the ten. The status is notFound when the digit named has no file
// in either place (quillix would end with 251), else success.
ExitStatus runWhich(const std::vector<std::string>& words);

}  // namespace dat
