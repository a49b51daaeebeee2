// The rule pairs the recognizer hands to the tree builder: which rules leave pairs, their inner
// pairs, and exactly which text each pair covers.

#include <gtest/gtest.h>

#include <string>
#include <variant>
#include <vector>

#include "parser/recognizer.h"

using quarlen::parser::CypherParser;
using quarlen::parser::Inner;
using quarlen::parser::Pair;
using quarlen::parser::PairList;
using quarlen::parser::Rule;
using quarlen::parser::rule_name;
using quarlen::parser::SyntaxFailure;

namespace {

// One expected pair: the query it comes from, which of the pairs of `rule` it is, its text, and
// the rules of its inner pairs.
struct PairCase {
  const char* query;
  Rule rule;
  int occurrence;     // 0 for the first pair of `rule` in text order, 1 for the second, ...
  const char* text;   // the pair's exact text
  const char* inner;  // its inner pairs' rule names, blank-separated
};

// Only the direct inner pairs are named, not deeper ones. A pair with no inner pairs gives an
// empty string.
std::string inner_names(Pair pair) {
  std::string out;
  for (Pair child : pair.inner()) {
    if (!out.empty()) out += ' ';
    out += rule_name(child.rule());
  }
  return out;
}

// "text|inner" of the n-th pair of `rule`, or a note on why there is none.
std::string describe(const std::string& query, Rule rule, int occurrence) {
  // Every query is parsed from the top rule, so each case also checks that the whole text is
  // accepted.
  auto result = CypherParser::parse(Rule::cypher, query);
  if (!std::holds_alternative<PairList>(result)) {
    // A refused query returns the rendered failure. It then cannot match any "text|inner"
    // expectation, and the test output shows why the query was refused.
    return "refused:\n" + std::get<SyntaxFailure>(result).render();
  }
  const PairList& list = std::get<PairList>(result);
  // Every pair in pre-order, as the views hand them out.
  std::vector<Pair> pairs;
  // A generic lambda that passes itself as `self` so it can recurse. Each pair is pushed before
  // its inner pairs, so an outer pair counts before a nested pair of the same rule. In "[(a)]",
  // atom 0 is "[(a)]" and atom 1 is "(a)".
  auto walk = [&pairs](auto& self, Inner inner) -> void {
    for (Pair pair : inner) {
      pairs.push_back(pair);
      self(self, pair.inner());
    }
  };
  walk(walk, list.top());
  // Occurrences are counted in this pre-order walk, which also follows start order in the text.
  int seen = 0;
  for (const Pair& pair : pairs) {
    if (pair.rule() != rule) continue;
    // The post-increment compares before counting, so occurrence 1 returns the second match.
    if (seen++ == occurrence) return std::string(pair.text()) + "|" + inner_names(pair);
  }
  // Returned when the query has too few pairs of `rule`. It never equals an expected "text|inner".
  return "no such pair";
}

// Takes a half-open range of cases. EXPECT_EQ rather than ASSERT lets every row run and report,
// even after one fails.
void check_table(const PairCase* begin, const PairCase* end) {
  for (const PairCase* c = begin; c != end; ++c) {
    // The expected string for a pair with no inner pairs ends in a bare "|", as with EOI or
    // parameter.
    EXPECT_EQ(describe(c->query, c->rule, c->occurrence), std::string(c->text) + "|" + c->inner)
        << "query: " << c->query << "\nrule: " << rule_name(c->rule) << " #" << c->occurrence;
  }
}

// Every pair in pre-order as "rule@start-end".
std::string shape(const std::string& query) {
  // Parsed from the top rule, as in describe.
  auto result = CypherParser::parse(Rule::cypher, query);
  // A plain marker, so a caller can check that a shape it uses as the reference is not a refusal.
  if (!std::holds_alternative<PairList>(result)) return "refused";
  std::string out;
  // raw() is the flat list in pre-order. Adding subtree_end makes equal strings mean equal nesting
  // as well as equal places.
  for (const auto& p : std::get<PairList>(result).raw()) {
    out += std::string(rule_name(p.rule)) + "@" + std::to_string(p.start) + "-" +
           std::to_string(p.end) + "/" + std::to_string(p.subtree_end) + " ";
  }
  return out;
}

}  // namespace

