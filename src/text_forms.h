#pragma once

// Text forms shared by the result classes and QueryInfo: the list notation of their reprs and the
// compact JSON of a validation result. Plain C++; callers convert the text to Python themselves.

#include <string>
#include <string_view>
#include <vector>

#include "diagnostics.h"

namespace quarlen {

// True for a code point that the list notation writes as \u{...}: categories Cc, Cf, Cs, Co, Cn,
// Zl, Zp, Zs other than the space, and Grapheme_Extend.
bool escaped_in_list_notation(char32_t code_point);

// One element of the list notation of the reprs (["a", "b"]; the list itself is repr_list in
// bindings/core.h): the text in double quotes, with NUL, tab, CR, LF, backslash and double quote
// as \0 \t \r \n \\ \", other escaped code points as \u{hex}, everything else as it is. The
// text is UTF-8; a byte that does not start a well-formed sequence is copied unchanged.
void append_repr_string(std::string& out, std::string_view utf8);

// The result as one compact JSON object, members in ascending byte order of their keys; a
// diagnostic's suggestion and position members are left out when absent.
std::string result_to_json(const ValidationResult& result);

}  // namespace quarlen
