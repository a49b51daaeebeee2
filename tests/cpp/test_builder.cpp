// Tree shapes the builder makes from real query texts: operator folding, postfix chains, CASE
// roles, slice bounds, ranges, directions, MERGE actions, SET items, YIELD items, query parts.

#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <vector>

#include "builder_show.h"
#include "parser/builder.h"
#include "parser/grammar.h"
#include "parser/parse.h"
#include "parser/recognizer.h"

namespace {

using namespace quarlen::parser;
using quarlen::CypherError;

// Parses through the full entry point and returns the tree. ADD_FAILURE is used instead of an
// ASSERT because gtest's ASSERT macros only work in functions returning void. A failed parse is
// recorded with its text and error, and the caller gets a default-constructed query to carry on
// with.
ast::CypherQuery parse_ok(const std::string& text) {
  auto result = parse(text);
  // get_if gives null when the result holds the tree, so only the error alternative enters this
  // branch.
  if (auto* error = std::get_if<CypherError>(&result)) {
    ADD_FAILURE() << "parse failed for: " << text << "\n" << error->text();
    return {};
  }
  // Moving out of the variant hands the tree to the caller without copying it; the local result is
  // dropped right after.
  return std::move(std::get<ast::CypherQuery>(result));
}

// std::get throws std::bad_variant_access when the query is not the Regular alternative, and gtest
// reports that as a failure of the calling test.
const ast::RegularQuery& regular_of(const ast::CypherQuery& q) {
  return std::get<ast::CypherQuery::Regular>(q.node).query;
}

// Only for queries with no WITH in their first part. A multi-part first query, as "MATCH (n) WITH
// n" builds, makes std::get throw.
const ast::SinglePartQuery& single_part(const ast::CypherQuery& q) {
  return std::get<ast::SingleQuery::SinglePart>(regular_of(q).first.node).query;
}

// Shapes are compared as text: the whole regular query printed by show::regular, one string a case
// can spell out by hand.
std::string query_shape(const std::string& text) {
  return show::regular(regular_of(parse_ok(text)));
}

// The first returned expression of `RETURN <text>`.
std::string expression_shape(const std::string& text) {
  // Prefixing RETURN makes any expression a whole query, so expressions go through the same entry
  // point as full texts.
  ast::CypherQuery q = parse_ok("RETURN " + text);
  // get_if rather than std::get, so a text that turns the query multi-part yields "<no item>"
  // instead of throwing.
  const auto* single = std::get_if<ast::SingleQuery::SinglePart>(&regular_of(q).first.node);
  // With no RETURN or no items, the marker string matches no expected shape, so the case fails
  // with a readable difference.
  if (!single || !single->query.ret || single->query.ret->items.empty()) return "<no item>";
  return show::expr(single->query.ret->items[0].expr);
}

// One case: the input text and the shape show prints for it. Plain pointers keep the long Values
// lists brace-initialised.
struct ShapeCase {
  const char* text;
  const char* shape;
};

// gtest finds this overload by argument-dependent lookup, since it sits in ShapeCase's namespace,
// and uses it to print a parameter. A failing case therefore shows its query text instead of the
// struct's raw bytes.
void PrintTo(const ShapeCase& c, std::ostream* os) {
  *os << c.text;
}

// Each parameter's text is parsed as the item of a RETURN, and its first item is printed with
// show::expr.
class ExpressionShapes : public ::testing::TestWithParam<ShapeCase> {};

TEST_P(ExpressionShapes, Build) {
  EXPECT_EQ(expression_shape(GetParam().text), GetParam().shape) << GetParam().text;
}

// The expected shapes pin the binding the builder must keep. % binds tighter than * and / ("a * b
// % c" is Mul(a, Mod(b, c))), and ^ folds from the left. IS NULL binds tighter than + and = ("a +
// b IS NULL" is Add(a, IsNull(b))). A comment between operands never supplies the operator, and
// "1...3" reads the first dot into a float, so the slice sees float:1 and then "..".
INSTANTIATE_TEST_SUITE_P(
    Operators, ExpressionShapes,
    ::testing::Values(
        // Symbol chains fold from the left; the operator comes from the text between operands.
        ShapeCase{"1 + 2 - 3", "Sub(Add(1, 2), 3)"}, ShapeCase{"1 - -1", "Sub(1, Neg(1))"},
        ShapeCase{"1--1", "Sub(1, Neg(1))"}, ShapeCase{"a /* - */ + b", "Add(a, b)"},
        ShapeCase{"a // -\n + b - c", "Sub(Add(a, b), c)"},
        ShapeCase{"8 / 2 * 3", "Mul(Div(8, 2), 3)"}, ShapeCase{"a /* / */ * b", "Mul(a, b)"},
        ShapeCase{"2 ^ 3 ^ 2", "Pow(Pow(2, 3), 2)"}, ShapeCase{"a % b * c", "Mul(Mod(a, b), c)"},
        ShapeCase{"a * b % c", "Mul(a, Mod(b, c))"}, ShapeCase{"a % b % c", "Mod(Mod(a, b), c)"},
        ShapeCase{"-2 ^ 2", "Pow(Neg(2), 2)"}, ShapeCase{"2 ^ -1", "Pow(2, Neg(1))"},
        ShapeCase{"(1 + 2) * 3", "Mul(Add(1, 2), 3)"}, ShapeCase{"(1 + 2)", "Add(1, 2)"},
        ShapeCase{"((a))", "a"}, ShapeCase{"1 + (2 - 3)", "Add(1, Sub(2, 3))"},
        // Keyword chains.
        ShapeCase{"a OR b OR c", "Or(Or(a, b), c)"},
        ShapeCase{"a xor b XOR c", "Xor(Xor(a, b), c)"},
        ShapeCase{"a AND b and c", "And(And(a, b), c)"},
        ShapeCase{"a OR b XOR c AND NOT d = e", "Or(a, Xor(b, And(c, Not(Eq(d, e)))))"},
        ShapeCase{"NOT a AND b", "And(Not(a), b)"}, ShapeCase{"NOT NOT x", "Not(Not(x))"},
        ShapeCase{"not(a)", "Not(a)"}, ShapeCase{"n.note = 1", "Eq(Property(n, note), 1)"},
        ShapeCase{"NOT x IN list", "Not(In(x, list))"},
        ShapeCase{"NOT x IS NOT NULL", "Not(IsNotNull(x))"},
        // Comparisons.
        ShapeCase{"a < b < c", "Lt(Lt(a, b), c)"},
        ShapeCase{"a <= b >= c <> d", "Neq(Gte(Lte(a, b), c), d)"},
        ShapeCase{"a = b > c", "Gt(Eq(a, b), c)"}, ShapeCase{"a<-1", "Lt(a, Neg(1))"},
        ShapeCase{"name =~ 'A.*'", "RegexMatch(name, 'A.*')"}, ShapeCase{"x in [1]", "In(x, [1])"},
        ShapeCase{"x IN[1,2]", "In(x, [1, 2])"},
        ShapeCase{"s starts  with 'a'", "StartsWith(s, 'a')"},
        ShapeCase{"s STARTS /* note */ WITH 'a'", "StartsWith(s, 'a')"},
        ShapeCase{"s STARTSWITH 'a'", "StartsWith(s, 'a')"},
        ShapeCase{"s ends with 'a'", "EndsWith(s, 'a')"},
        ShapeCase{"s CONTAINS 'a'", "Contains(s, 'a')"},
        ShapeCase{"n.age = 1 IS NOT NULL", "Eq(Property(n, age), IsNotNull(1))"},
        // Unary minus and postfix chains.
        ShapeCase{"-x.y", "Neg(Property(x, y))"}, ShapeCase{"-x IS NULL", "Neg(IsNull(x))"},
        ShapeCase{"a + b IS NULL", "Add(a, IsNull(b))"},
        ShapeCase{"a.b.c", "Property(Property(a, b), c)"},
        ShapeCase{"x[0][1]", "Subscript(Subscript(x, 0), 1)"},
        ShapeCase{"x.y IS NULL", "IsNull(Property(x, y))"}, ShapeCase{"x is null", "IsNull(x)"},
        ShapeCase{"x IS NOT NULL", "IsNotNull(x)"}, ShapeCase{"x IS\nNOT\tNULL", "IsNotNull(x)"},
        ShapeCase{"n . name", "Property(n, name)"},
        ShapeCase{"n.`my key`", "Property(n, `my key`)"},
        ShapeCase{"xs [0].a", "Property(Subscript(xs, 0), a)"},
        ShapeCase{"f(x).a[1]", "Subscript(Property(f(x), a), 1)"},
        // Slices: a lone bound's side is read from the text.
        ShapeCase{"x[..5]", "Slice(x, _, 5)"}, ShapeCase{"x[a..]", "Slice(x, a, _)"},
        ShapeCase{"x[a..b]", "Slice(x, a, b)"}, ShapeCase{"x[..]", "Slice(x, _, _)"},
        ShapeCase{"x[ /* a.. */ ..5]", "Slice(x, _, 5)"},
        ShapeCase{"x[ a /* .. */ ..]", "Slice(x, a, _)"},
        ShapeCase{"x[/* .. */ a..]", "Slice(x, a, _)"}, ShapeCase{"x[1 ..3]", "Slice(x, 1, 3)"},
        ShapeCase{"x[1...3]", "Slice(x, float:1, 3)"}, ShapeCase{"x[..'..']", "Slice(x, _, '..')"},
        ShapeCase{"x['..'..]", "Slice(x, '..', _)"}));

// Keywords are matched regardless of case and even with no space after them, so
// "count(distinctValue)" becomes DISTINCT over Value while "f(`distinct`)" and strings stay plain.
// "[x IN list]" with no WHERE or bar is a list holding an In expression, not a comprehension, and
// "[(a)]" is a list holding a.
INSTANTIATE_TEST_SUITE_P(
    Atoms, ExpressionShapes,
    ::testing::Values(
        ShapeCase{"count(*)", "count(*)"}, ShapeCase{"COUNT ( * )", "count(*)"},
        ShapeCase{"count(x)", "count(x)"}, ShapeCase{"count(DISTINCT x)", "count(DISTINCT x)"},
        ShapeCase{"count(distinct x)", "count(DISTINCT x)"},
        ShapeCase{"count( /* note */ DISTINCT x)", "count(DISTINCT x)"},
        ShapeCase{"count /* c */ ( DISTINCT x)", "count(DISTINCT x)"},
        ShapeCase{"count(distinctValue)", "count(DISTINCT Value)"},
        ShapeCase{"count(/* distinct */ x)", "count(x)"},
        ShapeCase{"f(`distinct`)", "f(`distinct`)"}, ShapeCase{"f('DISTINCT')", "f('DISTINCT')"},
        ShapeCase{"f()", "f()"}, ShapeCase{"toUpper (x)", "toUpper(x)"},
        ShapeCase{"util.f(1, 'a')", "util.f(1, 'a')"},
        ShapeCase{"ns.`create`.node()", "ns.`create`.node()"},
        ShapeCase{"collect(x)", "collect(x)"}, ShapeCase{"exists(n.x)", "exists(Property(n, x))"},
        // CASE: the subject is the expression right after CASE; an odd one left is the ELSE.
        ShapeCase{"CASE WHEN a THEN b END", "Case(_; a -> b; _)"},
        ShapeCase{"CASE x WHEN 1 THEN 'a' ELSE 'b' END", "Case(x; 1 -> 'a'; 'b')"},
        ShapeCase{"CASE WHEN a THEN b ELSE c END", "Case(_; a -> b; c)"},
        ShapeCase{"CASE x WHEN 1 THEN 'a' END", "Case(x; 1 -> 'a'; _)"},
        ShapeCase{"CASE x WHEN 1 THEN 2 WHEN 3 THEN 4 END", "Case(x; 1 -> 2, 3 -> 4; _)"},
        ShapeCase{"CASE /* c */ x WHEN 1 THEN 2 END", "Case(x; 1 -> 2; _)"},
        ShapeCase{"CASE /* x */ WHEN a THEN b END", "Case(_; a -> b; _)"},
        ShapeCase{"case when a then b when c then d else e end", "Case(_; a -> b, c -> d; e)"},
        ShapeCase{"REDUCE(s = 0, x IN xs | s + x)", "Reduce(s, 0, x, xs, Add(s, x))"},
        ShapeCase{"shortestPath((a)-[*]-(b))", "ShortestPath((a)-[*..]-(b))"},
        ShapeCase{"allShortestPaths((a)-[*]-(b))", "AllShortestPaths((a)-[*..]-(b))"},
        ShapeCase{"ALLSHORTESTPATHS((a)-->(b)<--(c))", "AllShortestPaths((a)-[]->(b)<-[]-(c))"},
        ShapeCase{"all(x IN xs WHERE x > 0)", "All(x, xs, Gt(x, 0))"},
        ShapeCase{"ANY(x IN xs WHERE true)", "Any(x, xs, true)"},
        ShapeCase{"none(x IN xs)", "NoneOf(x, xs, _)"},
        ShapeCase{"single(x IN xs WHERE x)", "Single(x, xs, x)"},
        ShapeCase{"[x IN xs WHERE x > 1 | x * 2]", "ListComp(x, xs, Gt(x, 1), Mul(x, 2))"},
        ShapeCase{"[x IN xs | x]", "ListComp(x, xs, _, x)"},
        ShapeCase{"[x IN xs WHERE x]", "ListComp(x, xs, x, _)"},
        ShapeCase{"[x INlist WHERE x > 1]", "ListComp(x, list, Gt(x, 1), _)"},
        ShapeCase{"[x IN list]", "[In(x, list)]"},
        ShapeCase{"[(a)-->(b) | b.name]", "PatternComp((a)-[]->(b), _, Property(b, name))"},
        ShapeCase{"[(a)-->(b) WHERE b.x > 1 | b.name]",
                  "PatternComp((a)-[]->(b), Gt(Property(b, x), 1), Property(b, name))"},
        ShapeCase{"[(a) | a]", "PatternComp((a), _, a)"}, ShapeCase{"[(a)]", "[a]"},
        ShapeCase{"EXISTS { (a)-->(b) }", "Exists((a)-[]->(b))"},
        ShapeCase{"COUNT { MATCH (a)-->(b) }", "Count{MATCH (a)-[]->(b)}"},
        ShapeCase{"COLLECT { MATCH (a) RETURN a.x }", "Collect{MATCH (a) RETURN Property(a, x)}"},
        ShapeCase{"$p", "$p"}, ShapeCase{"$1", "$1"}, ShapeCase{"$match", "$match"},
        ShapeCase{"`my var`", "`my var`"}, ShapeCase{"``", "``"}));

// Integers that do not fit a signed 64-bit value come out as 0 in decimal, hex and octal alike,
// while the largest value that fits stays as it is. A leading zero is still decimal ("0042" is
// 42). Floats overflow to inf and underflow to 0, strings keep escapes as written, duplicate map
// keys keep the last value, and printed maps list their keys sorted.
INSTANTIATE_TEST_SUITE_P(
    Literals, ExpressionShapes,
    ::testing::Values(ShapeCase{"0x1F", "31"}, ShapeCase{"0xff", "255"}, ShapeCase{"0o17", "15"},
                      ShapeCase{"0042", "42"},
                      ShapeCase{"9223372036854775807", "9223372036854775807"},
                      ShapeCase{"9223372036854775808", "0"}, ShapeCase{"99999999999999999999", "0"},
                      ShapeCase{"0x7FFFFFFFFFFFFFFF", "9223372036854775807"},
                      ShapeCase{"0x8000000000000000", "0"},
                      ShapeCase{"0o777777777777777777777", "9223372036854775807"},
                      ShapeCase{"0o1000000000000000000000", "0"},
                      ShapeCase{"-9223372036854775807", "Neg(9223372036854775807)"},
                      ShapeCase{"1.5e3", "float:1500"}, ShapeCase{"1.", "float:1"},
                      ShapeCase{"1.e3", "float:1000"}, ShapeCase{"2.5E-1", "float:0.25"},
                      ShapeCase{"1.0e400", "float:inf"}, ShapeCase{"1.0e-400", "float:0"},
                      ShapeCase{"0.000e999", "float:0"}, ShapeCase{"100000.0e308", "float:inf"},
                      ShapeCase{"0.0001e-320", "float:0"}, ShapeCase{"'a\\nb'", "'a\\nb'"},
                      ShapeCase{"\"It's\"", "'It's'"}, ShapeCase{"'say \"hi\"'", "'say \"hi\"'"},
                      ShapeCase{"''", "''"}, ShapeCase{"'a\\'", "'a\\'"},
                      ShapeCase{"'line\nbreak'", "'line\nbreak'"}, ShapeCase{"true", "true"},
                      ShapeCase{"True", "true"}, ShapeCase{"FALSE", "false"},
                      ShapeCase{"null", "null"}, ShapeCase{"NULL", "null"}, ShapeCase{"[]", "[]"},
                      ShapeCase{"[1, 'a', [2]]", "[1, 'a', [2]]"}, ShapeCase{"{}", "{}"},
                      ShapeCase{"{a: 1, a: 2}", "{a: 2}"},
                      ShapeCase{"{b: 1, a: [x]}", "{a: [x], b: 1}"},
                      ShapeCase{"{`k`: 1}", "{`k`: 1}"}));

// The C++ literal is four characters (a, backslash, n, b), and the built string must still hold
// all four, so the escape is not turned into a newline.
TEST(ExpressionShapes, StringKeepsEveryByteBetweenTheQuotes) {
  ast::CypherQuery q = parse_ok("RETURN 'a\\nb'");
  // as<> gives null when the expression is of another kind, hence the ASSERT before dereferencing.
  const auto* s = single_part(q).ret->items[0].expr.as<ast::Expr::String>();
  ASSERT_NE(s, nullptr);
  EXPECT_EQ(s->value, "a\\nb");
  EXPECT_EQ(s->value.size(), 4u);
}

// Fixes both the ExprKind member and its integer value for a sample of kinds, so inserting or
// reordering kinds before any of these numbers makes the test fail.
TEST(ExpressionShapes, ExprKindMatchesVariantOrder) {
  struct Case {
    const char* text;
    ast::ExprKind kind;
    int number;
  };
  const Case cases[] = {
      {"1", ast::ExprKind::Integer, 0},
      {"1.5", ast::ExprKind::Float, 1},
      {"x[1]", ast::ExprKind::Subscript, 9},
      {"$p", ast::ExprKind::Parameter, 11},
      {"a OR b", ast::ExprKind::Or, 12},
      {"-a", ast::ExprKind::Neg, 35},
      {"f(x)", ast::ExprKind::FunctionCall, 36},
      {"count(*)", ast::ExprKind::CountStar, 37},
      {"COLLECT { MATCH (a) RETURN a }", ast::ExprKind::CollectSubquery, 49},
  };
  for (const Case& c : cases) {
    // A RETURN-only query is single-part, so single_part reaches the item directly.
    ast::CypherQuery q = parse_ok(std::string("RETURN ") + c.text);
    const ast::Expr& e = single_part(q).ret->items[0].expr;
    EXPECT_EQ(e.kind(), c.kind) << c.text;
    // The cast checks the number itself, apart from the enum comparison above.
    EXPECT_EQ(static_cast<int>(e.kind()), c.number) << c.text;
  }
}

// Each parameter is a pattern placed between MATCH and RETURN 1, then read back from the query's
// one reading clause.
class PatternShapes : public ::testing::TestWithParam<ShapeCase> {};

TEST_P(PatternShapes, Build) {
  ast::CypherQuery q = parse_ok(std::string("MATCH ") + GetParam().text + " RETURN 1");
  const auto& reading = single_part(q).reading;
  // Exactly one reading clause is required, and std::get below throws if it is not a MATCH.
  ASSERT_EQ(reading.size(), 1u);
  const auto& match = std::get<ast::ReadingClause::Match>(reading[0].node);
  EXPECT_EQ(show::pattern(match.pattern), GetParam().shape) << GetParam().text;
}

// A direction comes from the arrow heads alone. "-- >" and "< -" with a space still count, a
// commented "->" does not, and a relationship with both heads, as in "<-->", prints as pointing
// left.
INSTANTIATE_TEST_SUITE_P(
    Directions, PatternShapes,
    ::testing::Values(
        ShapeCase{"(a)-[:KNOWS]->(b)", "(a)-[:KNOWS]->(b)"},
        ShapeCase{"(a)<-[r]-(b)", "(a)<-[r]-(b)"}, ShapeCase{"(a)-[r]-(b)", "(a)-[r]-(b)"},
        ShapeCase{"(a)--(b)", "(a)-[]-(b)"}, ShapeCase{"(a)-[r]- (b)", "(a)-[r]-(b)"},
        ShapeCase{"(a)-[r]- /* -> */ (b)", "(a)-[r]-(b)"}, ShapeCase{"(a)-->(b)", "(a)-[]->(b)"},
        ShapeCase{"(a)-- >(b)", "(a)-[]->(b)"}, ShapeCase{"(a)<-->(b)", "(a)<-[]-(b)"},
        ShapeCase{"(a)<-[r]->(b)", "(a)<-[r]-(b)"}, ShapeCase{"(a)< -[r]-(b)", "(a)<-[r]-(b)"},
        ShapeCase{"(a)-->(b)<--(c)--(d)", "(a)-[]->(b)<-[]-(c)-[]-(d)"}));

// A bare star leaves both bounds open, and a single number fixes both ("*2" is 2..2). Hex and
// octal bounds are read as numbers. A bound too large for the integer type is dropped rather than
// becoming 0 as an integer literal does ("*1..99999999999999999999" is 1..).
INSTANTIATE_TEST_SUITE_P(
    Ranges, PatternShapes,
    ::testing::Values(ShapeCase{"(a)-[*]->(b)", "(a)-[*..]->(b)"},
                      ShapeCase{"(a)-[*2]->(b)", "(a)-[*2..2]->(b)"},
                      ShapeCase{"(a)-[*1..3]->(b)", "(a)-[*1..3]->(b)"},
                      ShapeCase{"(a)-[*2..]->(b)", "(a)-[*2..]->(b)"},
                      ShapeCase{"(a)-[*..5]->(b)", "(a)-[*..5]->(b)"},
                      ShapeCase{"(a)-[*..]->(b)", "(a)-[*..]->(b)"},
                      ShapeCase{"(a)-[* 1 .. 3]->(b)", "(a)-[*1..3]->(b)"},
                      ShapeCase{"(a)-[*0x2..0o10]->(b)", "(a)-[*2..8]->(b)"},
                      ShapeCase{"(a)-[*0x10]->(b)", "(a)-[*16..16]->(b)"},
                      ShapeCase{"(a)-[*99999999999999999999]->(b)", "(a)-[*..]->(b)"},
                      ShapeCase{"(a)-[*1..99999999999999999999]->(b)", "(a)-[*1..]->(b)"},
                      ShapeCase{"(a)-[*2 /* c */ ]->(b)", "(a)-[*2..2]->(b)"},
                      ShapeCase{"(a)-[* /* 1 */ ..5]->(b)", "(a)-[*..5]->(b)"},
                      ShapeCase{"(a)-[*5 /* .. */]->(b)", "(a)-[*5..5]->(b)"},
                      ShapeCase{"(a)-[*5 /* c */ ..]->(b)", "(a)-[*5..]->(b)"},
                      ShapeCase{"(a)-[r:KNOWS*1..3 {since: 2000}]->(b)",
                                "(a)-[r:KNOWS*1..3 {since: 2000}]->(b)"},
                      ShapeCase{"(a)-[:R]->(b)", "(a)-[:R]->(b)"}));

// Type lists are normalised to ":A|B|C" and duplicate property keys keep the last value. A
// shortestPath or allShortestPaths pattern in MATCH prints as its inner path.
INSTANTIATE_TEST_SUITE_P(
    NamesAndProperties, PatternShapes,
    ::testing::Values(ShapeCase{"(a)-[:A|B]->(b)", "(a)-[:A|B]->(b)"},
                      ShapeCase{"(a)-[:A|:B | C]->(b)", "(a)-[:A|B|C]->(b)"},
                      ShapeCase{"(n:A:B)", "(n:A:B)"}, ShapeCase{"(n: A : B)", "(n:A:B)"},
                      ShapeCase{"(n:`My Label`)", "(n:`My Label`)"},
                      ShapeCase{"(`n 1`:Person)", "(`n 1`:Person)"},
                      ShapeCase{"(n {name: 'x', name: 'y'})", "(n {name: 'y'})"},
                      ShapeCase{"(n $props)", "(n $props)"}, ShapeCase{"()-[$p]-()", "()-[ $p]-()"},
                      ShapeCase{"(:L {a: 1})", "(:L {a: 1})"}, ShapeCase{"()", "()"},
                      ShapeCase{"p = (a)-->(b)", "p = (a)-[]->(b)"}, ShapeCase{"(a)", "(a)"},
                      ShapeCase{"(a), (b)-->(c)", "(a), (b)-[]->(c)"},
                      ShapeCase{"p = shortestPath((a)-[*]-(b))", "p = (a)-[*..]-(b)"},
                      ShapeCase{"allShortestPaths((a)-[:R*]->(b))", "(a)-[:R*..]->(b)"}));

// The empty node "()" must leave every optional field unset and build no chain.
TEST(PatternShapes, BareNodeHasNothingSet) {
  ast::CypherQuery q = parse_ok("MATCH () RETURN 1");
  const auto& match = std::get<ast::ReadingClause::Match>(single_part(q).reading[0].node);
  const ast::PatternPart& part = match.pattern.parts.at(0);
  EXPECT_FALSE(part.variable);
  EXPECT_FALSE(part.element.start.variable);
  EXPECT_TRUE(part.element.start.labels.empty());
  EXPECT_FALSE(part.element.start.properties);
  EXPECT_TRUE(part.element.chain.empty());
}

// Tells "no star" from "a star with no bounds": [:R] has no range at all, while [:S*] has a range
// whose min and max are both absent.
TEST(PatternShapes, RangeAbsentUnlessStarred) {
  ast::CypherQuery q = parse_ok("MATCH (a)-[:R]->(b)-[:S*]->(c) RETURN 1");
  const auto& chain = std::get<ast::ReadingClause::Match>(single_part(q).reading[0].node)
                          .pattern.parts[0]
                          .element.chain;
  ASSERT_EQ(chain.size(), 2u);
  EXPECT_FALSE(chain[0].relationship.range);
  ASSERT_TRUE(chain[1].relationship.range);
  EXPECT_FALSE(chain[1].relationship.range->min);
  EXPECT_FALSE(chain[1].relationship.range->max);
}

// Whole queries, printed by show::regular, compared with an expected text.
class QueryShapes : public ::testing::TestWithParam<ShapeCase> {};

TEST_P(QueryShapes, Build) {
  EXPECT_EQ(query_shape(GetParam().text), GetParam().shape);
}

// DISTINCT is taken even from glued text ("RETURN distinctValue"), but not from a property name, a
// string or a comment. ASC and ASCENDING vanish from the printed form, DESCENDING prints as DESC,
// and "LIMIT -1" builds Neg(1) rather than being refused.
INSTANTIATE_TEST_SUITE_P(
    Projections, QueryShapes,
    ::testing::Values(
        ShapeCase{"RETURN *", "RETURN *"},
        ShapeCase{"MATCH (n) RETURN n AS m", "MATCH (n) RETURN n AS m"},
        ShapeCase{"RETURN DISTINCT n.name", "RETURN DISTINCT Property(n, name)"},
        ShapeCase{"return distinct n", "RETURN DISTINCT n"},
        ShapeCase{"RETURN /* c */ DISTINCT n", "RETURN DISTINCT n"},
        ShapeCase{"RETURN /* distinct */ n", "RETURN n"},
        ShapeCase{"WITH /* DISTINCT */ n RETURN n", "WITH n RETURN n"},
        ShapeCase{"RETURN n.distinctive", "RETURN Property(n, distinctive)"},
        ShapeCase{"RETURN 'distinct'", "RETURN 'distinct'"},
        ShapeCase{"RETURN distinctValue", "RETURN DISTINCT Value"},
        ShapeCase{"WITH n WHERE n.kind = 'distinct' RETURN n",
                  "WITH n WHERE Eq(Property(n, kind), 'distinct') RETURN n"},
        ShapeCase{"WITH DISTINCT n RETURN n", "WITH DISTINCT n RETURN n"},
        ShapeCase{"WITH * RETURN 1", "WITH * RETURN 1"},
        ShapeCase{"WITH 1 AS x SKIP 1 LIMIT 2 WHERE x > 0 RETURN x",
                  "WITH 1 AS x SKIP 1 LIMIT 2 WHERE Gt(x, 0) RETURN x"},
        ShapeCase{"RETURN n ORDER BY n.x DESC", "RETURN n ORDER BY Property(n, x) DESC"},
        ShapeCase{"RETURN n ORDER BY n.x descending", "RETURN n ORDER BY Property(n, x) DESC"},
        ShapeCase{"RETURN n ORDER BY n.x /* c */ desc", "RETURN n ORDER BY Property(n, x) DESC"},
        ShapeCase{"RETURN n ORDER BY n.description", "RETURN n ORDER BY Property(n, description)"},
        ShapeCase{"RETURN n ORDER BY n.x ASC", "RETURN n ORDER BY Property(n, x)"},
        ShapeCase{"RETURN n ORDER BY n.x ASCENDING, n.y DESC, n.z",
                  "RETURN n ORDER BY Property(n, x), Property(n, y) DESC, Property(n, z)"},
        ShapeCase{"RETURN n ORDER BY 'DESC'", "RETURN n ORDER BY 'DESC'"},
        ShapeCase{"RETURN n ORDER BY n.x /* desc */", "RETURN n ORDER BY Property(n, x)"},
        ShapeCase{"RETURN n SKIP $s LIMIT -1", "RETURN n SKIP $s LIMIT Neg(1)"}));

// Glued keywords such as UNIONALL, OPTIONALMATCH, RETURNn and ASx are split as the expected texts
// show. A query may end in WITH, MATCH or UNWIND with no RETURN, and each union keeps its own ALL,
// as in "UNION ALL ... UNION".
INSTANTIATE_TEST_SUITE_P(
    PartsAndUnions, QueryShapes,
    ::testing::Values(
        ShapeCase{"MATCH (n) RETURN n", "MATCH (n) RETURN n"},
        ShapeCase{"MATCH (a) WITH a MATCH (b) RETURN a, b",
                  "MATCH (a) WITH a MATCH (b) RETURN a, b"},
        ShapeCase{"MATCH (n) WITH n", "MATCH (n) WITH n"},
        ShapeCase{"CREATE (n) WITH n MATCH (m) RETURN m", "CREATE (n) WITH n MATCH (m) RETURN m"},
        ShapeCase{"MATCH (a) UNWIND [1] AS x CREATE (b) SET b.x = x WITH b RETURN b",
                  "MATCH (a) UNWIND [1] AS x CREATE (b) SET b.x = x WITH b RETURN b"},
        ShapeCase{"MATCH (a) UNION MATCH (b:Ball) RETURN b",
                  "MATCH (a) UNION MATCH (b:Ball) RETURN b"},
        ShapeCase{"RETURN 1 UNION ALL RETURN 2", "RETURN 1 UNION ALL RETURN 2"},
        ShapeCase{"return 1 union all return 2", "RETURN 1 UNION ALL RETURN 2"},
        ShapeCase{"RETURN 1 UNION /* note */ ALL RETURN 2", "RETURN 1 UNION ALL RETURN 2"},
        ShapeCase{"RETURN 1 UNIONALL RETURN 2", "RETURN 1 UNION ALL RETURN 2"},
        ShapeCase{"RETURN 1 UNION RETURN 'ALL'", "RETURN 1 UNION RETURN 'ALL'"},
        ShapeCase{"RETURN 1 UNION /* all */ RETURN 2", "RETURN 1 UNION RETURN 2"},
        ShapeCase{"RETURN 1 UNION ALL RETURN 2 UNION RETURN 3",
                  "RETURN 1 UNION ALL RETURN 2 UNION RETURN 3"},
        ShapeCase{"OPTIONAL MATCH (n) RETURN n", "OPTIONAL MATCH (n) RETURN n"},
        ShapeCase{"optional match (n)", "OPTIONAL MATCH (n)"},
        ShapeCase{"OPTIONALMATCH (n) RETURNn", "OPTIONAL MATCH (n) RETURN n"},
        ShapeCase{"MATCH (n:OPTIONAL_THING) RETURN n", "MATCH (n:OPTIONAL_THING) RETURN n"},
        ShapeCase{"MATCH (n) WHERE n.age > 30", "MATCH (n) WHERE Gt(Property(n, age), 30)"},
        ShapeCase{"UNWIND [1, 2, 3] AS x", "UNWIND [1, 2, 3] AS x"},
        ShapeCase{"UNWIND xs AS `the x`", "UNWIND xs AS `the x`"},
        ShapeCase{"UNWIND [1] ASx RETURN x", "UNWIND [1] AS x RETURN x"},
        ShapeCase{"CALL util.labels() YIELD label", "CALL util.labels() YIELD label"},
        ShapeCase{"CALL util.search.nodes('idx', 'text') YIELD node AS n, score",
                  "CALL util.search.nodes('idx', 'text') YIELD node AS n, score"},
        ShapeCase{"CALL util.info()", "CALL util.info()"},
        ShapeCase{"CALL `my proc`.x(1) YIELD `a b` AS c", "CALL `my proc`.x(1) YIELD `a b` AS c"},
        ShapeCase{"CALL { MATCH (n) RETURN n } RETURN 1", "CALL {MATCH (n) RETURN n} RETURN 1"},
        ShapeCase{"MATCH (a) CALL { WITH a RETURN a AS b UNION RETURN 1 AS b } RETURN b",
                  "MATCH (a) CALL {WITH a RETURN a AS b UNION RETURN 1 AS b} RETURN b"}));

// MERGE prints its ON MATCH actions before its ON CREATE ones whatever their order in the text,
// while two actions of one kind stay separate. SET items keep =, += and label forms apart even
// when a string or comment holds "+=", and FOREACH bodies nest.
INSTANTIATE_TEST_SUITE_P(
    Updating, QueryShapes,
    ::testing::Values(
        ShapeCase{"CREATE (a:Person {name: 'x'})-[:KNOWS]->(b)",
                  "CREATE (a:Person {name: 'x'})-[:KNOWS]->(b)"},
        ShapeCase{"CREATE (a), (b)", "CREATE (a), (b)"},
        ShapeCase{"MERGE (n:Person {id: 1}) ON CREATE SET n.created = 1 ON MATCH SET n.seen = 2",
                  "MERGE (n:Person {id: 1}) ON MATCH [n.seen = 2] ON CREATE [n.created = 1]"},
        ShapeCase{"MERGE (n) ON CREATE SET n.matched = 1", "MERGE (n) ON CREATE [n.matched = 1]"},
        ShapeCase{"MERGE (n) on match set n.x = 1", "MERGE (n) ON MATCH [n.x = 1]"},
        ShapeCase{"MERGE (n) ON MATCH SET n.a = 1 ON MATCH SET n.b = 2, n.c = 3",
                  "MERGE (n) ON MATCH [n.a = 1] ON MATCH [n.b = 2, n.c = 3]"},
        ShapeCase{"MERGE (n) ON /* match */ CREATE SET n.a = 1", "MERGE (n) ON CREATE [n.a = 1]"},
        ShapeCase{"MERGE (n) ON CREATE SET n.a = 'MATCH'", "MERGE (n) ON CREATE [n.a = 'MATCH']"},
        ShapeCase{"MERGE p = (a)-[:R]->(b)", "MERGE p = (a)-[:R]->(b)"},
        ShapeCase{"MATCH (n), (m) SET n.name = 'x', n += {age: 3}, m = {a: 1}",
                  "MATCH (n), (m) SET n.name = 'x', n += {age: 3}, m = {a: 1}"},
        ShapeCase{"MATCH (n) SET n.p = 'a+=b'", "MATCH (n) SET n.p = 'a+=b'"},
        ShapeCase{"MATCH (n) SET n /* += */ = {a: 1}", "MATCH (n) SET n = {a: 1}"},
        ShapeCase{"MATCH (n) SET n+={a: 1}", "MATCH (n) SET n += {a: 1}"},
        ShapeCase{"MATCH (n) SET n.a.b = 1", "MATCH (n) SET n.a.b = 1"},
        ShapeCase{"MATCH (n) SET n:A:B", "MATCH (n) SET n:A:B"},
        ShapeCase{"MATCH (n) SET `n`:`A`", "MATCH (n) SET `n`:`A`"},
        ShapeCase{"MATCH (n) REMOVE n:A", "MATCH (n) REMOVE n:A"},
        ShapeCase{"MATCH (n) REMOVE n.p, n:A:B, n.a.b", "MATCH (n) REMOVE n.p, n:A:B, n.a.b"},
        ShapeCase{"MATCH (n) DETACH DELETE n, m", "MATCH (n) DETACH DELETE n, m"},
        ShapeCase{"MATCH (n) detach delete n", "MATCH (n) DETACH DELETE n"},
        ShapeCase{"MATCH (n) DETACHDELETE n", "MATCH (n) DETACH DELETE n"},
        ShapeCase{"MATCH (n) DELETE n", "MATCH (n) DELETE n"},
        ShapeCase{"MATCH (n) DELETE n.detached", "MATCH (n) DELETE Property(n, detached)"},
        ShapeCase{"FOREACH (x IN [1, 2] | CREATE (:N {v: x}) MERGE (:M {v: x}))",
                  "FOREACH (x IN [1, 2] | CREATE (:N {v: x}) MERGE (:M {v: x}))"},
        ShapeCase{"FOREACH (x IN xs | FOREACH (y IN x | DELETE y) SET x.a = 1)",
                  "FOREACH (x IN xs | FOREACH (y IN x | DELETE y) SET x.a = 1)"}));

// Checks the built structure directly rather than through its printed form.
TEST(QueryStructure, SinglePartAndMultiPartShapes) {
  {
    ast::CypherQuery q = parse_ok("MATCH (n) RETURN n");
    const auto& r = regular_of(q);
    // With no WITH the first query is single-part and has no unions, and its RETURN has neither
    // ORDER BY nor SKIP set.
    EXPECT_TRUE(std::holds_alternative<ast::SingleQuery::SinglePart>(r.first.node));
    EXPECT_TRUE(r.unions.empty());
    EXPECT_FALSE(single_part(q).ret->order_by);
    EXPECT_FALSE(single_part(q).ret->skip);
  }
  {
    ast::CypherQuery q = parse_ok("MATCH (a) WITH a MATCH (b) WITH a, b RETURN a");
    // Each WITH closes a part: two WITHs give two parts, each with its own MATCH. The trailing
    // RETURN's own reading and updating lists stay empty.
    const auto& m = std::get<ast::SingleQuery::MultiPart>(regular_of(q).first.node).query;
    ASSERT_EQ(m.parts.size(), 2u);
    EXPECT_EQ(m.parts[0].reading.size(), 1u);
    EXPECT_EQ(m.parts[1].reading.size(), 1u);
    EXPECT_EQ(m.parts[1].with.items.size(), 2u);
    EXPECT_TRUE(m.reading.empty());
    EXPECT_TRUE(m.updating.empty());
    EXPECT_TRUE(m.ret);
  }
  {
    // A query ending in WITH is multi-part, with one part and no RETURN.
    ast::CypherQuery q = parse_ok("MATCH (n) WITH n");
    const auto& m = std::get<ast::SingleQuery::MultiPart>(regular_of(q).first.node).query;
    EXPECT_EQ(m.parts.size(), 1u);
    EXPECT_TRUE(m.reading.empty());
    EXPECT_FALSE(m.ret);
  }
  {
    // A lone procedure call is a regular query with one CALL reading clause.
    ast::CypherQuery q = parse_ok("CALL util.labels() YIELD label");
    ASSERT_TRUE(std::holds_alternative<ast::CypherQuery::Regular>(q.node));
    const auto& reading = single_part(q).reading;
    ASSERT_EQ(reading.size(), 1u);
    const auto& call = std::get<ast::ReadingClause::Call>(reading[0].node).call;
    ASSERT_EQ(call.yield_items.size(), 1u);
    // With no AS, the yield item has no field and the yielded name sits in alias.
    EXPECT_FALSE(call.yield_items[0].field);
    EXPECT_EQ(call.yield_items[0].alias, "label");
  }
}

// ---- Entry points ----

TEST(EntryPoints, SyntaxFailureKeepsRenderingAndPosition) {
  // Each text must fail to parse: empty or blank input, a lone comment or semicolon, two
  // statements, a dangling operator, an unclosed comment, and a keyword used as a variable.
  const char* texts[] = {"",
                         "   ",
                         "// only a comment",
                         ";",
                         "MATCH (n) RETURN n; MATCH (m) RETURN m",
                         "MATCH (n)\nRETURN n +",
                         "MATCH (n) RETURN n /* open",
                         "MATCH (return) RETURN 1"};
  for (const char* text : texts) {
    // The recognizer alone gives the raw failure that the other two entry points are checked
    // against.
    auto direct = CypherParser::parse(Rule::cypher, text);
    ASSERT_TRUE(std::holds_alternative<SyntaxFailure>(direct)) << text;
    const SyntaxFailure& failure = std::get<SyntaxFailure>(direct);

    // parse wraps the same failure in a Parse-kind CypherError. Its message is the rendered
    // failure, and its text adds the "Parse error: " prefix.
    auto plain = parse(text);
    ASSERT_TRUE(std::holds_alternative<CypherError>(plain)) << text;
    const CypherError& error = std::get<CypherError>(plain);
    EXPECT_EQ(error.kind(), CypherError::Kind::Parse);
    EXPECT_EQ(error.message(), failure.render());
    EXPECT_EQ(error.text(), "Parse error: " + failure.render());

    // parse_with_detail keeps the rendering without a prefix and carries the failure's line and
    // column as its position.
    auto detailed = parse_with_detail(text);
    ASSERT_TRUE(std::holds_alternative<ParseFailure>(detailed)) << text;
    const ParseFailure& f = std::get<ParseFailure>(detailed);
    EXPECT_EQ(f.message, failure.render()) << "no prefix for a syntax failure";
    ASSERT_TRUE(f.position);
    EXPECT_EQ(f.position->line, failure.line);
    EXPECT_EQ(f.position->column, failure.column);
  }
}

// Lines and columns count from 1: RETRN starts the second line at its first column.
TEST(EntryPoints, SecondLineFailureReportsLineTwo) {
  auto detailed = parse_with_detail("MATCH (n)\nRETRN n");
  ASSERT_TRUE(std::holds_alternative<ParseFailure>(detailed));
  const ParseFailure& f = std::get<ParseFailure>(detailed);
  ASSERT_TRUE(f.position);
  EXPECT_EQ(f.position->line, 2u);
  EXPECT_EQ(f.position->column, 1u);
}

// parse_with_detail must build the very tree parse builds, compared through their printed forms.
TEST(EntryPoints, BothEntryPointsBuildTheSameTree) {
  const char* text =
      "MATCH (a:A)-[r:R*1..2]->(b) WHERE a.x = 1 RETURN a, count(b) AS c ORDER BY c DESC";
  auto detailed = parse_with_detail(text);
  ASSERT_TRUE(std::holds_alternative<ast::CypherQuery>(detailed));
  EXPECT_EQ(show::regular(regular_of(std::get<ast::CypherQuery>(detailed))), query_shape(text));
}

// ---- Copy ----

TEST(DeepCopy, PatternPartKeepsMapOrderAndOwnsItsTexts) {
  // Forty keys, k0 to k39 in text order, let the key order of source and copy be compared over
  // many entries.
  std::string text = "MATCH p = (n:L {";
  for (int i = 0; i < 40; ++i)
    text += (i ? ", k" : "k") + std::to_string(i) + ": " + std::to_string(i);
  text += "})-[r:R {a: [1, 2], b: {c: 'd'}}]->(m) RETURN 1";
  // The query lives on the heap so it can be destroyed while the copy is still in use.
  auto q = std::make_unique<ast::CypherQuery>(parse_ok(text));
  const auto& part =
      std::get<ast::ReadingClause::Match>(single_part(*q).reading[0].node).pattern.parts[0];
  ast::PatternPart copy = part;
  // The printed form is taken while the source is alive, as the reference for the copy once the
  // source is gone.
  std::string before = show::part(part);

  const auto& source_map =
      std::get<ast::MapOrParam::Map>(part.element.start.properties->node).entries;
  const auto& copy_map =
      std::get<ast::MapOrParam::Map>(copy.element.start.properties->node).entries;
  std::vector<std::string> source_keys, copy_keys;
  for (const auto& [k, v] : source_map) source_keys.push_back(k);
  for (const auto& [k, v] : copy_map) copy_keys.push_back(k);
  // The copy must list its keys in the source's order, and all forty must be present.
  EXPECT_EQ(source_keys, copy_keys);
  EXPECT_EQ(copy_keys.size(), 40u);

  q.reset();  // the copy must not depend on its source
  EXPECT_EQ(show::part(copy), before);
}

// The text mixes many clause and expression forms, including subqueries, comprehensions, CASE,
// MERGE actions, FOREACH, a procedure call and a union, so one copy reaches many node types.
TEST(DeepCopy, WholeQueryCopiesEveryKindOfNode) {
  const char* text =
      "MATCH (a)-[r*2..]->(b) WHERE EXISTS { (a)-->(:X) } AND a.x IN [1, 2.5, 'x', null, true] "
      "WITH a, CASE a.v WHEN 1 THEN -a.w ELSE a[..2] END AS c "
      "UNWIND reduce(s = 0, x IN [1] | s + x) AS y "
      "CALL util.p($q, {k: [z IN [1] WHERE z > 0 | z], l: all(u IN [1] WHERE u IS NULL)}) YIELD f "
      "AS g "
      "MERGE (m {k: COUNT { MATCH (q) RETURN q }}) ON MATCH SET m += {a: 1} "
      "FOREACH (i IN [1] | REMOVE m:L SET m:K) "
      "RETURN DISTINCT [(a)-->(b) | b.name], shortestPath((a)-[*]-(b)), COLLECT { RETURN 1 }, "
      "count(*) ORDER BY g SKIP 1 LIMIT 2 UNION ALL CALL { RETURN 1 AS x } RETURN x";
  auto q = std::make_unique<ast::CypherQuery>(parse_ok(text));
  std::string before = show::regular(regular_of(*q));
  // Copy, destroy the source, then print the copy; the result must match the form taken from the
  // live source.
  ast::CypherQuery copy = *q;
  q.reset();
  EXPECT_EQ(show::regular(regular_of(copy)), before);
}

// ---- Threads ----

TEST(Concurrency, ParsesOnTwoThreadsMatchSequentialResults) {
  // Four texts of different shapes, parsed from two threads at once.
  const std::vector<std::string> texts = {
      "MATCH (a)-[:R*1..3]->(b) WHERE a.x > 1 AND NOT b.y RETURN a.x + b.y * 2 AS s",
      "UNWIND [1, 2, 3] AS x WITH x WHERE x % 2 = 1 RETURN collect(x)",
      "MERGE (n:P {id: $id}) ON CREATE SET n.c = 1 ON MATCH SET n.m = 2 RETURN n",
      "RETURN 1 UNION ALL RETURN 2"};
  // Expected shapes come from sequential parses on this thread before any worker starts.
  std::vector<std::string> expected;
  for (const auto& t : texts) expected.push_back(query_shape(t));
  std::vector<std::string> got[2];
  auto work = [&](int id) {
    for (int round = 0; round < 50; ++round) {
      for (std::size_t i = 0; i < texts.size(); ++i) {
        // Each thread walks the texts from its own offset, k = (i + id) % 4. Thread 0 goes 0,1,2,3
        // and thread 1 goes 1,2,3,0, so the two threads work on different texts side by side.
        std::size_t k = (i + static_cast<std::size_t>(id)) % texts.size();
        auto result = parse(texts[k]);
        // Only the first round is recorded; the other 49 rounds keep both threads parsing
        // concurrently.
        if (round == 0) {
          // Each entry is prefixed with its text's index, so a mismatch shows which text went
          // wrong; a failed parse records "error".
          got[id].push_back(std::holds_alternative<ast::CypherQuery>(result)
                                ? std::to_string(k) + ":" +
                                      show::regular(regular_of(std::get<ast::CypherQuery>(result)))
                                : "error");
        }
      }
    }
  };
  // got[id] is written only by thread id, so the two threads write to no shared container.
  std::thread t0(work, 0), t1(work, 1);
  t0.join();
  t1.join();
  for (int id = 0; id < 2; ++id) {
    ASSERT_EQ(got[id].size(), texts.size());
    for (std::size_t i = 0; i < texts.size(); ++i) {
      // Recomputes the same rotation to pair each recorded entry with its expected shape.
      std::size_t k = (i + static_cast<std::size_t>(id)) % texts.size();
      EXPECT_EQ(got[id][i], std::to_string(k) + ":" + expected[k]);
    }
  }
}

}  // namespace