// Trailing blanks and comments belong to a pair exactly when its body ends with an element that
// matched nothing after a skip; leading ones never do.
TEST(GrammarPairs, Spans) {
  // Worked against the rule above: in "MATCH (n)  RETURN n ;", match_clause keeps its two trailing
  // blanks because its pattern ends on a skip. node_pattern "(n)" ends on a literal ")" and keeps
  // none. statement stops before ";". The leading "  // note\n" falls only in cypher, which spans
  // the whole text.
  const PairCase cases[] = {
      {"MATCH (n)  RETURN n ;", Rule::cypher, 0, "MATCH (n)  RETURN n ;", "statement EOI"},
      {"MATCH (n)  RETURN n ;", Rule::statement, 0, "MATCH (n)  RETURN n ", "regular_query"},
      {"MATCH (n)  RETURN n ;", Rule::EOI, 0, "", ""},
      {"MATCH (n)  RETURN n ;", Rule::return_clause, 0, "RETURN n ", "return_body"},
      {"MATCH (n)  RETURN n ;", Rule::expression, 0, "n ", "or_expr"},
      {"MATCH (n)  RETURN n ;", Rule::atom, 0, "n", "variable"},
      {"MATCH (n)  RETURN n ;", Rule::match_clause, 0, "MATCH (n)  ", "pattern"},
      {"MATCH (n)  RETURN n ;", Rule::node_pattern, 0, "(n)", "variable"},
      {"  // note\nMATCH (n) RETURN n /* end */", Rule::statement, 0,
       "MATCH (n) RETURN n /* end */", "regular_query"},
      {"  // note\nMATCH (n) RETURN n /* end */", Rule::cypher, 0,
       "  // note\nMATCH (n) RETURN n /* end */", "statement EOI"},
      {"MATCH (n) SET n.x = 1", Rule::property_expression, 0, "n.x ", "variable property_lookup"},
      {"MATCH (n) SET n.x.y = 1", Rule::property_expression, 0, "n.x.y",
       "variable property_lookup property_lookup"},
      {"RETURN $p ;", Rule::parameter, 0, "$p", ""},
      {"RETURN n AS m", Rule::return_item, 0, "n AS m", "expression variable"},
      {"RETURN n AS m", Rule::expression, 0, "n ", "or_expr"},
      {"RETURN a + b", Rule::add_sub_expr, 0, "a + b", "mul_div_expr mul_div_expr"},
      {"RETURN a /* x */ * b", Rule::mul_div_expr, 0, "a /* x */ * b", "mod_expr mod_expr"},
      {"MATCH (a) , (b) RETURN a", Rule::pattern, 0, "(a) , (b) ", "pattern_part pattern_part"},
      {"MATCH (a) , (b) RETURN a", Rule::pattern_part, 0, "(a) ", "pattern_element"},
      {"MATCH (a) , (b) RETURN a", Rule::pattern_part, 1, "(b) ", "pattern_element"},
      {"WITH a\n// c\nRETURN a", Rule::with_clause, 0, "WITH a\n// c\n", "return_body"},
      {"MATCH (n) RETURN n.x", Rule::property_lookup, 0, ".x", "property_key_name"},
  };
  // Each table is checked as a whole range so that all of its rows report.
  check_table(std::begin(cases), std::end(cases));
}

