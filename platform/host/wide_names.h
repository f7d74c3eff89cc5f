// Names as the Windows host holds them, in UTF-16, and as the program holds
// them, in 8-bit strings. The program's strings are WTF-8: UTF-8 that also
// carries an unpaired surrogate as its own three-byte sequence, so every
// UTF-16 name the host hands over comes back unchanged when it is opened.
// Pure conversions, no host calls, so every host can build and test them.
#pragma once

#include <string>
#include <string_view>

namespace platform {

// Encodes a UTF-16 name: a surrogate pair as one four-byte sequence, any
// other code unit (an unpaired surrogate too) as one to three bytes.
std::string narrowName(std::u16string_view wide);

// Decodes what narrowName produced, and any UTF-8. A byte that does not start
// a well-formed sequence becomes U+FFFD, so such a name opens nothing of its
// own spelling.
std::u16string wideName(std::string_view narrow);

// A console text for the wide console interface: decoded as wideName does,
// each "\n" written as CR LF, as on the console's narrow streams.
std::u16string wideConsoleText(std::string_view narrow);

}  // namespace platform
