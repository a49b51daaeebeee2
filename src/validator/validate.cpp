#include "validator/validate.h"

#include <algorithm>
#include <utility>
#include <variant>

#include "parser/parse.h"
#include "validator/semantic.h"
#include "validator/suggest.h"

namespace quarlen::validator {

namespace {

// The semantic findings of a parsed query.
Findings semantic_findings(const SchemaIndex& index, const parser::ast::CypherQuery& tree) {
  SemanticValidator semantic(index);
  if (const auto* regular = std::get_if<parser::ast::CypherQuery::Regular>(&tree.node)) {
    semantic.validate_regular_query(regular->query);
  }
  return std::move(semantic.findings());
}

// Whether every finding of `fixed` is one that the original query had: renaming a name can make
// checks run that the old name kept from running (a declared label brings its property and
// endpoint checks), and a correction must not bring new findings.
bool reports_nothing_new(const SchemaIndex& index, std::string_view fixed,
                         const std::vector<ValidationDiagnostic>& original) {
  auto parsed = parser::parse(fixed);
  const auto* tree = std::get_if<parser::ast::CypherQuery>(&parsed);
  if (tree == nullptr) return false;
  Findings again = semantic_findings(index, *tree);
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

}  // namespace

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

  Findings findings = semantic_findings(*index_, std::get<parser::ast::CypherQuery>(parsed));
  result.diagnostics = findings.take_diagnostics();
  result.is_valid = result.count(MessageList::Errors) == 0;
  result.fixed_query = corrected_query(*pairs, result.diagnostics);
  // The corrected text is parsed and validated afresh; the first parse's pairs and tree are of no
  // further use, and keeping them alive through that second run would double the peak.
  pairs.reset();
  parsed = parser::ParseFailure{};
  if (result.fixed_query && *result.fixed_query != query &&
      !reports_nothing_new(*index_, *result.fixed_query, result.diagnostics)) {
    result.fixed_query.reset();
  }
  return result;
}

}  // namespace quarlen::validator
