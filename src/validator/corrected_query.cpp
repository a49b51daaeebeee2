// The corrected query: the names that the findings' suggestions rename, replaced where the query
// writes them as names of the kind the finding is about, found through the parse's pairs so that
// string literals, comments and longer names are never touched.

#include <algorithm>
#include <cstdint>
#include <utility>

#include "parser/name_forms.h"
#include "parser/recognizer.h"
#include "validator/validate.h"

namespace quarlen {

namespace {

using parser::Rule;

enum class NameKind : std::uint8_t { Label, RelType, PropertyKey };

// The kind of name that a finding's suggestion renames; none for a code without suggestions.
std::optional<NameKind> renamed_kind(DiagnosticCode code) {
  switch (code) {
    case DiagnosticCode::UnknownNodeLabel:
    case DiagnosticCode::UnknownNodeLabelInSet:
    case DiagnosticCode::UnknownNodeLabelInRemove:
      return NameKind::Label;
    case DiagnosticCode::UnknownRelType:
      return NameKind::RelType;
    case DiagnosticCode::UnknownNodeProperty:
    case DiagnosticCode::UnknownRelProperty:
    case DiagnosticCode::UnknownNodePropertyOnVar:
    case DiagnosticCode::UnknownRelPropertyOnVar:
      return NameKind::PropertyKey;
    default:
      return std::nullopt;
  }
}

// A name of one kind, as written, and what it becomes, as written.
struct Rename {
  NameKind kind;
  std::string_view from;
  std::string to;
};

// A suggestion as a rename. For labels and types both texts begin with the colon, which stays in
// the query; a suggestion without it renames nothing. The replacement is a bare schema name: the
// query gets its written form, backticks where it needs them, so that it still parses.
std::optional<Rename> rename_of(NameKind kind, const Suggestion& suggestion) {
  std::string_view from = suggestion.original;
  std::string_view to = suggestion.replacement;
  if (kind != NameKind::PropertyKey) {
    if (!from.starts_with(':') || !to.starts_with(':')) return std::nullopt;
    from.remove_prefix(1);
    to.remove_prefix(1);
  }
  return Rename{kind, from, quoted_name(to)};
}

}  // namespace

std::optional<std::string> corrected_query(const parser::PairList& parsed,
                                           const std::vector<ValidationDiagnostic>& diagnostics) {
  std::vector<Rename> renames;
  bool any_error = false;
  for (const ValidationDiagnostic& d : diagnostics) {
    if (d.severity != Severity::Error) continue;
    any_error = true;
    if (!d.suggestion) return std::nullopt;
    std::optional<NameKind> kind = renamed_kind(d.code);
    std::optional<Rename> rename = kind ? rename_of(*kind, *d.suggestion) : std::nullopt;
    if (!rename) continue;
    bool seen = std::any_of(renames.begin(), renames.end(), [&](const Rename& r) {
      return r.kind == rename->kind && r.from == rename->from && r.to == rename->to;
    });
    if (!seen) renames.push_back(std::move(*rename));
  }
  if (!any_error) return std::nullopt;

  // The pairs come in text order. Each written name is replaced at most once, by the first rename
  // of its kind and text, and replacement text is never looked at again.
  std::string_view query = parsed.source();
  std::string text;
  text.reserve(query.size());
  std::size_t copied = 0;
  for (parser::Pair pair : parsed.all()) {
    NameKind kind;
    switch (pair.rule()) {
      case Rule::label_name:
        kind = NameKind::Label;
        break;
      case Rule::rel_type_name:
        // Also a type written after "|" without a colon of its own: its pair says it is a type.
        kind = NameKind::RelType;
        break;
      case Rule::property_key_name:
        kind = NameKind::PropertyKey;
        break;
      default:
        continue;
    }
    std::string_view name = query.substr(pair.start(), pair.end() - pair.start());
    auto rename = std::find_if(renames.begin(), renames.end(),
                               [&](const Rename& r) { return r.kind == kind && r.from == name; });
    if (rename == renames.end()) continue;
    text.append(query.substr(copied, pair.start() - copied));
    text.append(rename->to);
    copied = pair.end();
  }
  text.append(query.substr(copied));
  return text;
}

}  // namespace quarlen
