// The switch "/N" that chooses the settings file quillixN.dat: a '/' and a
// digit. quillix and quillix-dat read it alike but for what may follow the
// digit, and whether the digit alone will do.
#pragma once

#include <optional>
#include <string_view>

namespace settings {

enum class SwitchForm {
  leading,      // quillix: anything after the digit is ignored, "/12" is /1
  whole,        // quillix-dat's first word: '/' and the digit, nothing more
  wholeOrBare,  // quillix-dat which's N: as whole, or the digit alone
};

// The digit ('0' to '9') that `word` gives as the switch in `form`, or
// nothing where it is no switch in that form.
std::optional<char> switchDigit(std::string_view word, SwitchForm form);

}  // namespace settings
