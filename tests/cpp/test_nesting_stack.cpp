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
#include <string_view>
#include <variant>
#include <vector>

#include "nesting_forms.h"
#include "parser/builder.h"
#include "parser/names.h"
#include "parser/parse.h"
#include "parser/recognizer.h"
#include "parser/stack_room.h"
#include "schema.h"
#include "support.h"
#include "validator/semantic.h"
#include "validator/suggest.h"

namespace {

using namespace quarlen::parser;
using quarlen::Schema;
using support::kPoolStack;
using support::stack_used;

bool accepted(const std::string& text) {
  return std::holds_alternative<PairList>(CypherParser::parse(Rule::cypher, text));
}

struct Form {
  const char* name;
  std::function<std::string(int)> make;
  int required;  // levels that must be accepted
};

// The form named `form_name` of nesting_forms.txt around `inner`.
Form nested(const char* name, std::string_view form_name, std::string inner, int required) {
  const nesting::Form& form = nesting::form(form_name);
  return Form{name, [&form, inner](int n) { return form(n, inner); }, required};
}

// The stack every stage may take on the deepest text, which a caller's stack is checked for
// before it parses (half of a pool thread's). The builds with sanitizers stop at a lower depth and
// take several times the stack per level; there the promised depths shrink in proportion, and
// each stage has to stay clear of the end of the stack (three quarters).
constexpr std::size_t kBudget = kDeepestTextStack;
static_assert(kPoolStack == kPoolThreadStack);
int promised(int levels) {
  return static_cast<int>(static_cast<std::uint64_t>(levels) * kMaxNestingDepth /
                          kOptimizedNestingDepth);
}

// An aggregating projection whose item, nested n levels, is written again in ORDER BY: the
// semantic pass then hashes the ORDER BY expression and compares it with the item level by level.
Form repeated_in_order_by(const char* name, std::string_view form_name, std::string inner,
                          int required) {
  const nesting::Form& form = nesting::form(form_name);
  return Form{name,
              [&form, inner](int n) {
                std::string item = form(n, inner);
                return "MATCH (a) RETURN count(*) AS c, " + item + " AS x ORDER BY " + item;
              },
              required};
}

const std::vector<Form>& forms() {
  static const std::vector<Form> all = {
      nested("parentheses", "parentheses", "a.p", 100),
      nested("lists", "lists", "a.p", 100),
      nested("maps", "maps keyed a", "a.p", 100),
      nested("maps in a node pattern", "maps keyed a in a node pattern", "1", 100),
      nested("COUNT subqueries", "count", "a.p", 40),
      nested("COUNT subqueries with RETURN", "COUNT subqueries with RETURN", "a.p", 40),
      nested("CALL subqueries", "CALL subqueries without RETURN after", "MATCH (a) RETURN a.p", 40),
      nested("CALL subqueries with WITH", "CALL subqueries with WITH", "RETURN 1 AS y", 40),
      nested("list, map and call in turn", "mixed", "a.p", 25),
      nested("function calls", "function calls", "a.p", 100),
      nested("negated parentheses", "negated parentheses", "a.p", 100),
      nested("list comprehensions", "comprehensions", "[a.p]", 40),
      nested("pattern comprehensions", "pattern comprehensions in RETURN", "a.p", 40),
      nested("pattern comprehensions in node maps", "pattern comprehensions in node maps", "a.p",
             40),
      nested("reduce", "reduce", "[a.p]", 40),
      nested("CASE", "CASE on a variable", "a.p", 40),
      nested("EXISTS subqueries", "EXISTS subqueries in a closing WHERE", "a.p", 40),
      nested("FOREACH", "FOREACH", "CREATE (n {p: a.p})", 40),
      nested("additions", "additions of a property", "", 470),
      nested("mixed operators", "mixed operators", "", 70),
      nested("NOTs", "NOTs in a closing WHERE", "a.p", 470),
      nested("property lookups", "property lookups in RETURN", "", 470),
      nested("subscripts", "subscripts of a property", "", 470),
      nested("null checks", "null checks of a property", "", 470),
      nested("chains inside parentheses", "chains of a property in parentheses", "a.p", 100),
      repeated_in_order_by("lists repeated in ORDER BY", "list items", "a.p", 100),
      repeated_in_order_by("additions repeated in ORDER BY", "addition items", "a.p", 470),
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
