// Names past the Windows host's old limit of 260 characters. Windows refuses
// a longer name unless it comes in the long form, `\\?\C:\...` or
// `\\?\UNC\server\share\...`, which the host takes as it is: no `/` turned
// into `\`, no `.` or `..` resolved, no trailing dots or blanks dropped, no
// device names such as NUL. So only a name that is still too long once made
// whole gets that form, made from the whole name, which the host has already
// normalised; every other name goes to the host as it was given. A pure
// conversion, no host calls, so every host can build and test it.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace platform {

// The longest whole name that the host takes in its ordinary form, the
// terminating NUL not counted.
constexpr std::size_t kLongestShortName = 259;

// The name to hand the host for `name`, given `wholeName`, what
// GetFullPathNameW made of it (empty when that failed). `name` itself when
// `wholeName` has at most kLongestShortName characters, when it is already
// in a device or long form (`\\.\`, `\\?\`), or when it is of no form that
// has a long one; otherwise `\\?\` and `wholeName` (a drive's name), or
// `\\?\UNC\` and `wholeName` without its leading `\\` (a network name).
std::u16string longNameForm(std::u16string_view name, std::u16string_view wholeName);

}  // namespace platform