TEST(GrammarPairs, ClausesAndCalls) {
  // Pins, among others, that "distinctValue" after RETURN gives the keyword and a variable
  // "Value", that "ASx" gives AS and x, and that a set item keeps the blank before ":Label".
  const PairCase cases[] = {
      {"CALL p()", Rule::statement, 0, "CALL p()", "regular_query"},
      {"CALL p()", Rule::reading_clause, 0, "CALL p()", "in_query_call"},
      {"MATCH (n) RETURN n", Rule::single_query, 0, "MATCH (n) RETURN n", "single_part_query"},
      {"MATCH (n) WITH n RETURN n", Rule::single_query, 0, "MATCH (n) WITH n RETURN n",
       "multi_part_query"},
      {"MATCH (n) WITH n RETURN n", Rule::multi_part_query, 0, "MATCH (n) WITH n RETURN n",
       "reading_clause with_clause return_clause"},
      {"RETURN 1 UNION ALL RETURN 2", Rule::union_clause, 0, "UNION ALL RETURN 2", "single_query"},
      {"OPTIONAL MATCH (n) WHERE n.x RETURN n", Rule::match_clause, 0,
       "OPTIONAL MATCH (n) WHERE n.x ", "pattern where_clause"},
      {"MATCH (n) RETURN *", Rule::return_items, 0, "*", ""},
      {"MATCH (n) RETURN distinctValue", Rule::variable, 1, "Value", ""},
      {"MATCH (n) RETURN DISTINCT n ORDER BY n DESC SKIP 1 LIMIT 2", Rule::return_body, 0,
       "n ORDER BY n DESC SKIP 1 LIMIT 2", "return_items order_clause skip_clause limit_clause"},
      {"MATCH (n) RETURN n ORDER BY n.x DESCENDING, n.y asc", Rule::sort_item, 0, "n.x DESCENDING",
       "expression"},
      {"UNWIND [1] ASx RETURN x", Rule::unwind_clause, 0, "UNWIND [1] ASx", "expression variable"},
      {"CALL p(1, 2) YIELD name AS n, total RETURN n, total", Rule::explicit_procedure_invocation,
       0, "p(1, 2)", "procedure_name expression expression"},
      {"CALL p(1, 2) YIELD name AS n, total RETURN n, total", Rule::yield_item, 0, "name AS n",
       "procedure_result_field variable"},
      {"CALL p(1, 2) YIELD name AS n, total RETURN n, total", Rule::yield_item, 1, "total",
       "variable"},
      {"CALL db.index.fulltext(1)", Rule::procedure_name, 0, "db.index.fulltext", ""},
      {"MATCH (n) SET n += {a: 1}", Rule::set_item, 0, "n += {a: 1}", "variable expression"},
      {"MATCH (n) SET n:A:B", Rule::set_item, 0, "n:A:B", "variable node_labels"},
      {"MATCH (n) SET n :Label", Rule::set_item, 0, "n :Label", "variable node_labels"},
      {"MATCH (n) SET n = {a: 1}, n.x = 2", Rule::set_item, 1, "n.x = 2",
       "property_expression expression"},
      {"MATCH (n) REMOVE n:L, n.p", Rule::remove_clause, 0, "REMOVE n:L, n.p",
       "remove_item remove_item"},
      {"MATCH (n) REMOVE n:L, n.p", Rule::remove_item, 1, "n.p", "property_expression"},
      {"MERGE (n:A {id: 1}) ON CREATE SET n.c = 1 ON MATCH SET n.m = 2 RETURN n",
       Rule::merge_clause, 0, "MERGE (n:A {id: 1}) ON CREATE SET n.c = 1 ON MATCH SET n.m = 2 ",
       "pattern_part on_match_or_create on_match_or_create"},
      {"MERGE (n:A {id: 1}) ON CREATE SET n.c = 1 ON MATCH SET n.m = 2 RETURN n",
       Rule::on_match_or_create, 1, "ON MATCH SET n.m = 2 ", "set_clause"},
      {"MATCH (n) DETACH DELETE n, m", Rule::delete_clause, 0, "DETACH DELETE n, m",
       "expression expression"},
      {"FOREACH (x IN [1] | CREATE (n) SET n.x = x)", Rule::foreach_clause, 0,
       "FOREACH (x IN [1] | CREATE (n) SET n.x = x)",
       "variable expression updating_clause updating_clause"},
      {"MATCH (a) CALL { WITH a RETURN a AS b } RETURN b", Rule::call_subquery, 0,
       "CALL { WITH a RETURN a AS b }", "regular_query"},
  };
  check_table(std::begin(cases), std::end(cases));
}

