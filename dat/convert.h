// quillix-dat convert [/N | --table SETTINGS] (--into DIR | --in-place)
// [OPTION...] [--] PATH...: many files converted by one process, each exactly
// as `quillix FILE OUT /N` converts it, into a new tree or in place.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

#include "dat/subcommand.h"

namespace dat {

// The report's closing line: "N files: C converted, U unchanged, S skipped,
// F failed" and a line end; for a run that the signal named `interruption`
// stopped, ", M not converted, interrupted by SIGTERM" before the line end,
// N counting the files not converted too.
std::string convertSummaryText(std::size_t converted, std::size_t unchanged, std::size_t skipped,
                               std::size_t failed, std::size_t notConverted = 0,
                               const char* interruption = nullptr);

// Converts the paths named in `words` (the words after "convert"). Returns
// success when every entry was converted, unchanged or skipped, someFailed
// when some failed (an undo that cannot read a file among them), refused
// or unreadable for the table, cannotUndo for a table whose way back is
// ambiguous with --undo (nothing read or written for these), and usage for
// a bad command line or outputs that would be among the inputs (nothing
// written).
ExitStatus runConvert(const std::vector<std::string>& words);

}  // namespace dat
