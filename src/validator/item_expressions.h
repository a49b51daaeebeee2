#pragma once

// Finding where an ORDER BY or WHERE expression repeats one of its projection's item expressions.
// An aggregating or DISTINCT projection lets a variable bound before it appear after it only
// inside such a repetition, so the semantic pass needs to know which parts of an expression are
// one.

#include <cstdint>
#include <unordered_map>
#include <unordered_set>

#include "parser/ast.h"
#include "seeded_hash.h"

namespace quarlen::validator {

namespace ast = parser::ast;

// Whether two expressions are the same tree, however they were written: blanks, comments and the
// letter case of keywords leave no trace in the tree, names are compared bare (`n` is n), and a
// known function's name in any letter case is that function. Expressions that hold a pattern or
// a query (shortestPath, pattern comprehensions, EXISTS, COUNT and COLLECT subqueries) are never
// the same as anything, so a projection item that holds one is never found again.
bool same_expression(const ast::Expr& a, const ast::Expr& b);

// The item expressions of one projection, hashed once, so that every part of an expression can be
// looked up among them in one pass over it.
class ItemExpressions {
 public:
  // `items` must outlive this object.
  explicit ItemExpressions(const ast::ReturnItems& items);

  // The parts of `expr` (itself included) that are the same tree as one of the items. Parts inside
  // a pattern or a query are not searched.
  std::unordered_set<const ast::Expr*> written_as_items(const ast::Expr& expr) const;

 private:
  SeededHash text_hash_;  // the names and strings in every shape hash of this projection
  // One entry per distinct item tree, by shape hash.
  std::unordered_multimap<std::uint64_t, const ast::Expr*> by_hash_;
};

}  // namespace quarlen::validator
