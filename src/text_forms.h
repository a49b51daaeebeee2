#pragma once

// The compact JSON form of a validation result. Plain C++; callers convert the text to Python
// themselves. The reprs' list notation quotes its elements with quoted_text.h.

#include <string>

#include "diagnostics.h"

namespace quarlen {

// The result as one compact JSON object, members in ascending byte order of their keys; a
// diagnostic's suggestion and position members are left out when absent.
std::string result_to_json(const ValidationResult& result);

}  // namespace quarlen
