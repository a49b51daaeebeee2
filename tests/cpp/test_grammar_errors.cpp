// Which texts the grammar accepts, and where and with what message it refuses the others.

#include <gtest/gtest.h>

#include <string>
#include <variant>

#include "parser/recognizer.h"

using quarlen::parser::CypherParser;
using quarlen::parser::PairList;
using quarlen::parser::Rule;
using quarlen::parser::SyntaxFailure;

namespace {

// An accepted text has line 0.
struct Case {
  const char* text;
  unsigned line;
  unsigned column;
  const char* message;
};
constexpr unsigned OK = 0;

// The failure's line, column and last text line, or "accepted".
std::string outcome(const std::string& text) {
  auto result = CypherParser::parse(Rule::cypher, text);
  if (std::holds_alternative<PairList>(result)) return "accepted";
  const auto& f = std::get<SyntaxFailure>(result);
  std::string rendered = f.render();
  std::string last = rendered.substr(rendered.rfind('\n') + 1);
  // The last line is S " = " message; drop the prefix.
  last = last.substr(last.find(" = ") + 3);
  return std::to_string(f.line) + ":" + std::to_string(f.column) + " " + last;
}

std::string expected_outcome(const Case& c) {
  if (c.line == OK) return "accepted";
  return std::to_string(c.line) + ":" + std::to_string(c.column) + " " + c.message;
}

void check_table(const Case* begin, const Case* end) {
  for (const Case* c = begin; c != end; ++c) {
    EXPECT_EQ(outcome(c->text), expected_outcome(*c)) << "text: " << c->text;
  }
}

constexpr const char* kAfterReturnItem =
    "expected EOI, union_clause, order_clause, skip_clause, limit_clause, or_kw, xor_kw, and_kw, "
    "comparison_op, or postfix_op";

}  // namespace

TEST(GrammarStatements, ClauseSequences) {
  const Case cases[] = {
      {"MATCH (n)", OK, 0, ""},
      {"MATCH (n) WITH n", OK, 0, ""},
      {"CREATE (n)", OK, 0, ""},
      {"RETURN 1", OK, 0, ""},
      {"WITH 1 AS x RETURN x", OK, 0, ""},
      {"CALL p()", OK, 0, ""},
      {"CALL p() RETURN 1", OK, 0, ""},
      {"MATCH (n) RETURN n;", OK, 0, ""},
      {"MATCH (n) RETURN n ; ", OK, 0, ""},
      {"MATCH (n) RETURN n /* a */ ; // b", OK, 0, ""},
      {"match (n) return n", OK, 0, ""},
      {"MATCH (n) RETURN n; MATCH (m) RETURN m", 1, 21, "expected EOI"},
      {"MATCH (n) RETURN n;;", 1, 20, "expected EOI"},
      {";", 1, 1, "expected statement"},
      {"FOO", 1, 1, "expected statement"},
      {"   FOO", 1, 4, "expected statement"},
      {"", 1, 1, "expected statement"},
      {"  \n\t ", 2, 3, "expected statement"},
      {"// only a comment", 1, 18, "expected statement"},
      {"MATCH (n) /* a */ RETURN /* b */ n // c", OK, 0, ""},
      {"RETURN 1 // c\n+ 2", OK, 0, ""},
      // An unterminated block comment is no comment: its "/" divides and its "*" starts nothing.
      {"MATCH (n) RETURN n /* open", 1, 21, "expected atom"},
      // Block comments do not nest.
      {"RETURN /* a /* b */ 1 */", 1, 24, "expected atom"},
      {"CREATE (n) MATCH (m) RETURN m", 1, 12,
       "expected EOI, union_clause, updating_clause, with_clause, return_clause, or left_arrow"},
      {"CREATE (n) WITH n MATCH (m) RETURN m", OK, 0, ""},
      {"MATCH (n) RETURN n WHERE n.x = 1", 1, 20, kAfterReturnItem},
      {"MATCH (n) RETURN n LIMIT 1 SKIP 1", 1, 28,
       "expected EOI, union_clause, or_kw, xor_kw, and_kw, comparison_op, or postfix_op"},
      {"MATCH (n) RETURN n ORDER BY n.x DESCENDING, n.y asc SKIP 2 LIMIT 3", OK, 0, ""},
      {"MATCH (n) RETURN n LIMIT -1", OK, 0, ""},
      {"MATCH (n) RETURN n SKIP 'x' LIMIT $n", OK, 0, ""},
      {"MATCH (n) RETURN n UNION", 1, 25, "expected single_query"},
      {"RETURN 1 UNION ALL RETURN 2 UNION RETURN 3", OK, 0, ""},
      {"MATCH (a) CALL { WITH a RETURN a AS b } RETURN b", OK, 0, ""},
      {"CALL { RETURN 1 UNION RETURN 2 } RETURN 3", OK, 0, ""},
      {"MATCH (n) RETURN *", OK, 0, ""},
      {"MATCH (n) WITH * RETURN n", OK, 0, ""},
      {"MATCH (n) RETURN *, n", 1, 19,
       "expected EOI, union_clause, order_clause, skip_clause, or limit_clause"},
      {"MATCH (n) RETURN", 1, 17, "expected not_expr"},
      {"MATCH (n) DELETE", 1, 17, "expected not_expr"},
      {"MATCH (n) RETURN match", 1, 18, "expected not_expr"},
      {"MATCH (n) RETURN n LIMT 5", 1, 20, kAfterReturnItem},
  };
  check_table(std::begin(cases), std::end(cases));
}

