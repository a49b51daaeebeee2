// Nesting: the depth limit on a 2 MiB thread, lists that add no depth, and nested texts that
// ordered choice re-reads, which must stay fast and give exactly the plain recognizer's results.

#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <iterator>
#include <string>
#include <variant>
#include <vector>

#include "parser/grammar.h"
#include "parser/recognizer.h"
#include "support.h"

using quarlen::parser::CypherParser;
using quarlen::parser::kExpressionLevelRules;
using quarlen::parser::kMaxNestingDepth;
using quarlen::parser::PairList;
using quarlen::parser::Rule;
using quarlen::parser::SyntaxFailure;
using quarlen::parser::detail::parse_with_options;
using quarlen::parser::detail::Recognizer;
using quarlen::parser::detail::RunOptions;

namespace {

using support::fingerprint;
using support::outcome;
using support::repeat;
using support::run_on_small_stack;

struct Shape {
  const char* name;
  std::function<std::string(int)> make;
};

// Texts whose depth grows by a fixed amount per step.
const std::vector<Shape>& deep_shapes() {
  static const std::vector<Shape> shapes = {
      {"parentheses", [](int n) { return "RETURN " + repeat("(", n) + "1" + repeat(")", n); }},
      {"lists", [](int n) { return "RETURN " + repeat("[", n) + repeat("]", n); }},
      {"maps", [](int n) { return "RETURN " + repeat("{a: ", n) + "1" + repeat("}", n); }},
      {"negations", [](int n) { return "RETURN " + repeat("NOT ", n) + "x"; }},
      {"additions", [](int n) { return "RETURN 1" + repeat(" + 1", n); }},
      {"conjunctions", [](int n) { return "MATCH (n) WHERE a" + repeat(" AND a", n); }},
      {"comparisons", [](int n) { return "RETURN 1" + repeat(" < 1", n); }},
      {"powers", [](int n) { return "RETURN 2" + repeat(" ^ 2", n); }},
      {"lookups", [](int n) { return "RETURN x" + repeat(".a", n); }},
      {"subscripts", [](int n) { return "RETURN x" + repeat("[0]", n); }},
      {"deep operand before a long chain",
       [](int n) {
         return "RETURN " + repeat("(", 20) + "1" + repeat(")", 20) + repeat(" + 1", n);
       }},
      {"long chain before a deep operand",
       [](int n) {
         return "RETURN 1" + repeat(" + 1", n) + " + " + repeat("(", 20) + "1" + repeat(")", 20);
       }},
      {"call subqueries",
       [](int n) { return repeat("CALL { ", n) + "RETURN 1" + repeat(" }", n); }},
      {"count subqueries",
       [](int n) {
         return "RETURN " + repeat("COUNT { MATCH (a) WHERE ", n) + "1" + repeat(" }", n);
       }},
      {"foreach",
       [](int n) { return repeat("FOREACH (x IN [1] | ", n) + "CREATE (n)" + repeat(")", n); }},
      {"case",
       [](int n) { return "RETURN " + repeat("CASE WHEN ", n) + "1" + repeat(" THEN 1 END", n); }},
  };
  return shapes;
}

}  // namespace

// For every shape: a deepest accepted text exists, one step more is refused with the depth
// message, and both run on a pool thread's stack; so do texts far beyond the limit.
TEST(GrammarNesting, DeepestAcceptedAndTooDeepOnPoolThreadStack) {
  for (const Shape& shape : deep_shapes()) {
    int deepest = -1;
    std::string at_deepest, one_more, far_beyond;
    run_on_small_stack([&] {
      int lo = 1, hi = static_cast<int>(kMaxNestingDepth) + 2;  // accepted at lo, refused at hi
      if (outcome(shape.make(lo)) != "accepted") return;
      while (hi - lo > 1) {
        int mid = (lo + hi) / 2;
        (outcome(shape.make(mid)) == "accepted" ? lo : hi) = mid;
      }
      deepest = lo;
      at_deepest = outcome(shape.make(lo));
      one_more = outcome(shape.make(lo + 1));
      far_beyond = outcome(shape.make(100000));
    });
    EXPECT_GT(deepest, 10) << shape.name;
    EXPECT_EQ(at_deepest, "accepted") << shape.name;
    EXPECT_EQ(one_more, "query is nested too deeply") << shape.name;
    EXPECT_EQ(far_beyond, "query is nested too deeply") << shape.name;
  }
}