TEST(GrammarPairs, Patterns) {
  // One relationship with every part present, shared by the first seven rows.
  const char* rel = "MATCH (a)<-[r:KNOWS|:LIKES *1..3 {since: 2000}]->(b) RETURN r";
  // The arrows leave pairs that cover only "<" and ">", while the dashes leave none. The range
  // forms check bounds on either side, none, and blanks inside.
  const PairCase cases[] = {
      {rel, Rule::relationship_pattern, 0, "<-[r:KNOWS|:LIKES *1..3 {since: 2000}]->",
       "left_arrow variable rel_types range_literal properties right_arrow"},
      {rel, Rule::rel_types, 0, ":KNOWS|:LIKES", "rel_type_name rel_type_name"},
      {rel, Rule::rel_type_name, 1, "LIKES", ""},
      {rel, Rule::range_literal, 0, "*1..3", "integer_literal integer_literal"},
      {rel, Rule::properties, 0, "{since: 2000}", "map_literal"},
      {rel, Rule::left_arrow, 0, "<", ""},
      {rel, Rule::right_arrow, 0, ">", ""},
      {"MATCH (a)-[*..5]->(b) RETURN a", Rule::range_literal, 0, "*..5", "integer_literal"},
      {"MATCH (a)-[*..]->(b) RETURN a", Rule::range_literal, 0, "*..", ""},
      {"MATCH (a)-[* 2 ]->(b) RETURN a", Rule::range_literal, 0, "* 2 ", "integer_literal"},
      {"MATCH (a)-->(b)<--(c) RETURN a", Rule::pattern_element, 0, "(a)-->(b)<--(c)",
       "node_pattern relationship_pattern node_pattern relationship_pattern node_pattern"},
      {"MATCH (a) RETURN a", Rule::pattern_element, 0, "(a) ", "node_pattern"},
      {"MATCH (a)-->(b)<--(c) RETURN a", Rule::relationship_pattern, 1, "<--", "left_arrow"},
      {"MATCH (a)-- >(b) RETURN a", Rule::relationship_pattern, 0, "-- >", "right_arrow"},
      {"MATCH (n:`A b`:C $p) RETURN n", Rule::node_pattern, 0, "(n:`A b`:C $p)",
       "variable node_labels properties"},
      {"MATCH (n:`A b`:C $p) RETURN n", Rule::label_name, 0, "`A b`", ""},
      {"MATCH p = shortestPath((a)-[*]-(b)) RETURN p", Rule::pattern_part, 0,
       "p = shortestPath((a)-[*]-(b))", "variable pattern_element"},
      {"MATCH p = shortestPath((a)-[*]-(b)) RETURN p", Rule::shortest_path_call, 0,
       "shortestPath((a)-[*]-(b))", "node_pattern relationship_pattern node_pattern"},
  };
  // Runs every row of the pattern table above.
  check_table(std::begin(cases), std::end(cases));
}

