/*
 * Implements the diagnostic helpers and the Findings sink. Compile-time checks tie the code table
 * to its numbering and severities; format_message and make_diagnostic build single findings, and
 * ValidationResult reads its message lists from its findings on each call. Findings stores equal
 * messages once, keeps errors recorded at earlier places apart until settle_placed merges them in,
 * and take_diagnostics settles before handing everything over.
 */
#include "diagnostics.h"

#include <algorithm>
#include <utility>

namespace quarlen {

// Adding, removing or reordering rows of diagnostics.def breaks these, as the stored byte of a
// code equals its row number.
static_assert(kDiagnosticCodeCount == 24);
static_assert(static_cast<int>(DiagnosticCode::WrongArity) == 18);
static_assert(static_cast<int>(DiagnosticCode::CartesianProduct) == 19);

namespace {

// Every code whose text begins with 'E' must be an error and every other a warning; a mismatched
// row fails the build.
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
    // Example: a template "{} on {}" with values x and n gives "x on n"; a "{}" beyond the last
    // value is dropped, extra values are ignored, and a lone brace is copied.
    if (tmpl[i] == '{' && i + 1 < tmpl.size() && tmpl[i + 1] == '}') {
      if (next != values.end()) out += *next++;
      i += 2;
    } else {
      out += tmpl[i++];
    }
  }
  return out;
}

ValidationDiagnostic make_diagnostic(DiagnosticCode code, std::string message,
                                     std::optional<Suggestion> suggestion,
                                     std::optional<Position> position) {
  std::shared_ptr<const Suggestion> shown;
  if (suggestion) shown = std::make_shared<const Suggestion>(std::move(*suggestion));
  return ValidationDiagnostic{std::make_shared<const std::string>(std::move(message)),
                              std::move(shown), position, code_severity(code), code};
}

std::vector<std::string_view> ValidationResult::messages(MessageList list) const {
  std::vector<std::string_view> out;
  // Counting first costs a second pass but sizes the vector exactly; the views point into the
  // shared message strings, so they stay valid while the findings holding them live.
  out.reserve(count(list));
  for (const ValidationDiagnostic& d : diagnostics) {
    if (listed_in(list, d)) out.push_back(d.message_text());
  }
  return out;
}

std::size_t ValidationResult::count(MessageList list) const {
  return static_cast<std::size_t>(
      std::count_if(diagnostics.begin(), diagnostics.end(),
                    [list](const ValidationDiagnostic& d) { return listed_in(list, d); }));
}

SharedText Findings::shared(std::string message) {
  // A query has few findings as a rule: they are compared one by one, and only a text with many
  // looks its messages up by hash.
  constexpr std::size_t kScanned = 16;
  // The scan sees only findings already in diagnostics_, not errors waiting at places; once there
  // are 16 findings, every stored message is indexed at once and later lookups go through the map.
  if (!messages_) {
    for (const ValidationDiagnostic& d : diagnostics_) {
      if (*d.message == message) return d.message;
    }
    if (diagnostics_.size() < kScanned) {
      return std::make_shared<const std::string>(std::move(message));
    }
    messages_ = std::make_unique<Messages>();
    for (const ValidationDiagnostic& d : diagnostics_) {
      // Each key views the string its value keeps alive, so keys never dangle; emplace keeps the
      // first entry for a repeated text.
      messages_->emplace(std::string_view(*d.message), d.message);
    }
  }
  auto found = messages_->find(std::string_view(message));
  if (found != messages_->end()) return found->second;
  auto text = std::make_shared<const std::string>(std::move(message));
  messages_->emplace(std::string_view(*text), text);
  return text;
}

void Findings::push_error(DiagnosticCode code, std::string message,
                          std::optional<Suggestion> suggestion) {
  std::shared_ptr<const Suggestion> shown;
  if (suggestion) shown = std::make_shared<const Suggestion>(std::move(*suggestion));
  diagnostics_.push_back(ValidationDiagnostic{shared(std::move(message)), std::move(shown),
                                              std::nullopt, Severity::Error, code});
}

void Findings::push_error_at(const Place& at, DiagnosticCode code, std::string message) {
  if (!placed_) placed_ = std::make_unique<std::vector<Placed>>();
  placed_->push_back(Placed{at, ValidationDiagnostic{shared(std::move(message)), nullptr,
                                                     std::nullopt, Severity::Error, code}});
}

void Findings::settle_placed() {
  std::vector<Placed>& placed = *placed_;
  // Places taken later are never earlier among the findings, so in the order taken they are in
  // that order too; they were put in the order their errors were found.
  std::stable_sort(placed.begin(), placed.end(),
                   [](const Placed& a, const Placed& b) { return a.at.taken < b.at.taken; });
  std::vector<ValidationDiagnostic> diagnostics;
  diagnostics.reserve(diagnostics_.size() + placed.size());
  auto next = placed.begin();
  // Merges by index: errors placed at i go before diagnostics_[i], and i reaching the size emits
  // those placed after the last finding. Example: findings A, B, C with places (1, taken 0), (1,
  // taken 1), (3, taken 2) give A, P0, P1, B, C, P2.
  for (std::size_t i = 0; i <= diagnostics_.size(); ++i) {
    for (; next != placed.end() && next->at.diagnostics == i; ++next) {
      diagnostics.push_back(std::move(next->diagnostic));
    }
    if (i == diagnostics_.size()) break;
    diagnostics.push_back(std::move(diagnostics_[i]));
  }
  diagnostics_ = std::move(diagnostics);
  // Resetting makes a later settle() do nothing.
  placed_.reset();
}

void Findings::push_warning(DiagnosticCode code, std::string message) {
  diagnostics_.push_back(ValidationDiagnostic{shared(std::move(message)), nullptr, std::nullopt,
                                              Severity::Warning, code});
}

std::vector<ValidationDiagnostic> Findings::take_diagnostics() {
  settle();
  // The index is freed too; its keys view the texts being handed over.
  messages_.reset();
  return std::move(diagnostics_);
}

}  // namespace quarlen
