#include "diagnostics.h"

#include <algorithm>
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

void Findings::push_error_at(const Place& at, DiagnosticCode code, std::string message) {
  if (!placed_) placed_ = std::make_unique<std::vector<Placed>>();
  placed_->push_back(Placed{at, ValidationDiagnostic{std::move(message), std::nullopt, std::nullopt,
                                                     Severity::Error, code}});
}

void Findings::settle_placed() {
  std::vector<Placed>& placed = *placed_;
  // Places taken later are never earlier in the lists, so in the order taken they are in list
  // order too; they were put in the order their errors were found.
  std::stable_sort(placed.begin(), placed.end(),
                   [](const Placed& a, const Placed& b) { return a.at.taken < b.at.taken; });
  // One pass over the diagnostics merges both lists: the errors are the diagnostics of that
  // severity, in the same order.
  std::vector<std::string> errors;
  std::vector<ValidationDiagnostic> diagnostics;
  errors.reserve(errors_.size() + placed.size());
  diagnostics.reserve(diagnostics_.size() + placed.size());
  auto next = placed.begin();
  std::size_t error = 0;
  for (std::size_t i = 0; i <= diagnostics_.size(); ++i) {
    for (; next != placed.end() && next->at.diagnostics == i; ++next) {
      errors.push_back(next->diagnostic.message);
      diagnostics.push_back(std::move(next->diagnostic));
    }
    if (i == diagnostics_.size()) break;
    if (diagnostics_[i].severity == Severity::Error) errors.push_back(std::move(errors_[error++]));
    diagnostics.push_back(std::move(diagnostics_[i]));
  }
  errors_ = std::move(errors);
  diagnostics_ = std::move(diagnostics);
  placed_.reset();
}

void Findings::push_warning(DiagnosticCode code, std::string message) {
  warnings_.push_back(message);
  diagnostics_.push_back(ValidationDiagnostic{std::move(message), std::nullopt, std::nullopt,
                                              Severity::Warning, code});
}

}  // namespace quarlen
