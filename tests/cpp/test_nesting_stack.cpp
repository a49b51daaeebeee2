// How deep each form of nesting may go, and how much of a pool thread's 2 MiB stack every stage
// takes on the deepest text of each form: the recognizer, the tree builder, copying and
// releasing the tree, the name walk and the semantic pass, each measured on a painted stack.

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "parser/builder.h"
#include "parser/names.h"
#include "parser/parse.h"
#include "parser/recognizer.h"
#include "schema.h"
#include "support.h"
#include "validator/semantic.h"
#include "validator/suggest.h"

namespace {

using namespace quarlen::parser;
using quarlen::Schema;
using support::kPoolStack;
using support::repeat;
using support::stack_used;

bool accepted(const std::string& text) {
  return std::holds_alternative<PairList>(CypherParser::parse(Rule::cypher, text));
}

struct Form {
  const char* name;
  std::function<std::string(int)> make;
  int required;  // levels that must be accepted
};

// head + n * open + core + n * close + tail
Form form(const char* name, std::string head, std::string open, std::string core, std::string close,
          int required, std::string tail = "") {
  return Form{name, [=](int n) { return head + repeat(open, n) + core + repeat(close, n) + tail; },
              required};
}

// The builds with sanitizers stop at a lower depth and take several times the stack per level;
// there the promised depths shrink in proportion, and each stage has to stay clear of the end of
// the stack rather than within half of it.
#ifdef QUARLEN_INSTRUMENTED_STACK
constexpr std::size_t kBudget = kPoolStack * 3 / 4;
#else
constexpr std::size_t kBudget = kPoolStack / 2;
#endif
int promised(int levels) {
  return static_cast<int>(static_cast<std::uint64_t>(levels) * kMaxNestingDepth /
                          kOptimizedNestingDepth);
}

// An aggregating projection whose item, nested n levels, is written again in ORDER BY: the
// semantic pass then hashes the ORDER BY expression and compares it with the item level by level.
Form repeated_in_order_by(const char* name, std::string open, std::string core, std::string close,
                          int required) {
  return Form{name,
              [=](int n) {
                std::string item = repeat(open, n) + core + repeat(close, n);
                return "MATCH (a) RETURN count(*) AS c, " + item + " AS x ORDER BY " + item;
              },
              required};
}

const std::vector<Form>& forms() {
  static const std::vector<Form> all = {
      form("parentheses", "RETURN ", "(", "a.p", ")", 100),
      form("lists", "RETURN ", "[", "a.p", "]", 100),
      form("maps", "RETURN ", "{a: ", "a.p", "}", 100),
      form("maps in a node pattern", "MATCH (n {k: ", "{a: ", "1", "}", 100, "}) RETURN n"),
      form("COUNT subqueries", "RETURN ", "COUNT { MATCH (a) WHERE ", "a.p", " }", 40),
      form("COUNT subqueries with RETURN", "RETURN ", "COUNT { RETURN ", "a.p", " }", 40),
      form("CALL subqueries", "", "CALL { ", "MATCH (a) RETURN a.p", " }", 40),
      form("CALL subqueries with WITH", "", "CALL { WITH 1 AS x ", "RETURN 1 AS y",
           " } RETURN 1 AS y", 40),
      form("list, map and call in turn", "RETURN ", "[({a: f(", "a.p", ")})]", 25),
      form("function calls", "RETURN ", "abs(", "a.p", ")", 100),
      form("negated parentheses", "RETURN ", "-(", "a.p", ")", 100),
      form("list comprehensions", "RETURN ", "[x IN ", "[a.p]", " | x]", 40),
      form("pattern comprehensions", "RETURN ", "[(a)-->(b) | ", "a.p", "]", 40),
      form("pattern comprehensions in node maps", "RETURN ", "[(a {p: ", "a.p", "}) | 1]", 40),
      form("reduce", "RETURN ", "reduce(s = 0, x IN ", "[a.p]", " | s + x)", 40),
      form("CASE", "RETURN ", "CASE WHEN x THEN ", "a.p", " END", 40),
      form("EXISTS subqueries", "MATCH (a) WHERE ", "EXISTS { (a {p: ", "a.p", "}) }", 40),
      form("FOREACH", "", "FOREACH (x IN [1] | ", "CREATE (n {p: a.p})", ")", 40),
      form("additions", "RETURN a.p", " + a.p", "", "", 470),
      form("mixed operators", "RETURN a.p", " - 2 * 3 ^ 4 OR x AND y < 1", "", "", 70),
      form("NOTs", "MATCH (a) WHERE ", "NOT ", "a.p", "", 470),
      form("property lookups", "RETURN a", ".p", "", "", 470),
      form("subscripts", "RETURN a.p", "[0]", "", "", 470),
      form("null checks", "RETURN a.p", " IS NULL", "", "", 470),
      form("chains inside parentheses", "RETURN ", "(a.p + ", "a.p", ")", 100),
      repeated_in_order_by("lists repeated in ORDER BY", "[", "a.p", "]", 100),
      repeated_in_order_by("additions repeated in ORDER BY", "", "a.p", " + a.p", 470),
  };
  return all;
}

class NestingStack : public ::testing::TestWithParam<Form> {};

void PrintTo(const Form& f, std::ostream* os) {
  *os << f.name;
}

TEST_P(NestingStack, DeepestTextRunsEveryStageWellWithinAPoolStack) {
  const Form& f = GetParam();
  int n = support::deepest(accepted, f.make, 1 << 16);
  EXPECT_GE(n, promised(f.required)) << f.name;
  EXPECT_EQ(support::outcome(f.make(n + 1)), "query is nested too deeply") << f.name;
  const std::string text = f.make(n);

  auto run = CypherParser::parse(Rule::cypher, text);
  ASSERT_TRUE(std::holds_alternative<PairList>(run)) << f.name;
  const PairList& pairs = std::get<PairList>(run);
  const Pair top = *pairs.top().peek();

  std::size_t recognizer = stack_used([&] { CypherParser::parse(Rule::cypher, text); });
  std::optional<ast::CypherQuery> tree;
  std::size_t builder = stack_used([&] {
    auto built = builder::run([&] { return builder::build_query(top); });
    if (auto* query = std::get_if<ast::CypherQuery>(&built)) tree = std::move(*query);
  });
  ASSERT_TRUE(tree.has_value()) << f.name;
  std::unique_ptr<ast::CypherQuery> copy;
  std::size_t copying = stack_used([&] { copy = std::make_unique<ast::CypherQuery>(*tree); });
  std::size_t release = stack_used([&] { copy.reset(); });
  std::size_t names = stack_used([&] { collect_names(*tree); });
  Schema schema;
  schema.add_node("A", {"p"});
  quarlen::validator::SchemaIndex index(schema);
  std::size_t semantic = stack_used([&] {
    quarlen::validator::SemanticValidator validator(index);
    if (const auto* regular = std::get_if<ast::CypherQuery::Regular>(&tree->node)) {
      validator.validate_regular_query(regular->query);
    }
  });

  std::printf(
      "%-30s depth %5d  stack KiB: recognizer %4zu builder %4zu copy %4zu release %4zu "
      "names %4zu semantic %4zu\n",
      f.name, n, recognizer / 1024, builder / 1024, copying / 1024, release / 1024, names / 1024,
      semantic / 1024);
  EXPECT_LT(recognizer, kBudget) << f.name;
  EXPECT_LT(builder, kBudget) << f.name;
  EXPECT_LT(copying, kBudget) << f.name;
  EXPECT_LT(release, kBudget) << f.name;
  EXPECT_LT(names, kBudget) << f.name;
  EXPECT_LT(semantic, kBudget) << f.name;
}

INSTANTIATE_TEST_SUITE_P(Forms, NestingStack, ::testing::ValuesIn(forms()));

}  // namespace
