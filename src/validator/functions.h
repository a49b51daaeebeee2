#pragma once

// The table of known functions: argument counts and which are aggregates.

#include <array>
#include <cstdint>
#include <string_view>

namespace quarlen::validator {

struct FunctionSpec {
  std::string_view name;  // lower case
  std::uint32_t min_args;
  std::uint32_t max_args;  // kNoMax: no upper bound
  bool is_aggregate;
  bool is_numeric_aggregate;  // refuses string literal arguments
};

inline constexpr std::uint32_t kNoMax = 0xFFFFFFFF;

inline constexpr std::array kKnownFunctions = {
#define QUARLEN_FUNCTION(name, min_args, max_args, aggregate, numeric) \
  FunctionSpec{name, min_args, max_args, aggregate, numeric},
#include "validator/functions.def"
#undef QUARLEN_FUNCTION
};

// The row for a function name as written (compared after full Unicode lower-casing), or null.
// A namespaced name never matches.
const FunctionSpec* find_function(std::string_view name);

}  // namespace quarlen::validator
