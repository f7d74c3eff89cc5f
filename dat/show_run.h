// quillix-dat show FILE: the table a settings file gives, as a picture of
// the 256 bytes and a list of the entries that change a byte.
#pragma once

#include <string>
#include <vector>

#include "dat/settings_check.h"

namespace dat {

enum class ShowStatus {
  shown = 0,
  refused = 2,     // quillix would refuse the file: check's first error is given
  unreadable = 3,  // the file could not be opened or read
};

std::string showHelpText();

// The picture of `examined` (a file that quillix accepts) named `name`:
// a line that counts the entries, a 16 x 16 grid (rows the high hex digit,
// columns the low) of what each byte becomes, its legend, and one line per
// byte that changes. With `colour`, the cells carry terminal colour escapes.
std::string tablePicture(const std::string& name, const ExaminedSettings& examined, bool colour);

// Shows the file named in `words` (the words after "show"); returns the
// exit status.
int runShow(const std::vector<std::string>& words);

}  // namespace dat