// Keywords are literals without a word boundary.
TEST(GrammarStatements, KeywordsRunIntoTheNextWord) {
  const Case cases[] = {
      {"OPTIONALMATCH (n) RETURNn", OK, 0, ""},
      {"RETURN 1 UNIONALL RETURN 2", OK, 0, ""},
      {"MATCH (n) DETACHDELETE n", OK, 0, ""},
      {"UNWIND [1] ASx RETURN x", OK, 0, ""},
      {"MATCH (n) RETURN distinctValue", OK, 0, ""},
      {"MATCH (n) RETURN n ORDER BY n ascending", OK, 0, ""},
  };
  check_table(std::begin(cases), std::end(cases));
}

TEST(GrammarStatements, ProcedureCalls) {
  const Case cases[] = {
      {"CALL util.labels", 1, 6, "expected explicit_procedure_invocation"},
      {"CALL util.labels() YIELD *", 1, 26, "expected yield_item"},
      {"CALL util.labels() YIELD label WHERE label = 1", 1, 32,
       "expected EOI, union_clause, reading_clause, updating_clause, with_clause, or "
       "return_clause"},
      {"CALL p(1, 2) YIELD name AS n, total RETURN n, total", OK, 0, ""},
      {"CALL db . labels()", 1, 6, "expected explicit_procedure_invocation"},
      {"CALL `my proc`.x() YIELD `a b` AS c", OK, 0, ""},
  };
  check_table(std::begin(cases), std::end(cases));
}

TEST(GrammarStatements, UpdatingClauses) {
  const Case cases[] = {
      {"FOREACH (x IN [1] | )", 1, 21, "expected updating_clause"},
      {"FOREACH (x IN [1] | CREATE (n))", OK, 0, ""},
      {"FOREACH (x IN [1] | CREATE (n) SET n.x = x)", OK, 0, ""},
      {"MATCH (n) SET n:Label", OK, 0, ""},
      {"MATCH (n) SET n:A:B", OK, 0, ""},
      {"MATCH (n) SET n :Label", OK, 0, ""},
      {"MATCH (n) REMOVE n:Label, n.x", OK, 0, ""},
      {"MATCH (n) SET n::Label", 1, 17, "expected label_name"},
      {"MATCH (n) SET n += {a: 1}", OK, 0, ""},
      {"MATCH (n) SET n = {a: 1}, n.x = 2", OK, 0, ""},
      {"MERGE (n:A {id: 1}) ON CREATE SET n.c = 1 ON MATCH SET n.m = 2 RETURN n", OK, 0, ""},
      {"MERGE (a), (b)", 1, 10,
       "expected EOI, union_clause, updating_clause, on_match_or_create, with_clause, "
       "return_clause, or left_arrow"},
  };
  check_table(std::begin(cases), std::end(cases));
}

