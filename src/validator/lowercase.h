#pragma once

#include <string>
#include <string_view>

namespace quarlen::validator {

// Full Unicode lower-casing of UTF-8 text (one code point may become several, and a capital sigma
// at the end of a word becomes the final form). Bytes that are not valid UTF-8 are kept as is.
std::string unicode_lower(std::string_view text);

}  // namespace quarlen::validator