TEST(GrammarPairs, Expressions) {
  const PairCase cases[] = {
      {"RETURN a OR b XOR c AND NOT d = e", Rule::or_expr, 0, "a OR b XOR c AND NOT d = e",
       "xor_expr or_kw xor_expr"},
      {"RETURN a OR b XOR c AND NOT d = e", Rule::and_expr, 2, "c AND NOT d = e",
       "not_expr and_kw not_expr"},
      {"RETURN NOT NOT x", Rule::not_expr, 0, "NOT NOT x", "not_kw not_kw comparison_expr"},
      {"RETURN not x", Rule::not_kw, 0, "not", ""},
      {"RETURN a < b <= c", Rule::comparison_expr, 0, "a < b <= c",
       "add_sub_expr comparison_op add_sub_expr comparison_op add_sub_expr"},
      {"RETURN a < b <= c", Rule::comparison_op, 1, "<=", ""},
      {"RETURN s STARTS /* note */ WITH 'a'", Rule::comparison_op, 0, "STARTS /* note */ WITH", ""},
      {"RETURN x in $p", Rule::comparison_op, 0, "in", ""},
      {"RETURN name =~ 'A.*'", Rule::comparison_op, 0, "=~", ""},
      {"RETURN x IS\nNOT  NULL", Rule::null_check_op, 0, "IS\nNOT  NULL", ""},
      {"RETURN -x IS NULL", Rule::unary_expr, 0, "-x IS NULL", "postfix_expr"},
      {"RETURN -2 ^ 2", Rule::power_expr, 0, "-2 ^ 2", "unary_expr unary_expr"},
      {"RETURN a * b % c", Rule::mul_div_expr, 0, "a * b % c", "mod_expr mod_expr"},
      {"RETURN a * b % c", Rule::mod_expr, 1, "b % c", "power_expr power_expr"},
      {"RETURN m.a[0][..2]", Rule::postfix_expr, 0, "m.a[0][..2]",
       "atom postfix_op postfix_op postfix_op"},
      {"RETURN xs[..]", Rule::list_slice_op, 0, "[..]", ""},
      {"RETURN xs[..3]", Rule::list_slice_op, 0, "[..3]", "expression"},
      {"RETURN xs[1 ..3]", Rule::list_slice_op, 0, "[1 ..3]", "expression expression"},
      {"RETURN xs[1...3]", Rule::list_slice_op, 0, "[1...3]", "expression expression"},
      // Digits before ".." are an integer bound; before "..." they stay the float "1.".
      {"RETURN xs[1..3]", Rule::list_slice_op, 0, "[1..3]", "expression expression"},
      {"RETURN xs[1..3]", Rule::integer_literal, 0, "1", ""},
      {"RETURN xs[1..]", Rule::list_slice_op, 0, "[1..]", "expression"},
      {"RETURN xs[1..n]", Rule::list_slice_op, 0, "[1..n]", "expression expression"},
      {"RETURN xs[1..]", Rule::literal, 0, "1", "integer_literal"},
      {"RETURN xs[1...3]", Rule::float_literal, 0, "1.", ""},
      {"RETURN xs[1...3]", Rule::integer_literal, 0, "3", ""},
      {"RETURN xs[1....3]", Rule::float_literal, 1, ".3", ""},
      {"RETURN n.end", Rule::property_key_name, 0, "end", ""},
      {"RETURN n.`a``b`.c", Rule::property_key_name, 0, "`a``b`", ""},
      {"RETURN xs [0]", Rule::postfix_op, 0, "[0]", "subscript_op"},
      {"RETURN n . name", Rule::property_lookup, 0, ". name", "property_key_name"},
  };
  // Runs every row of the expression table above.
  check_table(std::begin(cases), std::end(cases));
}

