#pragma once

// The builder: turns the recognizer's rule pairs into the syntax tree. Internal to the parser;
// callers outside go through parse.h.
//
// Every operation is given one pair and returns its node. The first error any operation meets
// ends the whole build: it is thrown as a BuildFailure, unwinding (and releasing) everything
// built so far, and the entry points in parse.cpp turn it back into a value. Nothing else is
// thrown on purpose; std::bad_alloc passes through.
//
// Operations do not check the rule of the pair they are given unless they dispatch on it; inner
// pairs of rules an operation does not expect are skipped.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

#include "error.h"
#include "parser/ast.h"
#include "parser/blanks.h"
#include "parser/recognizer.h"

namespace quarlen::parser::builder {

// Carries a builder error up to the entry point.
struct BuildFailure {
  CypherError error;
};

// Throws a Parse-kind BuildFailure with `message`.
[[noreturn]] void fail(std::string message);
// Throws a Parse-kind BuildFailure with `prefix` followed by the name of `rule`.
[[noreturn]] void fail_rule(std::string_view prefix, Rule rule);

// Runs one builder operation and hands back its node or its error.
template <class F>
auto run(F&& build) -> std::variant<decltype(build()), CypherError> {
  try {
    return build();
  } catch (BuildFailure& failure) {
    return std::move(failure.error);
  }
}

// ---- Query text helpers ----
// Blanks and comments are skipped with skip_blanks (parser/blanks.h), as the recognizer skips them.

// Whether `text` continues at `pos` with `word`, ASCII letter case ignored.
bool has_word_at(std::string_view text, std::size_t pos, std::string_view word);
// Whether, after blanks and comments from `pos`, `text` continues with `word` (case ignored).
bool word_follows(std::string_view text, std::size_t pos, std::string_view word);
// Whether `word` stands anywhere in `text` outside its comments (case ignored).
bool word_outside_comments(std::string_view text, std::string_view word);
// A pair's text with every ASCII letter upper-cased.
std::string keyword_text(const Pair& pair);
// The text of `pair` as an owned string.
inline std::string text_of(const Pair& pair) {
  return std::string(pair.text());
}

// How many inner pairs of `pair` are of `rule`: the size to reserve for the list built from them.
inline std::size_t count_inner(const Pair& pair, Rule rule) {
  std::size_t n = 0;
  for (Pair inner : pair.inner()) n += inner.rule() == rule ? 1 : 0;
  return n;
}

// The names of rule `name` among the inner pairs of `list` (a node_labels or rel_types pair)
// appended to `names`, and where each starts appended to `starts`.
inline void read_names(const Pair& list, Rule name, std::vector<std::string>& names,
                       std::vector<std::uint32_t>& starts) {
  for (Pair inner : list.inner()) {
    if (inner.rule() != name) continue;
    names.push_back(text_of(inner));
    starts.push_back(inner.start());
  }
}

// Integer text as an integer literal or range bound reads it: "0x" base 16, "0o" base 8, else
// base 10, each an optional sign and at least one digit; nothing on failure or overflow.
std::optional<std::int64_t> read_integer(std::string_view text);
// Float text to the nearest double; beyond the double range infinity or zero; 0.0 on failure.
double read_float(std::string_view text);

// ---- Query and projection ----

struct ReturnBody {
  ast::ReturnItems items;
  std::optional<std::vector<ast::SortItem>> order_by;
  std::optional<ast::Expr> skip;
  std::optional<ast::Expr> limit;
};

ast::CypherQuery build_query(const Pair& pair);           // cypher
ast::RegularQuery build_regular_query(const Pair& pair);  // regular_query
ast::SingleQuery build_single_query(const Pair& pair);    // single_query
ast::ReturnClause build_return_clause(const Pair& pair);  // return_clause
ReturnBody build_return_body(const Pair& pair);           // return_body
ast::SortItem build_sort_item(const Pair& pair);          // sort_item

// ---- Reading clauses ----

ast::ReadingClause build_reading_clause(const Pair& pair);  // reading_clause
ast::ProcedureCall build_call_clause(const Pair& pair);     // in_query_call, standalone_call

// ---- Updating clauses ----

ast::UpdatingClause build_updating_clause(const Pair& pair);      // updating_clause
ast::UpdatingClause::Merge build_merge_clause(const Pair& pair);  // merge_clause
std::vector<ast::SetItem> build_set_clause(const Pair& pair);     // set_clause

// ---- Patterns ----

ast::Pattern build_pattern(const Pair& pair);                           // pattern
ast::PatternPart build_pattern_part(const Pair& pair);                  // pattern_part
ast::PatternElement build_pattern_element(const Pair& pair);            // pattern_element
ast::NodePattern build_node_pattern(const Pair& pair);                  // node_pattern
ast::RelationshipPattern build_relationship_pattern(const Pair& pair);  // relationship_pattern
ast::MapOrParam build_properties(const Pair& pair);                     // properties
ast::ExprMap build_map_literal(const Pair& pair);                       // map_literal
// The range of a `range_literal` pair.
ast::RangeBounds build_range(const Pair& pair);
// Appends the (relationship, node) steps among `rest` to `element.chain`; a relationship with no
// node after it, or a node with no relationship before it, is dropped.
void build_chain(Inner rest, ast::PatternElement& element);

// ---- Expressions ----

struct FilterExpression {
  std::string variable;
  ast::Expr list;
  ast::Box<ast::Expr> where;
};

ast::Expr build_expression(const Pair& pair);                   // any expression-level rule
ast::Expr build_comparison_expr(const Pair& pair);              // comparison_expr
ast::Expr build_add_sub_expr(const Pair& pair);                 // add_sub_expr
ast::Expr build_postfix_expr(const Pair& pair);                 // postfix_expr
FilterExpression parse_filter_expression(const Pair& pair);     // filter_expression
ast::PropertyExpr build_property_expression(const Pair& pair);  // property_expression

// ---- Atoms and literals ----

ast::Expr build_atom(const Pair& pair);     // atom
ast::Expr build_literal(const Pair& pair);  // literal

}  // namespace quarlen::parser::builder
