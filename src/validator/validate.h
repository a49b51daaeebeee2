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
namespace parser {
class PairList;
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

// The corrected query for the findings of a query that parsed into `parsed`, or nothing when there
// is no error or some error carries no suggestion. A suggestion renames a name where the query
// writes it whole as a name of the finding's kind: a label or type after its colon, a property
// key after its dot or as a map key. The first suggestion for a written name wins; string
// literals, comments, longer names and replaced text are left alone.
std::optional<std::string> corrected_query(const parser::PairList& parsed,
                                           const std::vector<ValidationDiagnostic>& diagnostics);

}  // namespace quarlen
