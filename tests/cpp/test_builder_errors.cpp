// The builder's own checks. The grammar never hands the builder pairs that fail them, so they are
// driven here with hand-made pair lists: each row is a pair tree, given to the builder operation
// for its top rule, and the exact message that comes back.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "parser/builder.h"
#include "support.h"

namespace {

using namespace quarlen::parser;
namespace builder = quarlen::parser::builder;
using quarlen::CypherError;

using support::flatten;
using support::N;

// Runs the builder operation for the rule of `pair`; expressions go through build_expression.
std::string message_of(const Pair& pair, bool as_expression) {
  // Generic because every build_* call returns a different result type. An error must be of Parse
  // kind. Any non-error result becomes the sentinel "<built>", so a builder that wrongly succeeds
  // shows up as a message mismatch.
  auto check = [](auto result) -> std::string {
    if (auto* error = std::get_if<CypherError>(&result)) {
      // EXPECT rather than ASSERT, so a wrong kind is reported and the message is still returned
      // for comparison.
      EXPECT_EQ(error->kind(), CypherError::Kind::Parse);
      return error->message();
    }
    return "<built>";
  };
  // as_expression skips the switch and sends any rule, even one with its own case, straight into
  // build_expression.
  if (as_expression) return check(builder::run([&] { return builder::build_expression(pair); }));
  // Chooses the entry point from the root pair's rule. Rules with no case, such as atom,
  // postfix_expr and comparison_expr, fall to build_expression, and the Expressions and Atoms rows
  // depend on that.
  switch (pair.rule()) {
    case Rule::cypher:
      return check(builder::run([&] { return builder::build_query(pair); }));
    case Rule::regular_query:
      return check(builder::run([&] { return builder::build_regular_query(pair); }));
    case Rule::single_query:
      return check(builder::run([&] { return builder::build_single_query(pair); }));
    case Rule::return_body:
      return check(builder::run([&] { return builder::build_return_body(pair); }));
    case Rule::sort_item:
      return check(builder::run([&] { return builder::build_sort_item(pair); }));
    case Rule::reading_clause:
      return check(builder::run([&] { return builder::build_reading_clause(pair); }));
    case Rule::updating_clause:
      return check(builder::run([&] { return builder::build_updating_clause(pair); }));
    case Rule::merge_clause:
      return check(builder::run([&] { return builder::build_merge_clause(pair); }));
    case Rule::set_clause:
      return check(builder::run([&] { return builder::build_set_clause(pair); }));
    case Rule::pattern_part:
      return check(builder::run([&] { return builder::build_pattern_part(pair); }));
    case Rule::pattern_element:
      return check(builder::run([&] { return builder::build_pattern_element(pair); }));
    case Rule::properties:
      return check(builder::run([&] { return builder::build_properties(pair); }));
    case Rule::map_literal:
      return check(builder::run([&] { return builder::build_map_literal(pair); }));
    case Rule::property_expression:
      return check(builder::run([&] { return builder::build_property_expression(pair); }));
    default:
      return check(builder::run([&] { return builder::build_expression(pair); }));
  }
}

// One row. tree is the nested rule tree to be flattened, and message is the exact expected text.
// text is the source the pair list is built over, so any span in the tree indexes into it.
struct ErrorCase {
  const char* label;
  N tree;
  const char* message;
  // Most rows carry no spans and can use the empty default. Rows whose spans must resolve to
  // source text supply it.
  const char* text = "";
  // Set only where the root rule must be built as an expression whatever its case in message_of.
  bool as_expression = false;
};

void PrintTo(const ErrorCase& c, std::ostream* os) {
  *os << c.label;
}

class BuilderErrors : public ::testing::TestWithParam<ErrorCase> {};

// The pair at index 0 is taken as the root, so flatten must put the tree's top node first.
TEST_P(BuilderErrors, ExactMessage) {
  const ErrorCase& c = GetParam();
  std::vector<RulePair> pairs;
  flatten(c.tree, pairs);
  // Pair keeps a pointer to list, so list must stay alive through message_of, which it does as a
  // local of this test.
  PairList list(c.text, std::move(pairs));
  EXPECT_EQ(message_of(Pair(&list, 0), c.as_expression), c.message);
}

using R = Rule;
// A well-formed expression: the null literal.
const N E{R::expression, {{R::atom, {{R::literal, {{R::null_literal}}}}}}};
// A childless node_pattern. ELEMENT wraps it so rows can supply a pattern element that passes its
// own checks and reach a later missing part.
const N NODE{R::node_pattern};
const N ELEMENT{R::pattern_element, {NODE}};
// A childless variable, used where a row only needs a child of some other rule in the slot.
const N VAR{R::variable};

// Query-level rows. The two first_clause_wins rows swap the order of two empty clauses, and the
// message swaps with them, so clauses are built in text order and the first failure is the one
// returned.
INSTANTIATE_TEST_SUITE_P(
    Query, BuilderErrors,
    ::testing::Values(
        ErrorCase{"empty_query", {R::cypher}, "Empty query"},
        ErrorCase{"not_statement",
                  {R::cypher, {{R::regular_query}}},
                  "Expected statement, got regular_query"},
        ErrorCase{"empty_statement", {R::cypher, {{R::statement}}}, "Empty statement"},
        ErrorCase{"unknown_statement",
                  {R::cypher, {{R::statement, {{R::match_clause}}}}},
                  "Unknown statement type: match_clause"},
        ErrorCase{"missing_single", {R::regular_query}, "Missing single_query"},
        ErrorCase{
            "missing_union_single",
            {R::regular_query, {{R::single_query, {{R::single_part_query}}}, {R::union_clause}}},
            "Missing union single_query"},
        ErrorCase{"empty_single", {R::single_query}, "Empty single_query"},
        ErrorCase{"unknown_single",
                  {R::single_query, {{R::return_clause}}},
                  "Unknown single_query: return_clause"},
        ErrorCase{
            "with_where",
            {R::single_query, {{R::multi_part_query, {{R::with_clause, {{R::where_clause}}}}}}},
            "WHERE missing expr",
            "WITH"},
        ErrorCase{"return_item",
                  {R::return_body, {{R::return_items, {{R::return_item}}}}},
                  "Return item missing expr"},
        ErrorCase{"skip", {R::return_body, {{R::skip_clause}}}, "SKIP missing expr"},
        ErrorCase{"limit", {R::return_body, {{R::limit_clause}}}, "LIMIT missing expr"},
        ErrorCase{"sort_item", {R::sort_item}, "Sort item missing expr"},
        // The first faulty clause in text order decides.
        ErrorCase{"first_clause_wins",
                  {R::single_query,
                   {{R::single_part_query, {{R::reading_clause}, {R::updating_clause}}}}},
                  "Empty reading_clause"},
        ErrorCase{"first_clause_wins_reversed",
                  {R::single_query,
                   {{R::single_part_query, {{R::updating_clause}, {R::reading_clause}}}}},
                  "Empty updating_clause"}));

// Clause rows. The foreach rows add one child at a time: none gives the missing variable, {VAR}
// the missing list, and {VAR, E} the empty body. Likewise set_item with {VAR} is invalid, while
// {E, E} is unknown. In pattern_before_where the bad pattern part is reported even though an empty
// WHERE follows it. In bad_set_item_in_merge_action a SET error inside an ON action comes back
// unchanged from build_merge_clause.
INSTANTIATE_TEST_SUITE_P(
    Clauses, BuilderErrors,
    ::testing::Values(
        ErrorCase{"empty_reading", {R::reading_clause}, "Empty reading_clause"},
        ErrorCase{"empty_call_subquery",
                  {R::reading_clause, {{R::call_subquery}}},
                  "Empty CALL subquery"},
        ErrorCase{"empty_where",
                  {R::reading_clause, {{R::match_clause, {{R::where_clause}}}}},
                  "Empty WHERE",
                  "MATCH"},
        ErrorCase{"match_pattern",
                  {R::reading_clause, {{R::match_clause}}},
                  "MATCH missing pattern",
                  "MATCH"},
        ErrorCase{"pattern_before_where",
                  {R::reading_clause,
                   {{R::match_clause, {{R::pattern, {{R::pattern_part}}}, {R::where_clause}}}}},
                  "Pattern part missing element",
                  "MATCH"},
        ErrorCase{"unwind_expr", {R::reading_clause, {{R::unwind_clause}}}, "UNWIND missing expr"},
        ErrorCase{"unwind_variable",
                  {R::reading_clause, {{R::unwind_clause, {E}}}},
                  "UNWIND missing variable"},
        ErrorCase{"unknown_reading",
                  {R::reading_clause, {{R::pattern}}},
                  "Unknown reading clause: pattern"},
        ErrorCase{"empty_updating", {R::updating_clause}, "Empty updating_clause"},
        ErrorCase{"foreach_variable",
                  {R::updating_clause, {{R::foreach_clause}}},
                  "FOREACH missing variable"},
        ErrorCase{"foreach_list",
                  {R::updating_clause, {{R::foreach_clause, {VAR}}}},
                  "FOREACH missing list expression"},
        ErrorCase{"foreach_body",
                  {R::updating_clause, {{R::foreach_clause, {VAR, E}}}},
                  "FOREACH body is empty"},
        ErrorCase{
            "create_pattern", {R::updating_clause, {{R::create_clause}}}, "CREATE missing pattern"},
        ErrorCase{"empty_remove_item",
                  {R::updating_clause, {{R::remove_clause, {{R::remove_item}}}}},
                  "Empty remove_item"},
        ErrorCase{"unknown_remove_item",
                  {R::updating_clause, {{R::remove_clause, {{R::remove_item, {E}}}}}},
                  "Unknown REMOVE item"},
        ErrorCase{"unknown_updating",
                  {R::updating_clause, {{R::match_clause}}},
                  "Unknown updating clause: match_clause"},
        ErrorCase{"merge_part", {R::merge_clause}, "MERGE missing pattern_part"},
        ErrorCase{"invalid_set_item", {R::set_clause, {{R::set_item, {VAR}}}}, "Invalid SET item"},
        ErrorCase{"unknown_set_item", {R::set_clause, {{R::set_item, {E, E}}}}, "Unknown SET item"},
        ErrorCase{"bad_set_item_in_merge_action",
                  {R::merge_clause,
                   {{R::pattern_part, {ELEMENT}},
                    {R::on_match_or_create, {{R::set_clause, {{R::set_item}}}}}}},
                  "Invalid SET item"}));

// Pattern rows. error_inside_node_properties shows a map error three levels down, under properties
// and node_pattern, surfacing unchanged from build_pattern_element.
INSTANTIATE_TEST_SUITE_P(
    Patterns, BuilderErrors,
    ::testing::Values(
        ErrorCase{"part_element", {R::pattern_part, {VAR}}, "Pattern part missing element"},
        ErrorCase{"element_node", {R::pattern_element}, "Pattern element missing node"},
        ErrorCase{"shortest_node",
                  {R::pattern_element, {{R::shortest_path_call}}},
                  "shortestPath missing node"},
        ErrorCase{"empty_properties", {R::properties}, "Empty properties"},
        ErrorCase{"unknown_properties", {R::properties, {VAR}}, "Unknown properties type"},
        ErrorCase{"map_key", {R::map_literal, {{R::property_key_value_pair}}}, "Map missing key"},
        ErrorCase{"map_value",
                  {R::map_literal, {{R::property_key_value_pair, {{R::property_key_name}}}}},
                  "Map missing value"},
        ErrorCase{"error_inside_node_properties",
                  {R::pattern_element,
                   {{R::node_pattern,
                     {{R::properties, {{R::map_literal, {{R::property_key_value_pair}}}}}}}}},
                  "Map missing key"}));

// Expression rows. The postfix rows use E.kids[0], the atom child of E, so the atom check passes
// and the postfix_op step is reached. In the comparison rows the span 5 to 7 of "null != null" is
// "!=". The span 5 to 9 of "null like null" is "like", which the message reports upper-cased.
// unexpected_rule sets as_expression so a pattern root goes into build_expression directly.
INSTANTIATE_TEST_SUITE_P(
    Expressions, BuilderErrors,
    ::testing::Values(
        ErrorCase{"empty_expression", {R::expression}, "Empty expression"},
        ErrorCase{"empty_or", {R::or_expr, {{R::or_kw}}}, "Empty or_expr"},
        ErrorCase{"empty_xor", {R::xor_expr, {{R::xor_kw}}}, "Empty xor_expr"},
        ErrorCase{"empty_and", {R::and_expr}, "Empty and_expr"},
        ErrorCase{"not_comparison", {R::not_expr, {{R::not_kw}}}, "NOT missing comparison_expr"},
        ErrorCase{"empty_comparison", {R::comparison_expr}, "Empty comparison_expr"},
        ErrorCase{"empty_add_sub", {R::add_sub_expr}, "Empty add_sub_expr"},
        ErrorCase{"empty_mul_div", {R::mul_div_expr}, "Empty mul_div_expr"},
        ErrorCase{"empty_mod", {R::mod_expr}, "Empty mod_expr"},
        ErrorCase{"empty_power", {R::power_expr}, "Empty power_expr"},
        ErrorCase{"unary_postfix", {R::unary_expr}, "Unary missing postfix"},
        ErrorCase{"postfix_atom", {R::postfix_expr}, "Postfix missing atom"},
        ErrorCase{"empty_postfix_op",
                  {R::postfix_expr, {E.kids[0], {R::postfix_op}}},
                  "Empty postfix_op"},
        ErrorCase{"lookup_key",
                  {R::postfix_expr, {E.kids[0], {R::postfix_op, {{R::property_lookup}}}}},
                  "Property lookup missing key"},
        ErrorCase{"subscript_index",
                  {R::postfix_expr, {E.kids[0], {R::postfix_op, {{R::subscript_op}}}}},
                  "Subscript missing index"},
        ErrorCase{"unknown_comparison_op",
                  {R::comparison_expr, {E, {R::comparison_op, {}, 5, 7}, E}},
                  "Unknown comparison op: !=",
                  "null != null"},
        ErrorCase{"unknown_word_op_upper_cased",
                  {R::comparison_expr, {E, {R::comparison_op, {}, 5, 9}, E}},
                  "Unknown comparison op: LIKE",
                  "null like null"},
        ErrorCase{
            "unexpected_rule", {R::pattern}, "Unexpected rule in expression: pattern", "", true},
        ErrorCase{"target_lookup_key",
                  {R::property_expression, {VAR, {R::property_lookup}}},
                  "Property lookup missing key"}));

// Atom rows. The reduce rows grow the child list as VAR, E, VAR, E, and each step names the next
// absent part. exists_query shows a regular_query child still gives the unknown-type message.
// error_in_subquery shows a nested single_query error passing up through the COUNT subquery and
// atom unchanged.
INSTANTIATE_TEST_SUITE_P(
    Atoms, BuilderErrors,
    ::testing::Values(
        ErrorCase{"empty_atom", {R::atom}, "Empty atom"},
        ErrorCase{"unknown_atom", {R::atom, {{R::pattern}}}, "Unknown atom: pattern"},
        ErrorCase{"empty_paren", {R::atom, {{R::parenthesized_expr}}}, "Empty paren expr"},
        ErrorCase{"function_name", {R::atom, {{R::function_invocation}}}, "Function missing name"},
        ErrorCase{"reduce_1", {R::atom, {{R::reduce_expression}}}, "REDUCE missing accumulator"},
        ErrorCase{"reduce_2",
                  {R::atom, {{R::reduce_expression, {VAR}}}},
                  "REDUCE missing init expression"},
        ErrorCase{"reduce_3",
                  {R::atom, {{R::reduce_expression, {VAR, E}}}},
                  "REDUCE missing loop variable"},
        ErrorCase{"reduce_4",
                  {R::atom, {{R::reduce_expression, {VAR, E, VAR}}}},
                  "REDUCE missing source expression"},
        ErrorCase{"reduce_5",
                  {R::atom, {{R::reduce_expression, {VAR, E, VAR, E}}}},
                  "REDUCE missing projection expression"},
        ErrorCase{"shortest_start",
                  {R::atom, {{R::shortest_path_call}}},
                  "shortestPath missing start node"},
        ErrorCase{"empty_exists", {R::atom, {{R::exists_subquery}}}, "Empty EXISTS"},
        ErrorCase{"unknown_exists",
                  {R::atom, {{R::exists_subquery, {VAR}}}},
                  "Unknown EXISTS subquery type"},
        ErrorCase{"exists_query",
                  {R::atom,
                   {{R::exists_subquery,
                     {{R::regular_query, {{R::single_query, {{R::single_part_query}}}}}}}}},
                  "Unknown EXISTS subquery type"},
        ErrorCase{"comprehension_pattern",
                  {R::atom, {{R::pattern_comprehension}}},
                  "Pattern comprehension missing pattern"},
        ErrorCase{"comprehension_projection",
                  {R::atom, {{R::pattern_comprehension, {ELEMENT}}}},
                  "Pattern comprehension missing projection"},
        ErrorCase{"empty_count", {R::atom, {{R::count_subquery}}}, "Empty COUNT subquery"},
        ErrorCase{"empty_collect", {R::atom, {{R::collect_subquery}}}, "Empty COLLECT subquery"},
        ErrorCase{"empty_literal", {R::atom, {{R::literal}}}, "Empty literal"},
        ErrorCase{"unknown_literal", {R::atom, {{R::literal, {VAR}}}}, "Unknown literal: variable"},
        ErrorCase{"error_in_subquery",
                  {R::atom, {{R::count_subquery, {{R::regular_query, {{R::single_query}}}}}}},
                  "Empty single_query"}));

}  // namespace