TEST(GrammarPatterns, Shapes) {
  const Case cases[] = {
      {"MATCH (a)<-[r:KNOWS|:LIKES *1..3 {since: 2000}]->(b) RETURN r", OK, 0, ""},
      {"MATCH (a)-[*..5]->(b) RETURN a", OK, 0, ""},
      {"MATCH (a)-[*..]->(b) RETURN a", OK, 0, ""},
      {"MATCH (a)-[* 1 .. 3]->(b) RETURN a", OK, 0, ""},
      {"MATCH (a)-[*0x2..0o7]->(b) RETURN a", OK, 0, ""},
      {"MATCH (a)-[r:T*2.. $p]->(b) RETURN a", OK, 0, ""},
      {"MATCH (a)-  [r] -(b) RETURN a", OK, 0, ""},
      {"MATCH (a)< -[r]-(b) RETURN a", OK, 0, ""},
      {"MATCH (a)-- >(b) RETURN a", OK, 0, ""},
      {"MATCH (a)<-[r]->(b) RETURN a", OK, 0, ""},
      {"MATCH (a)<-->(b) RETURN a", OK, 0, ""},
      {"MATCH (a)-[]-(b) RETURN a", OK, 0, ""},
      {"MATCH (a)- -(b) RETURN a", 1, 10,
       "expected EOI, union_clause, reading_clause, updating_clause, with_clause, "
       "return_clause, where_clause, or left_arrow"},
      {"MATCH (a)- ->(b) RETURN a", 1, 10,
       "expected EOI, union_clause, reading_clause, updating_clause, with_clause, "
       "return_clause, where_clause, or left_arrow"},
      {"MATCH (n:Set) RETURN n", OK, 0, ""},
      {"MATCH (n:`Set`) RETURN n", OK, 0, ""},
      {"MATCH (n:Order) RETURN n", OK, 0, ""},
      {"MATCH (n:Asset) RETURN n", OK, 0, ""},
      {"MATCH (n: A : B) RETURN n", OK, 0, ""},
      {"MATCH (n {a:1}:L) RETURN n", 1, 14,
       "expected or_kw, xor_kw, and_kw, comparison_op, or postfix_op"},
      {"MATCH (n:) RETURN n", 1, 10, "expected label_name"},
      {"MATCH ()-[:]->() RETURN 1", 1, 12, "expected rel_type_name"},
      {"MATCH ()-[:A|B|C]->() RETURN 1", OK, 0, ""},
      {"MATCH ()-[:A|:B]->() RETURN 1", OK, 0, ""},
      {"MATCH ()-[:A | B]->() RETURN 1", OK, 0, ""},
      {"MATCH (n $props), (m {name: 'x'}) RETURN n", OK, 0, ""},
      {"MATCH p = (a)-->(b), q=(c) RETURN p", OK, 0, ""},
      {"MATCH p = shortestPath((a)-[*]-(b)) RETURN p", OK, 0, ""},
      {"MATCH p = allShortestPaths((a)-[*]-(b)) RETURN p", OK, 0, ""},
  };
  check_table(std::begin(cases), std::end(cases));
}

