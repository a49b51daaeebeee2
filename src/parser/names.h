#pragma once

// The names a query uses, as parse_query reports them: node labels and relationship types of the
// patterns it reaches, and property keys of those patterns' inline maps and of the expressions it
// reaches. The reach is deliberately narrow (see names.cpp): MATCH, CREATE and MERGE patterns,
// MATCH conditions and returned expressions.

#include <string>
#include <vector>

#include "parser/ast.h"

namespace quarlen::parser {

struct NamesUsed {
  // Each sorted in ascending byte order, without duplicates; names exactly as the tree holds them
  // (a backticked name keeps its backticks).
  std::vector<std::string> labels;
  std::vector<std::string> rel_types;
  std::vector<std::string> properties;
};

NamesUsed collect_names(const ast::CypherQuery& query);

}  // namespace quarlen::parser