TEST(GrammarNesting, TooDeepIsAnOrdinarySyntaxFailure) {
  std::string text = "RETURN\n  " + repeat("(", 100000);
  auto result = CypherParser::parse(Rule::cypher, text);
  ASSERT_TRUE(std::holds_alternative<SyntaxFailure>(result));
  const auto& f = std::get<SyntaxFailure>(result);
  EXPECT_TRUE(f.expected.empty());
  EXPECT_EQ(f.line, 2u);
  EXPECT_GT(f.column, 3u);
  EXPECT_LT(f.column, 3u + kMaxNestingDepth);
  std::string rendered = f.render();
  EXPECT_EQ(rendered.substr(0, 7), " --> 2:");
  EXPECT_EQ(rendered.substr(rendered.rfind('\n') + 1), "  = query is nested too deeply");
}

// The recognizer's depth constants against the plain run, which enters every rule call: the
// levels a function call attempt reaches where no "(" follows, the further levels counted for a
// CALL subquery's and a FOREACH's body, and the expression levels an operand passes through.
struct PlainRun {
  bool ok;
  std::uint32_t deepest;
  std::vector<Rule> rules;  // of the pairs, in order, when it matched
};
PlainRun plain_run(Rule start, const std::string& text) {
  constexpr RunOptions kPlain{.memoise = false,
                              .pass_over = false,
                              .untracked_first = false,
                              .fold_levels = false,
                              .call_lookahead = false};
  Recognizer recognizer(text, kPlain);
  PlainRun out{recognizer.run(start), 0, {}};
  out.deepest = recognizer.deepest_level();
  if (out.ok) {
    for (const auto& pair : recognizer.pairs()) out.rules.push_back(pair.rule);
  }
  return out;
}

TEST(GrammarDepthConstants, CallAttemptLevels) {
  for (const char* name : {"f", "count", "a.b.c", "ns.`odd name`.f", "a.b IS NULL"}) {
    PlainRun attempt = plain_run(Rule::function_invocation, name);
    EXPECT_FALSE(attempt.ok) << name;
    EXPECT_EQ(attempt.deepest, Recognizer::kCallAttemptLevels) << name;
  }
}

TEST(GrammarDepthConstants, BodyWeights) {
  // Bodies whose own nesting is deeper than anything else in their clause.
  const std::string deep = repeat("(", 5) + "1" + repeat(")", 5);
  PlainRun query = plain_run(Rule::regular_query, "RETURN " + deep);
  PlainRun call = plain_run(Rule::call_subquery, "CALL { RETURN " + deep + " }");
  ASSERT_TRUE(query.ok && call.ok);
  EXPECT_EQ(call.deepest, 1 + quarlen::parser::kCallSubqueryWeight + query.deepest);

  PlainRun clause = plain_run(Rule::updating_clause, "SET x.k = " + deep);
  PlainRun foreach = plain_run(Rule::foreach_clause, "FOREACH (x IN y | SET x.k = " + deep + ")");
  ASSERT_TRUE(clause.ok && foreach.ok);
  EXPECT_EQ(foreach.deepest, 1 + quarlen::parser::kForeachWeight + clause.deepest);
}

TEST(GrammarDepthConstants, ExpressionLevels) {
  PlainRun operand = plain_run(Rule::expression, "x");
  ASSERT_TRUE(operand.ok);
  const std::vector<Rule> levels(std::begin(kExpressionLevelRules),
                                 std::end(kExpressionLevelRules));
  ASSERT_GT(operand.rules.size(), levels.size());
  EXPECT_EQ(std::vector<Rule>(operand.rules.begin(), operand.rules.begin() + levels.size()),
            levels);
  EXPECT_EQ(operand.rules[levels.size()], Rule::postfix_expr);
  EXPECT_EQ(std::size(kExpressionLevelRules), static_cast<std::size_t>(Recognizer::kLevelCount));
}