TEST(GrammarExpressions, Operators) {
  const Case cases[] = {
      {"RETURN a OR b XOR c AND NOT d = e", OK, 0, ""},
      {"RETURN NOT NOT x", OK, 0, ""},
      {"RETURN -2 ^ 2, 2 ^ -1, a * b % c", OK, 0, ""},
      {"RETURN a < b < c", OK, 0, ""},
      {"RETURN name =~ 'A.*'", OK, 0, ""},
      {"RETURN a != b", 1, 10, kAfterReturnItem},
      {"RETURN a<-1", OK, 0, ""},
      {"RETURN x IN list, x IN [1, 2], x IN[1,2], x in $p", OK, 0, ""},
      {"RETURN x INlist", 1, 10, kAfterReturnItem},
      {"RETURN x IN_a", 1, 10, kAfterReturnItem},
      {"RETURN s STARTS WITH 'a', s starts   with 'a', s STARTSWITH 'a'", OK, 0, ""},
      {"RETURN s STARTS /* note */ WITH 'a', s ENDS\nWITH 'b', s CONTAINS 'c'", OK, 0, ""},
      {"RETURN s STARTS WITHx", 1, 10, kAfterReturnItem},
      {"RETURN a ORb", 1, 10, kAfterReturnItem},
      {"RETURN a OR(b), NOT(a)", OK, 0, ""},
      {"RETURN x NOT IN list", 1, 10, kAfterReturnItem},
      {"RETURN NOT x IN list", OK, 0, ""},
      {"RETURN a +", 1, 11, "expected atom"},
      {"RETURN - -1", 1, 10, "expected atom"},
      {"RETURN --1", 1, 9, "expected atom"},
      {"RETURN +1", 1, 8, "expected not_expr"},
      {"RETURN 1 - -1, 1--1", OK, 0, ""},
  };
  check_table(std::begin(cases), std::end(cases));
}

TEST(GrammarExpressions, NullChecks) {
  const Case cases[] = {
      {"RETURN x IS NULL", OK, 0, ""},
      {"RETURN x is not null", OK, 0, ""},
      {"RETURN x IS\nNOT\r\n\tNULL", OK, 0, ""},
      {"RETURN a + b IS NULL, n.age = 1 IS NOT NULL, -x IS NULL", OK, 0, ""},
      {"RETURN x ISNULL", 1, 10, kAfterReturnItem},
      {"RETURN x IS  NOTNULL", 1, 10, kAfterReturnItem},
      {"RETURN x IS /* note */ NULL", 1, 10, kAfterReturnItem},
      {"RETURN x IS NULLABLE", 1, 10, kAfterReturnItem},
      {"RETURN x IS NOT NULL_", 1, 10, kAfterReturnItem},
  };
  check_table(std::begin(cases), std::end(cases));
}

TEST(GrammarExpressions, LookupsSubscriptsAndSlices) {
  const Case cases[] = {
      {"RETURN n . name, xs [0], xs[..], xs[..3], xs[a..b], xs[1 ..3], xs[1...3]", OK, 0, ""},
      {"RETURN xs[]", 1, 11, "expected not_expr"},
      {"RETURN xs[1..3]", OK, 0, ""},
      {"RETURN xs[1..]", OK, 0, ""},
      {"RETURN m.a.b[0][a..][..2].c", OK, 0, ""},
  };
  check_table(std::begin(cases), std::end(cases));
}

TEST(GrammarAtoms, NamesAndReservedWords) {
  const Case cases[] = {
      {"RETURN n.count", OK, 0, ""},
      {"RETURN n.end", OK, 0, ""},
      {"RETURN {set: 1}", OK, 0, ""},
      {"MATCH (n:Match) RETURN n", OK, 0, ""},
      {"WITH 1 AS limit RETURN 1", 1, 11, "expected variable"},
      {"RETURN n.order, n.asc, n.descending, n.ends", OK, 0, ""},
      {"RETURN n.`count`, {`set`: 1}, `match`", OK, 0, ""},
      {"RETURN orders, end_date, Nothing, Inside, asset, format, settings", OK, 0, ""},
      {"RETURN nullable", OK, 0, ""},
      {"RETURN trueCount", OK, 0, ""},
      {"MATCH (nullable) RETURN nullable.x", OK, 0, ""},
      {"MATCH (n {nullable: 1}) RETURN n.nullable", OK, 0, ""},
      {"RETURN ``, `a``", 1, 12, "expected not_expr"},
      {"RETURN `line\nbreak`", OK, 0, ""},
      {"RETURN caf\xC3\xA9", 1, 11, kAfterReturnItem},
  };
  check_table(std::begin(cases), std::end(cases));
}

