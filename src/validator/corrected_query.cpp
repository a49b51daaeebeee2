#include <algorithm>

#include "validator/validate.h"

namespace quarlen {

namespace {

struct Replacement {
  std::string_view original;
  std::string_view replacement;
};

// Replaces every occurrence of `from`, scanning left to right and resuming after each inserted
// replacement, so inserted text is never searched again. An empty `from` changes nothing.
std::string replace_all(const std::string& text, std::string_view from, std::string_view to) {
  if (from.empty()) return text;
  std::string_view rest = text;
  std::size_t hit = rest.find(from);
  if (hit == std::string_view::npos) return text;
  std::string out;
  out.reserve(text.size());
  while (hit != std::string_view::npos) {
    out.append(rest.substr(0, hit));
    out.append(to);
    rest.remove_prefix(hit + from.size());
    hit = rest.find(from);
  }
  out.append(rest);
  return out;
}

}  // namespace

std::optional<std::string> corrected_query(std::string_view query,
                                           const std::vector<ValidationDiagnostic>& diagnostics) {
  std::vector<Replacement> pairs;
  bool any_error = false;
  for (const ValidationDiagnostic& d : diagnostics) {
    if (d.severity != Severity::Error) continue;
    any_error = true;
    if (!d.suggestion) return std::nullopt;
    Replacement pair{d.suggestion->original, d.suggestion->replacement};
    bool seen = std::any_of(pairs.begin(), pairs.end(), [&](const Replacement& p) {
      return p.original == pair.original && p.replacement == pair.replacement;
    });
    if (!seen) pairs.push_back(pair);
  }
  if (!any_error) return std::nullopt;

  std::stable_sort(pairs.begin(), pairs.end(), [](const Replacement& a, const Replacement& b) {
    return a.original.size() > b.original.size();
  });
  std::string text(query);
  for (const Replacement& p : pairs) text = replace_all(text, p.original, p.replacement);
  return text;
}

}  // namespace quarlen
