#include "parser/name_forms.h"

namespace quarlen {

void BareName::unquote() {
  view_ = view_.substr(1, view_.size() - 2);
  std::size_t doubled = view_.find("``");
  if (doubled == std::string_view::npos) return;
  std::string& own = own_.emplace();
  std::string_view rest = view_;
  while (doubled != std::string_view::npos) {
    own.append(rest.substr(0, doubled + 1));
    rest.remove_prefix(doubled + 2);
    doubled = rest.find("``");
  }
  own.append(rest);
  view_ = own;
}

}  // namespace quarlen