// What becomes a list in the tree is never refused for its length.
TEST(GrammarNesting, ListsAddNoDepth) {
  const std::vector<std::string> texts = {
      repeat("MATCH (n) ", 1000) + "RETURN n",
      "RETURN [" + repeat("1, ", 100000) + "1]",
      "RETURN {" + repeat("a: 1, ", 10000) + "a: 1}",
      "RETURN 1" + repeat(" UNION RETURN 1", 1000),
      "MATCH (a)" + repeat("-[:T]->(a)", 10000) + " RETURN a",
      "MATCH " + repeat("(a), ", 10000) + "(a) RETURN a",
      "MATCH (n" + repeat(":L", 10000) + ") RETURN n",
      "MATCH ()-[:T" + repeat("|T", 10000) + "]->() RETURN 1",
      "RETURN CASE" + repeat(" WHEN 1 THEN 1", 10000) + " END",
      "RETURN f(" + repeat("1, ", 10000) + "1)",
      "MATCH (n) SET " + repeat("n.a = 1, ", 10000) + "n.a = 1",
      "MATCH (n) RETURN " + repeat("n, ", 10000) + "n ORDER BY " + repeat("n, ", 10000) + "n",
      repeat("WITH 1 AS a ", 1000) + "RETURN a",
  };
  std::vector<std::string> outcomes;
  run_on_small_stack([&] {
    for (const auto& t : texts) outcomes.push_back(outcome(t));
  });
  ASSERT_EQ(outcomes.size(), texts.size());
  for (std::size_t i = 0; i < texts.size(); ++i) {
    EXPECT_EQ(outcomes[i], "accepted") << texts[i].substr(0, 60);
  }
}

namespace {

// Nested texts on which ordered choice reads the same inner text again at every level: without
// a cache the work doubles per level.
const std::vector<Shape>& retried_shapes() {
  static const std::vector<Shape> shapes = {
      {"call subqueries without WITH",
       [](int n) { return repeat("CALL { ", n) + "RETURN 1" + repeat(" }", n); }},
      {"broken innermost call subquery",
       [](int n) { return repeat("CALL { ", n) + "RETURN" + repeat(" }", n); }},
      {"count subqueries in WHERE",
       [](int n) { return repeat("MATCH (a) WHERE COUNT { ", n) + "MATCH (a)" + repeat(" }", n); }},
      {"foreach",
       [](int n) { return repeat("FOREACH (x IN [1] | ", n) + "CREATE (n)" + repeat(")", n); }},
      {"list comprehensions",
       [](int n) { return "RETURN " + repeat("[x IN ", n) + "y" + repeat(" WHERE x]", n); }},
      {"broken list comprehensions",
       [](int n) { return "RETURN " + repeat("[x IN ", n) + "y" + repeat(" WHERE x |]", n); }},
      {"slices", [](int n) { return "RETURN " + repeat("xs[", n) + "1" + repeat(" ..]", n); }},
      {"reduce read as a call",
       [](int n) { return "RETURN " + repeat("reduce(s = ", n) + "0" + repeat(", x)", n); }},
      {"case read as a call",
       [](int n) { return "RETURN " + repeat("CASE (", n) + "1" + repeat(")", n); }},
      {"pattern comprehensions",
       [](int n) { return "RETURN " + repeat("[(a)-[{k: ", n) + "1" + repeat("}]->(b) | 1]", n); }},
      {"quantifiers read as calls",
       [](int n) { return "RETURN " + repeat("any(x IN ", n) + "1" + repeat(", 2)", n); }},
      // Each level stores a result that holds the next level's, around a list.
      {"foreach around a list",
       [](int n) {
         return "MATCH (n) " + repeat("FOREACH (y IN [1] | ", n) + "SET n.a = [1, 2, 3]" +
                repeat(")", n);
       }},
      {"call subqueries around a list",
       [](int n) {
         return repeat("CALL { ", n) + "UNWIND [1, 2, 3] AS x RETURN x" + repeat(" }", n);
       }},
      {"list comprehensions around a list",
       [](int n) { return "RETURN " + repeat("[x IN ", n) + "[1, 2, 3]" + repeat(" | x]", n); }},
      {"list comprehensions around a broken list",
       [](int n) { return "RETURN " + repeat("[x IN ", n) + "[1, 2, 3" + repeat(" | x]", n); }},
  };
  return shapes;
}

std::string run(const std::string& text, RunOptions options) {
  return fingerprint(parse_with_options(Rule::cypher, text, options));
}

}  // namespace

