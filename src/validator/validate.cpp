#include "validator/validate.h"

#include <algorithm>
#include <cstdint>
#include <span>
#include <utility>
#include <variant>

#include "parser/parse.h"
#include "validator/semantic.h"
#include "validator/suggest.h"

namespace quarlen::validator {

namespace {

// The semantic findings of a parsed query; with `keys_may_report`, also whether renaming keys
// read through variables to their suggested names may bring findings
// (SemanticValidator::renamed_keys_may_report).
Findings semantic_findings(const SchemaIndex& index, const parser::ast::CypherQuery& tree,
                           bool* keys_may_report = nullptr) {
  SemanticValidator semantic(index);
  if (const auto* regular = std::get_if<parser::ast::CypherQuery::Regular>(&tree.node)) {
    semantic.validate_regular_query(regular->query);
  }
  if (keys_may_report != nullptr) *keys_may_report = semantic.renamed_keys_may_report();
  return std::move(semantic.findings());
}

// Whether every finding of `fixed`, the corrected query's tree, is one that the original query
// had: renaming a name can make checks run that the old name kept from running (a declared label
// brings its property and endpoint checks), and a correction must not bring new findings.
bool reports_nothing_new(const SchemaIndex& index, const parser::ast::CypherQuery& fixed,
                         const std::vector<ValidationDiagnostic>& original) {
  Findings again = semantic_findings(index, fixed);
  using Key = std::pair<DiagnosticCode, std::string_view>;
  std::vector<Key> had;
  had.reserve(original.size());
  for (const ValidationDiagnostic& d : original) had.emplace_back(d.code, d.message_text());
  std::sort(had.begin(), had.end());
  return std::all_of(
      again.diagnostics().begin(), again.diagnostics().end(), [&](const ValidationDiagnostic& d) {
        return std::binary_search(had.begin(), had.end(), Key(d.code, d.message_text()));
      });
}

// Whether a run over `fixed` gives the pairs of the run over `query` moved onto it
// (PairList::moved_to), so that the corrected query need not be read again. Each rewritten
// stretch is one name token after a colon, a dot or a bar, or a map key, where reserved words are
// ordinary names; written again in the same form, plain for plain or quoted for quoted, it ends
// where the old one did, since the text after it had already ended the old one. A plain name
// written where a quoted one stood, or the reverse, could run into the text beside it; such a
// text, and one too long for the recognizer, is read again.
bool moves_onto(std::string_view query, std::string_view fixed,
                std::span<const parser::Rewritten> rewritten) {
  if (fixed.size() >= UINT32_MAX) return false;
  return std::all_of(rewritten.begin(), rewritten.end(), [&](const parser::Rewritten& r) {
    return (query[r.start] == '`') == (fixed[r.new_start] == '`');
  });
}

}  // namespace

bool correction_needs_check(std::string_view query, std::string_view fixed,
                            std::span<const parser::Rewritten> rewritten,
                            const std::vector<ValidationDiagnostic>& diagnostics,
                            bool keys_may_report) {
  if (keys_may_report || !moves_onto(query, fixed, rewritten)) return true;
  return std::any_of(diagnostics.begin(), diagnostics.end(), [](const ValidationDiagnostic& d) {
    return d.severity == Severity::Error && code_renames(d.code) != RenamedName::None &&
           d.code != DiagnosticCode::UnknownNodePropertyOnVar &&
           d.code != DiagnosticCode::UnknownRelPropertyOnVar;
  });
}

Quarlen::Quarlen(Schema schema)
    : schema_(std::move(schema)), index_(std::make_shared<SchemaIndex>(schema_)) {}

ValidationResult Quarlen::validate(std::string_view query) const {
  std::optional<parser::PairList> pairs;
  auto parsed = parser::parse_with_detail(query, pairs);
  ValidationResult result;
  if (auto* failure = std::get_if<parser::ParseFailure>(&parsed)) {
    std::optional<Position> position;
    if (failure->position) position = Position{failure->position->line, failure->position->column};
    result.diagnostics.push_back(make_diagnostic(
        DiagnosticCode::ParseError, std::move(failure->message), std::nullopt, position));
    result.is_valid = false;
    return result;
  }

  bool keys_may_report = true;
  Findings findings =
      semantic_findings(*index_, std::get<parser::ast::CypherQuery>(parsed), &keys_may_report);
  result.diagnostics = findings.take_diagnostics();
  result.is_valid = result.count(MessageList::Errors) == 0;
  std::vector<parser::Rewritten> rewritten;
  result.fixed_query = corrected_query(*pairs, result.diagnostics, &rewritten);
  if (!result.fixed_query || *result.fixed_query == query) return result;
  if (!correction_needs_check(query, *result.fixed_query, rewritten, result.diagnostics,
                              keys_may_report)) {
    return result;
  }
  // The corrected query is validated afresh: built from the first run's pairs, moved onto it,
  // where they are what a run over it gives, else read by a run of its own. The first tree is of
  // no further use, and keeping it alive through that second build would double the peak.
  const std::string& fixed = *result.fixed_query;
  std::optional<parser::PairList> moved;
  if (moves_onto(query, fixed, rewritten)) {
    moved.emplace(std::move(*pairs).moved_to(fixed, rewritten));
  }
  pairs.reset();
  parsed = parser::ParseFailure{};
  auto again = moved ? parser::build_tree(*moved) : parser::parse(fixed);
  moved.reset();
  const auto* tree = std::get_if<parser::ast::CypherQuery>(&again);
  if (tree == nullptr || !reports_nothing_new(*index_, *tree, result.diagnostics)) {
    result.fixed_query.reset();
  }
  return result;
}

}  // namespace quarlen::validator