TEST(GrammarAtoms, Literals) {
  const Case cases[] = {
      {"RETURN 0x1F, 0o17, 0042, 1.5e3, 1.e3, 1., 2.5E-3", OK, 0, ""},
      {"RETURN 0X1F", 1, 9, kAfterReturnItem},
      {"RETURN 0o8", 1, 9, kAfterReturnItem},
      {"RETURN 0b1", 1, 9, kAfterReturnItem},
      {"RETURN 1e3", OK, 0, ""},
      {"RETURN .5", OK, 0, ""},
      {"RETURN 1.5e", 1, 11, kAfterReturnItem},
      {"RETURN 'It''s'", 1, 12, kAfterReturnItem},
      {"RETURN \"It's\", 'say \"hi\"', 'a\\'", OK, 0, ""},
      {"RETURN 'open", 1, 8, "expected not_expr"},
      {"RETURN $p, $_p, $0, $42, $match", OK, 0, ""},
      {"RETURN $1a", 1, 10, kAfterReturnItem},
      {"RETURN $`p`", 1, 8, "expected not_expr"},
      {"RETURN true, FALSE, Null", OK, 0, ""},
      {"RETURN [], {}, [1, [2, {a: [3]}]]", OK, 0, ""},
      {"RETURN [1, 2,]", 1, 14, "expected not_expr"},
      {"RETURN {a: 1,}", 1, 14, "expected property_key_name"},
      {"RETURN {'a': 1}", 1, 9, "expected property_key_name"},
  };
  check_table(std::begin(cases), std::end(cases));
}

TEST(GrammarAtoms, CallsSubqueriesAndComprehensions) {
  const Case cases[] = {
      {"RETURN toUpper (x), util.labels(), ns.`create`.node(), ns.merge()", OK, 0, ""},
      {"RETURN ns.create.node()", 1, 22, kAfterReturnItem},
      {"RETURN count(*), COUNT ( * ), count(x), count(DISTINCT x), count(distinctValue)", OK, 0,
       ""},
      {"RETURN counter, reduced, any_of(x), exists(n.x), collect(x)", OK, 0, ""},
      {"RETURN COUNT { MATCH (a)-->(b) }", OK, 0, ""},
      {"RETURN COLLECT { MATCH (a) RETURN a.x }", OK, 0, ""},
      {"RETURN COUNT { (a)-->(b) }", 1, 16, "expected single_query"},
      {"MATCH (a) WHERE EXISTS { (a)-->(b) } RETURN a", OK, 0, ""},
      {"RETURN EXISTS { MATCH (a) RETURN a }", 1, 17, "expected pattern_part"},
      {"RETURN all(x IN xs WHERE x > 0), none(x IN xs), any(x IN xs), single(x IN xs)", OK, 0, ""},
      {"RETURN CASE x WHEN 1 THEN 'a' ELSE 'b' END, CASE WHEN a THEN b ELSE c END", OK, 0, ""},
      {"RETURN CASE x WHEN 1 THEN 'a' END", OK, 0, ""},
      {"RETURN CASE WHEN a > 1 THEN 1 END", OK, 0, ""},
      {"RETURN CASE WHEN (a > 1) THEN 1 END", OK, 0, ""},
      {"RETURN CASE x END", 1, 15, "expected or_kw, xor_kw, and_kw, comparison_op, or postfix_op"},
      {"RETURN reduce(s = 0, x IN xs | s + x)", OK, 0, ""},
      {"RETURN shortestPath((a)-[*]-(b)), ALLSHORTESTPATHS((a)-[*]-(b))", OK, 0, ""},
      {"RETURN [x IN list], [x IN list WHERE x > 1], [x IN list | x * 2], [x INlist WHERE x]", OK,
       0, ""},
      {"RETURN [(a)-->(b) | b.name], [(a) | a], [(a)], [(a)-[:T]->(b) WHERE b.x | b]", OK, 0, ""},
  };
  check_table(std::begin(cases), std::end(cases));
}

