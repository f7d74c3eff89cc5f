// quillix-dat git-filter [/N | --table SETTINGS]: git's long-running filter
// process (filter.<driver>.process), version 2 of its protocol. One process
// serves a whole git command: smudge converts a file by the table, as quillix
// would, on its way into the working tree; clean undoes the table on the way
// back into the repository.
#pragma once

#include <string>
#include <vector>

#include "dat/subcommand.h"

namespace dat {

// Talks git's filter protocol on standard input and output until git closes
// standard input; `words` are the words after "git-filter". Refuses, before
// a byte is read, a table whose conversion cannot be undone byte for byte.
ExitStatus runGitFilter(const std::vector<std::string>& words);

}  // namespace dat
