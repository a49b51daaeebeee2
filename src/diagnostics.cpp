#include "diagnostics.h"

#include <utility>

namespace quarlen {

static_assert(kDiagnosticCodeCount == 24);
static_assert(static_cast<int>(DiagnosticCode::WrongArity) == 18);
static_assert(static_cast<int>(DiagnosticCode::CartesianProduct) == 19);

namespace {

constexpr bool severities_follow_code_letters() {
  for (const DiagnosticInfo& info : kDiagnosticTable) {
    Severity expected = info.code[0] == 'E' ? Severity::Error : Severity::Warning;
    if (info.severity != expected) return false;
  }
  return true;
}
static_assert(severities_follow_code_letters());

}  // namespace

std::string_view severity_name(Severity severity) {
  return severity == Severity::Error ? "error" : "warning";
}

std::string format_message(DiagnosticCode code, std::initializer_list<std::string_view> values) {
  std::string_view tmpl = diagnostic_info(code).message_template;
  std::size_t extra = 0;
  for (std::string_view v : values) extra += v.size();
  std::string out;
  out.reserve(tmpl.size() + extra);
  auto next = values.begin();
  std::size_t i = 0;
  while (i < tmpl.size()) {
    if (tmpl[i] == '{' && i + 1 < tmpl.size() && tmpl[i + 1] == '}') {
      if (next != values.end()) out += *next++;
      i += 2;
    } else {
      out += tmpl[i++];
    }
  }
  return out;
}

void Findings::push_error(DiagnosticCode code, std::string message,
                          std::optional<Suggestion> suggestion) {
  errors_.push_back(message);
  diagnostics_.push_back(ValidationDiagnostic{std::move(message), std::move(suggestion),
                                              std::nullopt, Severity::Error, code});
}

void Findings::push_warning(DiagnosticCode code, std::string message) {
  warnings_.push_back(message);
  diagnostics_.push_back(ValidationDiagnostic{std::move(message), std::nullopt, std::nullopt,
                                              Severity::Warning, code});
}

}  // namespace quarlen