namespace {

std::string rendered(Rule start, const std::string& text) {
  auto result = CypherParser::parse(start, text);
  if (std::holds_alternative<PairList>(result)) return "accepted";
  return std::get<SyntaxFailure>(result).render();
}

}  // namespace

// The whole six-line text form: position, line text with its line breaks, and the underline.
TEST(SyntaxFailureText, SixLines) {
  struct RenderCase {
    Rule start;
    std::string text;
    std::string expected;
  };
  const RenderCase cases[] = {
      {Rule::cypher, "MATCH (n:Person)\nWHERE n.age >\nRETURN n",
       " --> 3:1\n  |\n3 | RETURN n\n  | ^---\n  |\n  = expected atom"},
      {Rule::cypher, "", " --> 1:1\n  |\n1 | \n  | ^---\n  |\n  = expected statement"},
      {Rule::cypher, "MATCH (n RETURN n",
       " --> 1:10\n  |\n1 | MATCH (n RETURN n\n  |          ^---\n  |\n"
       "  = expected node_labels or properties"},
      // Eleven lines, the tenth ending in a dangling comma, the text ending in a line feed.
      {Rule::cypher, "MATCH (n)\n//\n//\n//\n//\n//\n//\n//\n//\nRETURN n,\n",
       "  --> 11:1\n   |\n11 | \n   | ^---\n   |\n   = expected not_expr"},
      // A carriage return before a line feed is part of the line break.
      {Rule::cypher, "MATCH (n) RETURN n\r\nLIMIT 1 2",
       " --> 2:9\n  |\n2 | LIMIT 1 2\n  |         ^---\n  |\n"
       "  = expected EOI, union_clause, or_kw, xor_kw, and_kw, comparison_op, or postfix_op"},
      // A lone carriage return is a column, but is dropped from the displayed line.
      {Rule::cypher, "MATCH (n)\rRETURN x y",
       " --> 1:20\n  |\n1 | MATCH (n)RETURN x y\n  |                    ^---\n  |\n"
       "  = expected EOI, union_clause, order_clause, skip_clause, limit_clause, or_kw, xor_kw, "
       "and_kw, comparison_op, or postfix_op"},
      // Tabs are kept in the underline.
      {Rule::cypher, "\tMATCH (n) RETURN x y",
       " --> 1:21\n  |\n1 | \tMATCH (n) RETURN x y\n  | \t                   ^---\n  |\n"
       "  = expected EOI, union_clause, order_clause, skip_clause, limit_clause, or_kw, xor_kw, "
       "and_kw, comparison_op, or postfix_op"},
      // Columns count characters, not bytes.
      {Rule::cypher, "RETURN '\xC3\xA9\xF0\x9F\x98\x80' x",
       " --> 1:13\n  |\n1 | RETURN '\xC3\xA9\xF0\x9F\x98\x80' x\n  |             ^---\n  |\n"
       "  = expected EOI, union_clause, order_clause, skip_clause, limit_clause, or_kw, xor_kw, "
       "and_kw, comparison_op, or postfix_op"},
      // At a line break the line's breaks are shown as symbols.
      {Rule::variable, "\nx",
       " --> 1:1\n  |\n1 | \xE2\x90\x8A\n  | ^---\n  |\n  = expected variable"},
      {Rule::variable, "\r\nx",
       " --> 1:1\n  |\n1 | \xE2\x90\x8D\xE2\x90\x8A\n  | ^---\n  |\n  = expected variable"},
      // Line 1 of a query whose failure sits at a carriage return inside it.
      {Rule::node_pattern, "a\rb",
       " --> 1:1\n  |\n1 | ab\n  | ^---\n  |\n  = expected node_pattern"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(rendered(c.start, c.text), c.expected) << "text: " << c.text;
  }
}

// A start rule other than cypher need not consume the whole text.
TEST(SyntaxFailureText, OtherStartRules) {
  EXPECT_EQ(rendered(Rule::expression, "1 + 2 garbage"), "accepted");
  EXPECT_EQ(rendered(Rule::expression, "MATCH"),
            " --> 1:1\n  |\n1 | MATCH\n  | ^---\n  |\n  = expected not_expr");
}
