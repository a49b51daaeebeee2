#pragma once

// Backticks quote a name; they are not part of it. The checks compare names in their bare form:
// `n` and n are one variable, :`Person` is the label Person, and a doubled backtick between the
// quotes stands for one. Messages and suggestions keep the name as written, so that what they
// quote can be found in the query.

#include <cstddef>
#include <string>
#include <string_view>

namespace quarlen::validator {

// The bare form of one written name. Refers into the written text unless a doubled backtick had
// to be undone; either way it must not outlive that text. Meant as a temporary or a local, so it
// is neither copied nor moved.
class BareName {
 public:
  explicit BareName(std::string_view written) : view_(written) {
    if (written.size() < 2 || written.front() != '`' || written.back() != '`') return;
    view_ = written.substr(1, written.size() - 2);
    std::size_t doubled = view_.find("``");
    if (doubled == std::string_view::npos) return;
    undo_doubling(doubled);
  }
  BareName(const BareName&) = delete;
  BareName& operator=(const BareName&) = delete;

  std::string_view view() const { return view_; }
  operator std::string_view() const { return view_; }

 private:
  void undo_doubling(std::size_t doubled) {
    std::string_view rest = view_;
    while (doubled != std::string_view::npos) {
      own_.append(rest.substr(0, doubled + 1));
      rest.remove_prefix(doubled + 2);
      doubled = rest.find("``");
    }
    own_.append(rest);
    view_ = own_;
  }

  std::string_view view_;
  std::string own_;
};

// Whether two written names are the same name.
inline bool same_name(std::string_view a, std::string_view b) {
  bool quoted = (!a.empty() && a.front() == '`') || (!b.empty() && b.front() == '`');
  return quoted ? BareName(a).view() == BareName(b).view() : a == b;
}

}  // namespace quarlen::validator
