#pragma once

// The one entry of validation: parse a query, run the semantic pass against the schema, and
// assemble the result with its corrected query.

#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "diagnostics.h"
#include "schema.h"

namespace quarlen::parser {
class PairList;
struct Rewritten;
}  // namespace quarlen::parser

namespace quarlen::validator {

class SchemaIndex;

class Quarlen {
 public:
  explicit Quarlen(Schema schema);

  const Schema& schema() const { return schema_; }

  // Never fails (allocation aside): every problem of the query is a diagnostic. Reads the
  // validator only, so any number of calls may run at once on one validator, on any threads.
  ValidationResult validate(std::string_view query) const;

 private:
  Schema schema_;
  // The schema's names sorted and lowered once, shared read-only by every validation.
  std::shared_ptr<const SchemaIndex> index_;
};

// The corrected query for the findings of a query that parsed into `parsed`, or nothing when there
// is no error or some error carries no suggestion. A suggestion renames the written name at its
// place only (Suggestion::place): a label or type after its colon, a property key after its dot,
// or a key of the inline property map it names. Findings that rename one place differently leave
// it as written; string literals, comments, longer names and unreported names are left alone.
// Quarlen::validate keeps the result only when validating it reports nothing new. With
// `rewritten`, the renamed stretches are appended there in text order; their bounds hold for a
// corrected text shorter than 4 GiB.
std::optional<std::string> corrected_query(const parser::PairList& parsed,
                                           const std::vector<ValidationDiagnostic>& diagnostics,
                                           std::vector<parser::Rewritten>* rewritten = nullptr);

// Whether the corrected query `fixed` (corrected_query's text for `query`, with its `rewritten`
// stretches, from `diagnostics`) must be validated to know that it reports nothing the query did
// not. False only where that is known already: the same pairs read it (each renamed name keeps
// its form), every rename is of a key read through a variable, and the semantic pass over the
// query found no way for those renames to report (`keys_may_report`, from
// SemanticValidator::renamed_keys_may_report).
bool correction_needs_check(std::string_view query, std::string_view fixed,
                            std::span<const parser::Rewritten> rewritten,
                            const std::vector<ValidationDiagnostic>& diagnostics,
                            bool keys_may_report);

}  // namespace quarlen::validator
