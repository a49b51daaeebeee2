/*
 * Converts a name between its two forms: unquote strips the outer backticks and, only if a doubled
 * backtick remains, builds an owned copy with each pair made one; quoted_name adds backticks only
 * where needed.
 */
#include "parser/name_forms.h"

#include <algorithm>

namespace quarlen::parser {

void BareName::unquote() {
  view_ = view_.substr(1, view_.size() - 2);
  std::size_t doubled = view_.find("``");
  if (doubled == std::string_view::npos) return;
  std::string& own = own_.emplace();
  std::string_view rest = view_;
  while (doubled != std::string_view::npos) {
    // For a``b, doubled is 1: this appends "a`", then both backticks are dropped.
    own.append(rest.substr(0, doubled + 1));
    rest.remove_prefix(doubled + 2);
    doubled = rest.find("``");
  }
  own.append(rest);
  view_ = own;
}

std::string quoted_name(std::string_view bare) {
  auto is_letter = [](char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); };
  auto is_idchar = [&](char c) { return is_letter(c) || (c >= '0' && c <= '9') || c == '_'; };
  // An empty name is not plain, so it comes out as two backticks.
  bool plain = !bare.empty() && (is_letter(bare[0]) || bare[0] == '_') &&
               std::all_of(bare.begin(), bare.end(), is_idchar);
  if (plain) return std::string(bare);
  std::string out = "`";
  for (char c : bare) {
    if (c == '`') out += '`';
    out += c;
  }
  out += '`';
  return out;
}

}  // namespace quarlen::parser
