#include "validator/functions.h"

#include <string>

#include "validator/lowercase.h"

namespace quarlen::validator {

static_assert(kKnownFunctions.size() == 73);

namespace {

constexpr std::size_t kLongestName = [] {
  std::size_t n = 0;
  for (const FunctionSpec& f : kKnownFunctions) n = f.name.size() > n ? f.name.size() : n;
  return n;
}();

const FunctionSpec* find_lowered(std::string_view lowered) {
  // The first byte settles most mismatches without a call to compare the rest.
  for (const FunctionSpec& f : kKnownFunctions) {
    if (f.name.size() == lowered.size() && !lowered.empty() && f.name[0] == lowered[0] &&
        f.name == lowered) {
      return &f;
    }
  }
  return nullptr;
}

}  // namespace

const FunctionSpec* find_function(std::string_view name) {
  // ASCII names are lowered on the stack; anything else goes through full lower-casing, which
  // may map non-ASCII letters (the Kelvin sign, say) to ASCII ones.
  char buffer[kLongestName];
  bool ascii = true;
  for (char c : name) ascii = ascii && static_cast<unsigned char>(c) < 0x80;
  if (!ascii) return find_lowered(unicode_lower(name));
  if (name.size() > kLongestName) return nullptr;
  for (std::size_t i = 0; i < name.size(); ++i) {
    char c = name[i];
    buffer[i] = c >= 'A' && c <= 'Z' ? static_cast<char>(c + ('a' - 'A')) : c;
  }
  return find_lowered(std::string_view(buffer, name.size()));
}

}  // namespace quarlen::validator
