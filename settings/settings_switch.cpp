/*
 * Tries the bare digit first, where the form allows it, then '/' with a digit, and last the form's
 * limit on length.
 */
#include "settings/settings_switch.h"

namespace settings {
namespace {

bool isDigit(char c) { return c >= '0' && c <= '9'; }

}  // namespace

std::optional<char> switchDigit(std::string_view word, SwitchForm form) {
  if (form == SwitchForm::wholeOrBare && word.size() == 1 && isDigit(word[0])) return word[0];
  // The size test comes first, so that word[1] exists.
  if (word.size() < 2 || word[0] != '/' || !isDigit(word[1])) return std::nullopt;
  if (form != SwitchForm::leading && word.size() != 2) return std::nullopt;
  return word[1];
}

}  // namespace settings
