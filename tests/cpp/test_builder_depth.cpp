// The deepest trees the grammar accepts are built, copied, name-walked and released on a thread
// with the 2 MiB stack of a pool thread; one level deeper is an ordinary syntax failure.

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>

#include "parser/names.h"
#include "parser/parse.h"
#include "support.h"

namespace {

using namespace quarlen::parser;

using support::repeat;
using support::run_on_small_stack;

// Returns true only when parse_with_detail yields a CypherQuery, so any failure alternative counts
// as rejected; it is the predicate support::deepest uses to find n.
bool accepted(const std::string& text) {
  return std::holds_alternative<ast::CypherQuery>(parse_with_detail(text));
}

// One nesting construct: make turns a level count into query text, and name labels the
// instantiation.
struct Shape {
  const char* name;
  std::function<std::string(int)> make;
};

class DeepestTrees : public ::testing::TestWithParam<Shape> {};

// Makes gtest print the shape's name in test names and failure output rather than the struct's raw
// bytes.
void PrintTo(const Shape& s, std::ostream* os) {
  *os << s.name;
}

TEST_P(DeepestTrees, BuildCopyWalkAndReleaseOnPoolStack) {
  const Shape& shape = GetParam();
  // A shape whose single level is already rejected is a broken generator, so the test stops before
  // searching for n.
  ASSERT_TRUE(accepted(shape.make(1))) << shape.make(1);
  int n = support::deepest(accepted, shape.make);
  // Each shape nests far enough that the grammar's limit, not the shape, stops it.
  EXPECT_GT(n, 20) << shape.name;
  // n must be a real limit, not the search running off: the lower bound rules out an early cutoff
  // and 1 << 20 (1048576 levels) rules out no limit at all.
  EXPECT_LT(n, (1 << 20)) << shape.name;
  // Both texts are built before run_on_small_stack, so the small stack only has to hold parsing,
  // copying, walking and release.
  const std::string deepest_text = shape.make(n);
  const std::string too_deep = shape.make(n + 1);

  // The lambda only sets these flags; they are checked after run_on_small_stack returns.
  bool built = false, copied = false, refused = false;
  run_on_small_stack([&] {
    auto result = parse(deepest_text);
    if (auto* tree = std::get_if<ast::CypherQuery>(&result)) {
      built = true;
      // Copying the whole tree recurses to its full depth, as does collect_names on the copy just
      // after.
      auto copy = std::make_unique<ast::CypherQuery>(*tree);
      collect_names(*copy);
      copied = true;
      // Releasing the copy here, and the original when result leaves scope, keeps deep destruction
      // on the small stack too.
      copy.reset();
    }
    auto beyond = parse_with_detail(too_deep);
    // refused stays false if n + 1 still parses, or if the failure carries no position.
    if (auto* failure = std::get_if<ParseFailure>(&beyond)) refused = failure->position.has_value();
  });
  EXPECT_TRUE(built) << shape.name << " at depth " << n;
  EXPECT_TRUE(copied) << shape.name;
  EXPECT_TRUE(refused) << shape.name << ": one level deeper must be a syntax failure";
}

// make(3) for addition_chain gives "RETURN 1 + 1 + 1 + 1"; for parentheses, make(2) gives "RETURN
// ((x))".
INSTANTIATE_TEST_SUITE_P(
    Shapes, DeepestTrees,
    ::testing::Values(
        Shape{"parentheses",
              [](int n) { return "RETURN " + repeat("(", n) + "x" + repeat(")", n); }},
        Shape{"addition_chain", [](int n) { return "RETURN 1" + repeat(" + 1", n); }},
        Shape{"mixed_operator_chain", [](int n) { return "RETURN 1" + repeat(" - 2 * 3 ^ 4", n); }},
        Shape{"right_nested_sums",
              [](int n) { return "RETURN " + repeat("1 + (", n) + "1" + repeat(")", n); }},
        Shape{"or_chain", [](int n) { return "MATCH (n) WHERE n.a" + repeat(" OR n.a", n); }},
        Shape{"comparison_chain", [](int n) { return "RETURN 1" + repeat(" < 1", n); }},
        Shape{"not_run", [](int n) { return "RETURN " + repeat("NOT ", n) + "x"; }},
        Shape{"negations",
              [](int n) { return "RETURN " + repeat("-(", n) + "1" + repeat(")", n); }},
        Shape{"property_chain", [](int n) { return "RETURN x" + repeat(".a", n); }},
        Shape{"subscript_chain", [](int n) { return "RETURN x" + repeat("[0]", n); }},
        Shape{"null_checks", [](int n) { return "RETURN x" + repeat(" IS NULL", n); }},
        Shape{"nested_lists", [](int n) { return "RETURN " + repeat("[", n) + repeat("]", n); }},
        Shape{"nested_maps",
              [](int n) {
                // make(2) gives "MATCH (n {p: {a: {a: 1}}}) RETURN n", nesting maps inside a
                // node's property map.
                return "MATCH (n {p: " + repeat("{a: ", n) + "1" + repeat("}", n) + "}) RETURN n";
              }},
        Shape{"nested_case",
              [](int n) {
                // make(2) gives "RETURN CASE WHEN x THEN CASE WHEN x THEN 1 END END".
                return "RETURN " + repeat("CASE WHEN x THEN ", n) + "1" + repeat(" END", n);
              }},
        Shape{"nested_comprehensions",
              [](int n) { return "RETURN " + repeat("[x IN ", n) + "[1]" + repeat(" | x]", n); }},
        Shape{"nested_call_subqueries",
              [](int n) { return repeat("CALL { ", n) + "RETURN 1" + repeat(" }", n); }},
        Shape{"nested_count_subqueries",
              [](int n) {
                // Each COUNT subquery sits in the WHERE of the one around it; make(1) gives
                // "RETURN COUNT { MATCH (n) WHERE true }".
                return "RETURN " + repeat("COUNT { MATCH (n) WHERE ", n) + "true" + repeat(" }", n);
              }},
        Shape{"nested_foreach",
              [](int n) {
                // make(1) gives "FOREACH (x IN [1] | CREATE (n))"; each further level becomes the
                // body of the one outside it.
                return repeat("FOREACH (x IN [1] | ", n) + "CREATE (n)" + repeat(")", n);
              }},
        Shape{"nested_pattern_comprehensions", [](int n) {
                // make(2) gives "RETURN [(a)-->(b) | [(a)-->(b) | b]]", nesting each comprehension
                // in the previous one's projection.
                return "RETURN " + repeat("[(a)-->(b) | ", n) + "b" + repeat("]", n);
              }}));

}  // namespace
