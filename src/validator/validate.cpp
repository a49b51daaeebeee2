#include "validator/validate.h"

#include <utility>
#include <variant>

#include "parser/parse.h"
#include "validator/semantic.h"
#include "validator/suggest.h"

namespace quarlen {

Quarlen::Quarlen(Schema schema)
    : schema_(std::move(schema)), index_(std::make_shared<validator::SchemaIndex>(schema_)) {}

ValidationResult Quarlen::validate(std::string_view query) const {
  std::optional<parser::PairList> pairs;
  auto parsed = parser::parse_with_detail(query, pairs);
  ValidationResult result;
  if (auto* failure = std::get_if<parser::ParseFailure>(&parsed)) {
    std::optional<Position> position;
    if (failure->position) position = Position{failure->position->line, failure->position->column};
    result.errors.push_back(failure->message);
    result.syntax_errors.push_back(failure->message);
    result.diagnostics.push_back(ValidationDiagnostic{std::move(failure->message), std::nullopt,
                                                      position, Severity::Error,
                                                      DiagnosticCode::ParseError});
    result.is_valid = false;
    return result;
  }

  validator::SemanticValidator semantic(*index_);
  const auto& tree = std::get<parser::ast::CypherQuery>(parsed);
  if (const auto* regular = std::get_if<parser::ast::CypherQuery::Regular>(&tree.node)) {
    semantic.validate_regular_query(regular->query);
  }
  Findings& findings = semantic.findings();
  result.semantic_errors = findings.take_errors();
  result.errors = result.semantic_errors;
  result.warnings = findings.take_warnings();
  result.diagnostics = findings.take_diagnostics();
  result.is_valid = result.errors.empty();
  result.fixed_query = corrected_query(*pairs, result.diagnostics);
  return result;
}

}  // namespace quarlen
