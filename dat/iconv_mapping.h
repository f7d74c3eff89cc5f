// Builds a CharsetMapping from the host's own converter (iconv). This is the
// generator's one call into the host beyond files and the console.
#pragma once

#include <string>

#include "dat/charset_mapping.h"
#include "platform/status.h"

namespace dat {

// Converts each byte value on its own, from a fresh conversion state, from
// the set named `from` to the set named `to` (names as the host's iconv
// knows them, such as "CP437" or "UTF-8"). A byte the host cannot convert is
// marked undefined, unrepresentable or incomplete, never an error.
// Fails with notFound when the host cannot convert from `from` to `to`;
// detail() then names the pair and gives the host's reason.
platform::Result<CharsetMapping> mapCharsets(const std::string& from, const std::string& to);

}  // namespace dat
