// quillix-dat show FILE: the table a settings file gives, as a picture of
// the 256 bytes and a list of the entries that change a byte.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "dat/subcommand.h"
#include "dat/table_facts.h"

namespace dat {

// The picture of the table of `facts` (a file that quillix accepts, whose
// delimiter is `delimiter` where it defines one): a line that counts the
// entries, a 16 x 16 grid (rows the high hex digit, columns the low) of what
// each byte becomes, its legend, and one line per byte that changes. With
// `colour`, the cells carry terminal colour escapes; with `asText`, a
// replacement that is printable UTF-8 (printableText) ends its line as text.
std::string tablePicture(const TableFacts& facts, std::optional<unsigned char> delimiter, bool colour,
                         bool asText = false);

// Shows the file named in `words` (the words after "show").
ExitStatus runShow(const std::vector<std::string>& words);

}  // namespace dat
