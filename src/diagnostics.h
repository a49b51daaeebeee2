#pragma once

// What validation reports: the closed list of diagnostic codes (diagnostics.def), one finding
// (ValidationDiagnostic), the outcome of one validation (ValidationResult), and the sink through
// which the checks record findings. All plain owned values: a result is filled by one thread and
// may then be moved to another.

#include <array>
#include <cstdint>
#include <initializer_list>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace quarlen {

enum class Severity : std::uint8_t { Error = 0, Warning = 1 };

// "error" or "warning".
std::string_view severity_name(Severity severity);

// The kind of name a code's suggestions rename in the corrected query.
enum class RenamedName : std::uint8_t { None, Label, RelType, PropertyKey };

// Stored as one byte equal to the row's number in diagnostics.def (E603 is 18, W101 is 19).
enum class DiagnosticCode : std::uint8_t {
#define QUARLEN_DIAGNOSTIC(id, code, name, severity, renames, message_template) id,
#include "diagnostics.def"
#undef QUARLEN_DIAGNOSTIC
};

struct DiagnosticInfo {
  std::string_view code;       // "E303"
  std::string_view code_name;  // "UnknownNodePropertyOnVar"
  Severity severity;
  RenamedName renames;
  std::string_view message_template;  // "{}" placeholders, filled in order
};

inline constexpr std::array kDiagnosticTable = {
#define QUARLEN_DIAGNOSTIC(id, code, name, severity, renames, message_template) \
  DiagnosticInfo{code, name, Severity::severity, RenamedName::renames, message_template},
#include "diagnostics.def"
#undef QUARLEN_DIAGNOSTIC
};

inline constexpr std::size_t kDiagnosticCodeCount = kDiagnosticTable.size();

inline const DiagnosticInfo& diagnostic_info(DiagnosticCode code) {
  return kDiagnosticTable[static_cast<std::size_t>(code)];
}
inline std::string_view code_text(DiagnosticCode code) {
  return diagnostic_info(code).code;
}
inline std::string_view code_name(DiagnosticCode code) {
  return diagnostic_info(code).code_name;
}
inline Severity code_severity(DiagnosticCode code) {
  return diagnostic_info(code).severity;
}
inline RenamedName code_renames(DiagnosticCode code) {
  return diagnostic_info(code).renames;
}

// Fills the code's template: each "{}" takes the next value, inserted as it is. Values are never
// re-scanned, so a "{}" inside a value stays as written.
std::string format_message(DiagnosticCode code, std::initializer_list<std::string_view> values);

// Where in the query text a suggestion applies: the byte offset at which the reported name is
// written or, for a key of an inline property map, at which that map begins (its writings of the
// key are meant).
struct SuggestionPlace {
  std::uint32_t start;
  bool map_key;
};

// A proposed textual correction: replace `original` by `replacement` in the query, at `place`.
// Only the three texts are shown; the place serves the corrected query, which renames nothing
// for a suggestion without one.
struct Suggestion {
  std::string original;
  std::string replacement;
  std::string description;
  std::optional<SuggestionPlace> place = std::nullopt;
};

// 1-based line and column of a syntax failure.
struct Position {
  std::uint32_t line;
  std::uint32_t column;
};

struct ValidationDiagnostic {
  std::string message;
  std::optional<Suggestion> suggestion;
  std::optional<Position> position;  // only on the E101 of a text the grammar refused
  Severity severity;
  DiagnosticCode code;
};

struct ValidationResult {
  std::vector<std::string> errors;         // syntax_errors followed by semantic_errors
  std::vector<std::string> syntax_errors;  // at most one entry
  std::vector<std::string> semantic_errors;
  std::vector<std::string> warnings;
  std::vector<ValidationDiagnostic> diagnostics;  // errors and warnings in the order found
  std::optional<std::string> fixed_query;
  bool is_valid = true;  // errors is empty
};

// The growing lists of one semantic pass. Every finding goes through push_error or push_warning,
// which keep the message lists and the diagnostics in step.
class Findings {
 public:
  void push_error(DiagnosticCode code, std::string message,
                  std::optional<Suggestion> suggestion = std::nullopt);
  void push_warning(DiagnosticCode code, std::string message);

  // A place among the findings: after those recorded so far, before any recorded later. A check
  // that learns only later what it has to report before them takes a place first.
  struct Place {
    std::size_t diagnostics;
    std::size_t taken;  // places are numbered in the order they are taken
  };
  Place place() { return Place{diagnostics_.size(), places_taken_++}; }
  // Records an error (without suggestion) at `at`. Errors put at one place stand in the order
  // their places were taken. The lists show them once settle() has run.
  void push_error_at(const Place& at, DiagnosticCode code, std::string message);
  // Moves the errors put at places into the lists, in one pass however many there are.
  void settle() {
    if (placed_) settle_placed();
  }

  const std::vector<std::string>& errors() const { return errors_; }
  const std::vector<std::string>& warnings() const { return warnings_; }
  const std::vector<ValidationDiagnostic>& diagnostics() const { return diagnostics_; }

  // Hands the lists over (settle() first); the sink is empty afterwards.
  std::vector<std::string> take_errors() { return std::move(errors_); }
  std::vector<std::string> take_warnings() { return std::move(warnings_); }
  std::vector<ValidationDiagnostic> take_diagnostics() { return std::move(diagnostics_); }

 private:
  void settle_placed();
  struct Placed {
    Place at;
    ValidationDiagnostic diagnostic;
  };
  std::vector<std::string> errors_;
  std::vector<std::string> warnings_;
  std::vector<ValidationDiagnostic> diagnostics_;
  // Not yet settled; made for the first, as most validations put nothing at a place.
  std::unique_ptr<std::vector<Placed>> placed_;
  std::size_t places_taken_ = 0;
};

}  // namespace quarlen