TEST(GrammarPairs, Atoms) {
  // A bracket holding "x IN list" with no WHERE or "|" stays a list literal, and so does "[(a)]".
  // "WHEN(x)" with no WHEN branch after it is a function call. Keywords and words that begin with
  // them (nullable, trueCount, count, Match, CONTAINS, set, end) stay names.
  const PairCase cases[] = {
      {"RETURN [x IN list]", Rule::atom, 0, "[x IN list]", "literal"},
      {"RETURN [x IN list]", Rule::list_literal, 0, "[x IN list]", "expression"},
      {"RETURN [x IN list WHERE x > 1]", Rule::atom, 0, "[x IN list WHERE x > 1]",
       "list_comprehension"},
      {"RETURN [x IN list WHERE x > 1 | x]", Rule::list_comprehension, 0,
       "[x IN list WHERE x > 1 | x]", "filter_expression expression"},
      {"RETURN [x IN list WHERE x > 1 | x]", Rule::filter_expression, 0, "x IN list WHERE x > 1 ",
       "id_in_coll expression"},
      {"RETURN [x INlist WHERE x]", Rule::id_in_coll, 0, "x INlist ", "variable expression"},
      {"RETURN [(a)-->(b) | b.name]", Rule::pattern_comprehension, 0, "[(a)-->(b) | b.name]",
       "pattern_element expression"},
      {"RETURN [(a) WHERE a.x | a]", Rule::pattern_comprehension, 0, "[(a) WHERE a.x | a]",
       "pattern_element expression expression"},
      {"RETURN [(a)]", Rule::atom, 0, "[(a)]", "literal"},
      {"RETURN [(a)]", Rule::atom, 1, "(a)", "parenthesized_expr"},
      {"RETURN CASE x WHEN 1 THEN 'a' ELSE 'b' END", Rule::case_expression, 0,
       "CASE x WHEN 1 THEN 'a' ELSE 'b' END", "expression expression expression expression"},
      {"RETURN CASE WHEN a THEN b ELSE c END", Rule::case_expression, 0,
       "CASE WHEN a THEN b ELSE c END", "expression expression expression"},
      {"RETURN CASE WHEN (a) THEN b END", Rule::case_expression, 0, "CASE WHEN (a) THEN b END",
       "expression expression"},
      {"RETURN CASE WHEN (a) THEN b END", Rule::expression, 1, "(a) ", "or_expr"},
      // Where no WHEN branch follows, WHEN(x) is a subject, a call.
      {"RETURN CASE WHEN(x) WHEN 1 THEN 2 END", Rule::case_expression, 0,
       "CASE WHEN(x) WHEN 1 THEN 2 END", "expression expression expression"},
      {"RETURN CASE WHEN(x) WHEN 1 THEN 2 END", Rule::function_name, 0, "WHEN", ""},
      {"RETURN reduce(s = 0, x IN xs | s + x)", Rule::reduce_expression, 0,
       "reduce(s = 0, x IN xs | s + x)", "variable expression variable expression expression"},
      {"RETURN ALLSHORTESTPATHS((a)-[*]-(b))", Rule::atom, 0, "ALLSHORTESTPATHS((a)-[*]-(b))",
       "shortest_path_call"},
      {"RETURN count(*)", Rule::count_star, 0, "count(*)", ""},
      {"RETURN COUNT ( * )", Rule::count_star, 0, "COUNT ( * )", ""},
      {"RETURN count(DISTINCT x, y)", Rule::function_invocation, 0, "count(DISTINCT x, y)",
       "function_name expression expression"},
      {"RETURN count(distinctValue)", Rule::variable, 0, "Value", ""},
      {"RETURN a.b.c(x)", Rule::function_name, 0, "a.b.c", ""},
      {"RETURN ns.`create`.node()", Rule::function_name, 0, "ns.`create`.node", ""},
      {"RETURN toUpper (x)", Rule::function_invocation, 0, "toUpper (x)",
       "function_name expression"},
      {"RETURN any_of(x)", Rule::atom, 0, "any_of(x)", "function_invocation"},
      {"RETURN none(x IN xs)", Rule::quantifier_expression, 0, "none(x IN xs)",
       "filter_expression"},
      {"MATCH (a) WHERE EXISTS { (a)-->(b) } RETURN a", Rule::exists_subquery, 0,
       "EXISTS { (a)-->(b) }", "pattern"},
      {"RETURN COUNT { MATCH (a)-->(b) }", Rule::count_subquery, 0, "COUNT { MATCH (a)-->(b) }",
       "regular_query"},
      {"RETURN collect { RETURN 1 }", Rule::collect_subquery, 0, "collect { RETURN 1 }",
       "regular_query"},
      {"RETURN 0x1F", Rule::integer_literal, 0, "0x1F", ""},
      {"RETURN 1.e3", Rule::float_literal, 0, "1.e3", ""},
      {"RETURN 1.", Rule::literal, 0, "1.", "float_literal"},
      {"RETURN 1E8", Rule::literal, 0, "1E8", "float_literal"},
      {"RETURN 2e-3", Rule::float_literal, 0, "2e-3", ""},
      {"RETURN .5", Rule::literal, 0, ".5", "float_literal"},
      {"RETURN .5e3", Rule::float_literal, 0, ".5e3", ""},
      {"RETURN nullable", Rule::atom, 0, "nullable", "variable"},
      {"RETURN trueCount", Rule::variable, 0, "trueCount", ""},
      {"RETURN count", Rule::atom, 0, "count", "variable"},
      {"MATCH (n:Match) RETURN n", Rule::label_name, 0, "Match", ""},
      {"MATCH ()-[:CONTAINS]->() RETURN 1", Rule::rel_type_name, 0, "CONTAINS", ""},
      {"RETURN {set: 1}", Rule::property_key_name, 0, "set", ""},
      {"RETURN 'a\\'", Rule::string_literal, 0, "'a\\'", ""},
      {"RETURN TRUE", Rule::boolean_literal, 0, "TRUE", ""},
      {"RETURN Null", Rule::null_literal, 0, "Null", ""},
      {"RETURN {a: 1, a: 2}", Rule::map_literal, 0, "{a: 1, a: 2}",
       "property_key_value_pair property_key_value_pair"},
      {"RETURN {`k`: 1}", Rule::property_key_name, 0, "`k`", ""},
      {"RETURN ``", Rule::variable, 0, "``", ""},
      {"RETURN $match", Rule::parameter, 0, "$match", ""},
  };
  // Runs every row of the atom table above.
  check_table(std::begin(cases), std::end(cases));
}

