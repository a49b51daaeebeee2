#pragma once

// The one entry of validation: parse a query, run the semantic pass against the schema, and
// assemble the result with its corrected query.

#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "diagnostics.h"
#include "schema.h"

namespace quarlen {

namespace validator {
class SchemaIndex;
}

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
  std::shared_ptr<const validator::SchemaIndex> index_;
};

// The corrected query for a list of findings, or nothing when there is no error or some error
// carries no suggestion. Replacement is purely textual: each distinct (original, replacement)
// pair, longest original first (stable), replaces every non-overlapping occurrence left to right.
std::optional<std::string> corrected_query(std::string_view query,
                                           const std::vector<ValidationDiagnostic>& diagnostics);

}  // namespace quarlen
