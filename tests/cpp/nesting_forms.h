#pragma once

// The ways a query nests, read from tests/nesting_forms.txt (the top of which says how a form is
// written); the Python tests and bench_recognizer build their nested texts from the same file.
// The build gives the file's path as QUARLEN_NESTING_FORMS. Plain C++, so that the benchmarks
// can include it as well as the tests.

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <map>
#include <string>
#include <string_view>

namespace nesting {

// A text nested n levels deep: the head, `opening` once per level, the innermost text between
// `before` and `after`, `closing` once per level, and the tail.
struct Form {
  std::string head, opening, closing, before, after, tail;

  std::string operator()(int n, std::string_view inner) const {
    std::string text = head;
    for (int i = 0; i < n; ++i) text += opening;
    text.append(before).append(inner).append(after);
    for (int i = 0; i < n; ++i) text += closing;
    return text + tail;
  }
};

namespace detail {

[[noreturn]] inline void unreadable(const std::string& what) {
  std::fprintf(stderr, "%s: %s\n", QUARLEN_NESTING_FORMS, what.c_str());
  std::exit(2);
}

// One line of the file, `name: part "text" part "text" ...`, into `forms`.
inline void read_line(const std::string& line, std::map<std::string, Form, std::less<>>& forms) {
  const std::size_t colon = line.find(": ");
  if (colon == std::string::npos) unreadable("no name in: " + line);
  Form form;
  std::size_t at = colon + 2;
  while (at < line.size()) {
    const std::size_t open = line.find(" \"", at);
    const std::size_t close = open == std::string::npos ? open : line.find('"', open + 2);
    if (close == std::string::npos) unreadable("no quoted part in: " + line);
    const std::string_view part = std::string_view(line).substr(at, open - at);
    std::string text = line.substr(open + 2, close - open - 2);
    std::string* field = part == "head"      ? &form.head
                         : part == "opening" ? &form.opening
                         : part == "closing" ? &form.closing
                         : part == "before"  ? &form.before
                         : part == "after"   ? &form.after
                         : part == "tail"    ? &form.tail
                                             : nullptr;
    if (!field) unreadable("no part named '" + std::string(part) + "' in: " + line);
    *field = std::move(text);
    at = close + 1;
    if (at < line.size() && line[at] == ' ') ++at;
  }
  if (!forms.emplace(line.substr(0, colon), std::move(form)).second) {
    unreadable("a second form named " + line.substr(0, colon));
  }
}

inline const std::map<std::string, Form, std::less<>>& all() {
  static const std::map<std::string, Form, std::less<>> forms = [] {
    std::map<std::string, Form, std::less<>> read;
    std::ifstream in(QUARLEN_NESTING_FORMS);
    if (!in) unreadable("cannot be read");
    for (std::string line; std::getline(in, line);) {
      if (!line.empty() && line[0] != '#') read_line(line, read);
    }
    return read;
  }();
  return forms;
}

}  // namespace detail

// The form named `name` in the file; a name it does not hold ends the program with status 2.
inline const Form& form(std::string_view name) {
  const auto& forms = detail::all();
  auto found = forms.find(name);
  if (found == forms.end()) detail::unreadable("no form named " + std::string(name));
  return found->second;
}

}  // namespace nesting
