#pragma once

// A name's two forms: as a query writes it and bare. Backticks quote a name; they are not part of
// it, and a doubled backtick between the quotes stands for one. The checks compare names in their
// bare form (`n` and n are one variable, :`Person` is the label Person); schema names are bare and
// go into a query in their written form. Messages and suggestions keep the name as written, so
// that what they quote can be found in the query.

#include <optional>
#include <string>
#include <string_view>

namespace quarlen::parser {

// The bare form of one written name. Refers into the written text unless a doubled backtick had
// to be undone; either way it must not outlive that text. Meant as a temporary or a local, so it
// is neither copied nor moved.
class BareName {
 public:
  explicit BareName(std::string_view written) : view_(written) {
    if (written.size() >= 2 && written.front() == '`' && written.back() == '`') unquote();
  }
  BareName(const BareName&) = delete;
  BareName& operator=(const BareName&) = delete;

  std::string_view view() const { return view_; }
  operator std::string_view() const { return view_; }

 private:
  // Kept out of line: most names are not quoted, and their checks stay small.
  void unquote();

  std::string_view view_;
  std::optional<std::string> own_;
};

// Whether two written names are the same name.
inline bool same_name(std::string_view a, std::string_view b) {
  bool quoted = (!a.empty() && a.front() == '`') || (!b.empty() && b.front() == '`');
  return quoted ? BareName(a).view() == BareName(b).view() : a == b;
}

// A bare name as a query writes it where reserved words are ordinary names (after a colon or a
// dot, as a map key): only a name that is not an ASCII letter or "_" followed by ASCII letters,
// digits and "_" needs backticks, with a backtick inside doubled.
std::string quoted_name(std::string_view bare);

}  // namespace quarlen::parser
