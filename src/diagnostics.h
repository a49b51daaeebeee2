#pragma once

// What validation reports: the closed list of diagnostic codes (diagnostics.def), one finding
// (ValidationDiagnostic), the outcome of one validation (ValidationResult), and the sink through
// which the checks record findings. A result owns what it holds (its findings share their texts
// only among themselves and with their copies, through reference counts); it is filled by one
// thread and may then be moved to another.

#include <array>
#include <cstdint>
#include <functional>
#include <initializer_list>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

#include "seeded_hash.h"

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

// A text that every copy shares, never null.
using SharedText = std::shared_ptr<const std::string>;

// One finding. Its message is shared with every finding of the same result that reports the same
// text (a text dense with findings repeats a few messages many times over), and copies share the
// message and the suggestion, which nothing changes once the finding is made.
struct ValidationDiagnostic {
  SharedText message;
  std::shared_ptr<const Suggestion> suggestion;  // null when there is none
  std::optional<Position> position;              // only on the E101 of a text the grammar refused
  Severity severity;
  DiagnosticCode code;

  std::string_view message_text() const { return *message; }
};

// A finding with texts of its own, of the code's severity.
ValidationDiagnostic make_diagnostic(DiagnosticCode code, std::string message,
                                     std::optional<Suggestion> suggestion = std::nullopt,
                                     std::optional<Position> position = std::nullopt);

// The message lists of a result, read from its findings: `errors` are the errors' messages, which
// are the one E101 of a text that did not parse (`syntax_errors`) or else the semantic pass's
// (`semantic_errors`); `warnings` the warnings'.
enum class MessageList : std::uint8_t { Errors, SyntaxErrors, SemanticErrors, Warnings };

// Whether the finding's message is an entry of the list.
inline bool listed_in(MessageList list, const ValidationDiagnostic& d) {
  switch (list) {
    case MessageList::Errors:
      return d.severity == Severity::Error;
    case MessageList::SyntaxErrors:
      return d.code == DiagnosticCode::ParseError;
    case MessageList::SemanticErrors:
      return d.severity == Severity::Error && d.code != DiagnosticCode::ParseError;
    case MessageList::Warnings:
      return d.severity == Severity::Warning;
  }
  return false;
}

// The outcome of one validation. Each finding holds its message once; the message lists are
// views of the findings, in the order found.
struct ValidationResult {
  std::vector<ValidationDiagnostic> diagnostics;  // errors and warnings in the order found
  std::optional<std::string> fixed_query;
  bool is_valid = true;  // no finding is an error

  std::vector<std::string_view> messages(MessageList list) const;
  std::size_t count(MessageList list) const;
  std::vector<std::string_view> errors() const { return messages(MessageList::Errors); }
  std::vector<std::string_view> syntax_errors() const {
    return messages(MessageList::SyntaxErrors);
  }
  std::vector<std::string_view> semantic_errors() const {
    return messages(MessageList::SemanticErrors);
  }
  std::vector<std::string_view> warnings() const { return messages(MessageList::Warnings); }
};

// The findings of one semantic pass, in the order found. Every finding goes through push_error or
// push_warning; equal messages are stored once.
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
  // their places were taken. The findings show them once settle() has run.
  void push_error_at(const Place& at, DiagnosticCode code, std::string message);
  // Moves the errors put at places among the findings, in one pass however many there are.
  void settle() {
    if (placed_) settle_placed();
  }

  const std::vector<ValidationDiagnostic>& diagnostics() const { return diagnostics_; }

  // Hands the findings over (settle() first); the sink is empty afterwards.
  std::vector<ValidationDiagnostic> take_diagnostics();

 private:
  SharedText shared(std::string message);
  void settle_placed();

  std::vector<ValidationDiagnostic> diagnostics_;
  // Every message stored so far, by its text; made with the first finding.
  using Messages = std::unordered_map<std::string_view, SharedText, SeededHash, std::equal_to<>>;
  std::unique_ptr<Messages> messages_;
  struct Placed {
    Place at;
    ValidationDiagnostic diagnostic;
  };
  // Not yet settled; made for the first, as most validations put nothing at a place.
  std::unique_ptr<std::vector<Placed>> placed_;
  std::size_t places_taken_ = 0;
};

}  // namespace quarlen