// An operand's levels held as joined records, as in long texts, build the very trees that levels
// held one record each build.
TEST(Builder, JoinedLevelsBuildTheSameTrees) {
  // Between them the queries reach literals, maps, lists, property chains, boolean operators,
  // function calls, comprehensions, CASE, slices, arithmetic, an EXISTS subquery and update
  // clauses.
  const char* const queries[] = {
      "UNWIND [0, 1, -2, 3.5, 'x', null, true, $p, n, n.k, [1], {a: 1}, (2)] AS x RETURN x",
      "MATCH (a {k: 1})-[r]->(b) WHERE a.x = 1 AND b.y IN [1, 2] OR NOT a.z RETURN a , b.y  AS y",
      "RETURN f(1, g(x) , [y IN z WHERE y > 1 | y * 2]), CASE x WHEN 1 THEN 2 ELSE 3 END, "
      "count(*), xs[1..2], xs[0] /* c */ , 1 + 2 * 3 ^ 4 % 5, a.b.c IS NULL, -(1), exists { (a) }",
      "WITH 1 AS a ORDER BY a DESC SKIP 1 LIMIT 2 UNWIND [[1, [2]], {k: [3]}] AS b "
      "CREATE (n {v: b}) SET n.w = 1 RETURN n, reduce(s = 0, v IN [1] | s + v)",
  };
  // Runs only the recognizer with the given options, then the builder on its top pair. "refused"
  // marks a recognizer failure and "not built" a builder failure, so either one shows in the
  // compared strings.
  auto tree = [](const std::string& text, detail::RunOptions options) {
    auto run = detail::parse_with_options(Rule::cypher, text, options);
    const auto* pairs = std::get_if<PairList>(&run);
    if (!pairs) return std::string("refused");
    // builder::run takes a callable and returns a variant that may hold the query, so a builder
    // failure becomes a value here instead of leaving the lambda.
    auto built = builder::run([&] { return builder::build_query(*pairs->top().peek()); });
    const auto* query = std::get_if<ast::CypherQuery>(&built);
    return query ? show::regular(regular_of(*query)) : std::string("not built");
  };
  for (const char* q : queries) {
    // The run with join_from set to 0 is the one this test calls joined, and it must be accepted
    // at all.
    std::string joined = tree(q, {.join_from = 0});
    // Guards against both runs being refused, which would let the equality below pass without any
    // tree being built.
    EXPECT_NE(joined, "refused") << q;
    // The second run turns fold_levels off; both runs must print the same tree.
    EXPECT_EQ(joined, tree(q, {.fold_levels = false})) << q;
  }
}
