// Builds reading clauses: MATCH, UNWIND, in-query procedure calls and CALL subqueries.

#include "parser/builder.h"

namespace quarlen::parser::builder {

namespace {

// match_clause: ^"OPTIONAL"? ^"MATCH" pattern where_clause?
[[gnu::noinline]] ast::ReadingClause build_match(const Pair& pair) {
  ast::ReadingClause::Match match;
  // OPTIONAL is looked for only at offset 0 of the clause text.
  match.optional = has_word_at(pair.text(), 0, "OPTIONAL");
  bool has_pattern = false;
  for (Pair inner : pair.inner()) {
    switch (inner.rule()) {
      case Rule::where_clause: {
        std::optional<Pair> condition = inner.inner().peek();
        // A WHERE with no inner pair fails; otherwise its first pair is the condition.
        if (!condition) fail("Empty WHERE");
        match.where = build_expression(*condition);
        break;
      }
      case Rule::pattern:
        match.pattern = build_pattern(inner);
        has_pattern = true;
        break;
      default:
        break;
    }
  }
  // A MATCH without a pattern pair fails even when it has a WHERE.
  if (!has_pattern) fail("MATCH missing pattern");
  return ast::ReadingClause{std::move(match)};
}

// unwind_clause: ^"UNWIND" expression ^"AS" variable
[[gnu::noinline]] ast::ReadingClause build_unwind(const Pair& pair) {
  Inner inner = pair.inner();
  std::optional<Pair> list = inner.next();
  if (!list) fail("UNWIND missing expr");
  // The expression is built from the first inner pair before the second pair is taken as the
  // variable; neither pair's rule is checked.
  ast::Expr expr = build_expression(*list);
  std::optional<Pair> variable = inner.next();
  if (!variable) fail("UNWIND missing variable");
  return ast::ReadingClause{ast::ReadingClause::Unwind{std::move(expr), text_of(*variable)}};
}

[[gnu::noinline]] ast::ReadingClause build_call_subquery(const Pair& pair) {
  // The subquery's first inner pair is built as a regular query, and building it may again reach
  // reading clauses.
  std::optional<Pair> query = pair.inner().peek();
  if (!query) fail("Empty CALL subquery");
  return ast::ReadingClause{ast::ReadingClause::CallSubquery{build_regular_query(*query)}};
}

}  // namespace

// reading_clause: match_clause / unwind_clause / call_subquery / in_query_call
ast::ReadingClause build_reading_clause(const Pair& pair) {
  // The first inner pair picks the clause builder; any rule not listed fails.
  std::optional<Pair> clause = pair.inner().peek();
  if (!clause) fail("Empty reading_clause");
  switch (clause->rule()) {
    case Rule::call_subquery:
      return build_call_subquery(*clause);
    case Rule::match_clause:
      return build_match(*clause);
    case Rule::unwind_clause:
      return build_unwind(*clause);
    case Rule::in_query_call:
      return ast::ReadingClause{ast::ReadingClause::Call{build_call_clause(*clause)}};
    default:
      fail_rule("Unknown reading clause: ", clause->rule());
  }
}

// in_query_call / standalone_call: ^"CALL" explicit_procedure_invocation (^"YIELD" yield_items)?
ast::ProcedureCall build_call_clause(const Pair& pair) {
  ast::ProcedureCall call;
  for (Pair inner : pair.inner()) {
    if (inner.rule() == Rule::explicit_procedure_invocation) {
      for (Pair part : inner.inner()) {
        if (part.rule() == Rule::procedure_name) {
          // If procedure_name appears more than once, the last one wins; expression arguments keep
          // their written order.
          call.procedure = text_of(part);
        } else if (part.rule() == Rule::expression) {
          call.args.push_back(build_expression(part));
        }
      }
    } else if (inner.rule() == Rule::yield_items) {
      for (Pair item : inner.inner()) {
        if (item.rule() != Rule::yield_item) continue;
        ast::YieldItem built;
        // A yield item with no procedure_result_field keeps a default field, and a later variable
        // overwrites an earlier alias.
        for (Pair part : item.inner()) {
          if (part.rule() == Rule::procedure_result_field) {
            built.field = text_of(part);
          } else if (part.rule() == Rule::variable) {
            built.alias = text_of(part);
          }
        }
        call.yield_items.push_back(std::move(built));
      }
    }
  }
  return call;
}

}  // namespace quarlen::parser::builder