TEST(GrammarRetries, NestedTextsFinishQuickly) {
  for (const Shape& shape : retried_shapes()) {
    std::string text = shape.make(30);
    auto start = std::chrono::steady_clock::now();
    auto result = CypherParser::parse(Rule::cypher, text);
    double seconds =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    EXPECT_LT(seconds, 2.0) << shape.name;
    // A deeper text of the same shape is still handled without growing work.
    std::string deeper = shape.make(200);
    start = std::chrono::steady_clock::now();
    CypherParser::parse(Rule::cypher, deeper);
    seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    EXPECT_LT(seconds, 2.0) << shape.name;
  }
}

// The cache changes the work, never the result: pairs, failure positions, expected rules.
// Every stored result moved into the cache rather than copied, as large ones are.
constexpr RunOptions kMoved{.memo_min_work = 0, .copy_results_up_to = 0, .join_from = 0};

TEST(GrammarRetries, CacheGivesThePlainResults) {
  RunOptions plain{.memoise = false};
  RunOptions cache_all{.memoise = true, .memo_min_work = 0, .join_from = 0};
  RunOptions standard{};
  for (const Shape& shape : retried_shapes()) {
    for (int n = 1; n <= 9; ++n) {
      std::string text = shape.make(n);
      std::string expected = run(text, plain);
      EXPECT_EQ(run(text, cache_all), expected) << shape.name << " " << n;
      EXPECT_EQ(run(text, kMoved), expected) << shape.name << " " << n;
      EXPECT_EQ(run(text, standard), expected) << shape.name << " " << n;
    }
  }
}

// Stored results that hold stored results, cut short and spoiled at every place: the failures
// and the pairs of what still parses match the plain recognizer's.
TEST(GrammarRetries, NestedStoredResultsOnEveryPrefixAndSpoiling) {
  const std::vector<std::string> queries = {
      "MATCH (n) " + repeat("FOREACH (y IN [1] | ", 3) + "SET n.a = [1, [2], x.k]" + repeat(")", 3),
      repeat("CALL { ", 3) + "UNWIND [1, 2] AS x RETURN x" + repeat(" }", 3) + " RETURN 1",
      "RETURN " + repeat("[x IN ", 3) + "[1, [2, 3]]" + repeat(" | x]", 3),
      "WITH 1 AS a " + repeat("CALL { WITH a ", 2) + "MATCH (b) WHERE b.k IN " +
          repeat("[x IN ", 2) + "[a] | x]] RETURN b" + repeat(" }", 2) + " RETURN a",
  };
  const std::string spoilers = " ()[]{},|#xN";
  RunOptions plain{.memoise = false};
  RunOptions cache_all{.memoise = true, .memo_min_work = 0, .join_from = 0};
  RunOptions standard{};
  for (const auto& q : queries) {
    ASSERT_EQ(run(q, plain).substr(0, 7), "cypher ") << q;
    std::vector<std::string> texts;
    for (std::size_t len = 0; len <= q.size(); ++len) texts.push_back(q.substr(0, len));
    for (std::size_t i = 0; i < q.size(); ++i) {
      std::string spoiled = q;
      spoiled[i] = spoilers[i % spoilers.size()];
      texts.push_back(spoiled);
    }
    for (const auto& text : texts) {
      std::string expected = run(text, plain);
      ASSERT_EQ(run(text, kMoved), expected) << text;
      ASSERT_EQ(run(text, cache_all), expected) << text;
      ASSERT_EQ(run(text, standard), expected) << text;
    }
  }
}