// Letter case changes the texts, never the pairs.
TEST(GrammarPairs, LetterCaseDoesNotChangeThePairs) {
  // Checked against "refused" so that two refusals cannot pass as equal shapes.
  std::string upper = shape("MATCH (n) WHERE n.x IS NOT NULL RETURN DISTINCT n ORDER BY n DESC");
  EXPECT_NE(upper, "refused");
  // Each keyword keeps its length in every letter case, so the places match and the strings
  // compare equal as a whole.
  EXPECT_EQ(shape("match (n) where n.x is not null return distinct n order by n desc"), upper);
  EXPECT_EQ(shape("Match (n) Where n.x Is Not Null Return Distinct n Order By n Desc"), upper);
}

// The flat layout: every pair's subtree ends within its parent's, and a pair's inner pairs are
// contiguous subtrees.
TEST(GrammarPairs, FlatPreOrderLayout) {
  // The query mixes patterns, a WHERE with a list, and an aggregate, so the list has several
  // levels of nesting.
  auto result = CypherParser::parse(
      Rule::cypher, "MATCH (a)-[r:T]->(b) WHERE a.x IN [1, 2] RETURN a, count(*) AS c");
  ASSERT_TRUE(std::holds_alternative<PairList>(result));
  const PairList& list = std::get<PairList>(result);
  const auto& raw = list.raw();
  ASSERT_FALSE(raw.empty());
  EXPECT_EQ(raw[0].rule, Rule::cypher);
  // subtree_end is one past the last index of the pair's subtree, so the root's equals the list
  // size.
  EXPECT_EQ(raw[0].subtree_end, raw.size());
  for (std::uint32_t i = 0; i < raw.size(); ++i) {
    // Every subtree holds at least the pair itself. A pair with no inner pairs has subtree_end = i
    // + 1, and the loop below does not run for it.
    EXPECT_GT(raw[i].subtree_end, i);
    std::uint32_t child = i + 1;
    // The first inner pair sits at i + 1, and each next sibling sits at the previous one's
    // subtree_end.
    while (child < raw[i].subtree_end) {
      EXPECT_LE(raw[child].subtree_end, raw[i].subtree_end);
      EXPECT_GE(raw[child].start, raw[i].start);
      EXPECT_LE(raw[child].end, raw[i].end);
      child = raw[child].subtree_end;
    }
    // Landing exactly on the parent's subtree_end shows the inner subtrees fill it with no gap and
    // no overlap.
    EXPECT_EQ(child, raw[i].subtree_end);
  }
  // The walk with a look ahead.
  auto top = list.top();
  // The top view yields the single cypher pair and is then done.
  auto cypher = top.next();
  ASSERT_TRUE(cypher.has_value());
  EXPECT_TRUE(top.done());
  auto inner = cypher->inner();
  // peek does not advance: the next() after it returns the same statement pair.
  ASSERT_TRUE(inner.peek().has_value());
  EXPECT_EQ(inner.peek()->rule(), Rule::statement);
  EXPECT_EQ(inner.next()->rule(), Rule::statement);
  EXPECT_EQ(inner.next()->rule(), Rule::EOI);
  // After statement and EOI, the inner view of cypher is empty, so next() returns no value.
  EXPECT_FALSE(inner.next().has_value());
}