// Every prefix of a few nested queries fails somewhere else; each failure must match the plain
// recognizer's, as must the near-misses below.
TEST(GrammarRetries, CacheGivesThePlainResultsOnEveryPrefix) {
  const std::vector<std::string> queries = {
      "MATCH (a:A)-[r:T {w: [1, [2, 3]]}]->(b) WHERE a.x IN [y IN [1, 2, [3]] WHERE y > 1 | y * 2]"
      " AND all(z IN a.list WHERE z.b[0 ..2] = 1) CALL { WITH a MATCH (a)-->(c) RETURN c } "
      "RETURN a, reduce(s = 0, x IN [1, 2] | s + x) AS s, CASE a.x WHEN 1 THEN [1][0] ELSE "
      "xs[1 ..] END, [(a)-->(d) WHERE d.k | d.name] ORDER BY a.x DESC LIMIT 5",
      "CALL { CALL { MATCH (n) RETURN n } RETURN n UNION ALL RETURN 1 AS n } WITH n "
      "FOREACH (x IN [1, [2]] | CREATE (m {v: x}) SET m.w = COUNT { MATCH (m)--() }) RETURN n",
      "RETURN f(g(h([1, 2][..1], {a: [x IN y | x]}), CASE (1) WHEN 1 THEN 2 END), "
      "reduce(s = reduce(t = 0, u IN v | t), w) , any(x IN any(y IN z WHERE y) WHERE x))",
  };
  RunOptions plain{.memoise = false};
  RunOptions cache_all{.memoise = true, .memo_min_work = 0, .join_from = 0};
  RunOptions standard{};
  for (const auto& q : queries) {
    EXPECT_EQ(run(q, plain).substr(0, 7), "cypher ") << q;
    for (std::size_t len = 0; len <= q.size(); ++len) {
      std::string text = q.substr(0, len);
      std::string expected = run(text, plain);
      ASSERT_EQ(run(text, cache_all), expected) << text;
      ASSERT_EQ(run(text, kMoved), expected) << text;
      ASSERT_EQ(run(text, standard), expected) << text;
      std::string spoiled = q;
      spoiled[len < q.size() ? len : 0] = '#';
      expected = run(spoiled, plain);
      ASSERT_EQ(run(spoiled, cache_all), expected) << spoiled;
      ASSERT_EQ(run(spoiled, kMoved), expected) << spoiled;
    }
  }
}

// A stored result is not reused where a fresh run would cross the depth limit.
TEST(GrammarRetries, CacheKeepsTheDepthLimit) {
  RunOptions plain{.memoise = false};
  RunOptions cache_all{.memoise = true, .memo_min_work = 0, .join_from = 0};
  // The same deep list is read first as a property value in the pattern of a shortestPath, then,
  // as that fails, as part of an expression argument of a call named shortestPath, many levels
  // deeper; the chain of additions inside tunes the depth one level at a time, so some text
  // passes the first reading and exceeds the limit only in the second.
  const int lists = static_cast<int>(kMaxNestingDepth) / 20;
  int refused = 0;
  for (int n = 0; n <= static_cast<int>(kMaxNestingDepth) / 3; ++n) {
    std::string text = "RETURN shortestPath((a)-[{k: " + repeat("[", lists) + "1" +
                       repeat(" + 1", n) + repeat("]", lists) + "}]->(b), 1)";
    if (run(text, plain).find("nested too deeply") != std::string::npos) ++refused;
    ASSERT_EQ(run(text, cache_all), run(text, plain)) << n;
    ASSERT_EQ(run(text, kMoved), run(text, plain)) << n;
  }
  EXPECT_GT(refused, 0);
}
