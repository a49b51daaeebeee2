// The recognizer's shortcuts (passing over rule calls that the start table shows to fail, the first
// run without failure bookkeeping, the retry cache, an operand's expression levels entered in one
// loop, no function call tried without "(" after its name) change the work, never the result:
// pairs, spans, failure positions, expected rules, messages and the depth limit all match a run
// without any of them, on near-misses of realistic queries and on texts around the nesting limit.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "parser/grammar.h"
#include "parser/recognizer.h"
#include "support.h"

using quarlen::parser::kMaxNestingDepth;
using quarlen::parser::Rule;
using quarlen::parser::detail::parse_with_options;
using quarlen::parser::detail::RunOptions;

namespace {

constexpr RunOptions kPlain{.memoise = false,
                            .pass_over = false,
                            .untracked_first = false,
                            .fold_levels = false,
                            .call_lookahead = false};

// Everything a run hands out, for comparing two runs.
std::string fingerprint(const std::string& text, RunOptions options, Rule start = Rule::cypher) {
  return support::fingerprint(parse_with_options(start, text, options));
}

struct Variant {
  const char* name;
  RunOptions options;
};

const std::vector<Variant>& variants() {
  static const std::vector<Variant> all = {
      {"shipped", RunOptions{}},
      {"pass over only", {.memoise = false, .untracked_first = false}},
      {"untracked first run only",
       {.memoise = false, .pass_over = false, .fold_levels = false, .call_lookahead = false}},
      {"call lookahead", {.memoise = false, .pass_over = false, .fold_levels = false}},
      {"folded levels", {.memoise = false, .pass_over = false}},
      {"folded levels and pass over", {.memoise = false}},
      {"cache everything", {.memo_min_work = 0}},
      {"cache everything, every stored result moved",
       {.memo_min_work = 0, .copy_results_up_to = 0, .join_from = 0}},
      {"levels joined in every text", {.join_from = 0}},
      {"levels joined, nothing cached", {.memoise = false, .join_from = 0}},
  };
  return all;
}

// Queries that between them reach every area of the grammar.
const std::vector<std::string>& seeds() {
  static const std::vector<std::string> all = {
      "OPTIONAL MATCH (a:A:B {k: [1, 2.5e3, 'x']})<-[r:T|:U*1..3 {w: $p}]-(b)--(c) "
      "WHERE NOT a.x IS NULL AND b.y STARTS WITH \"s\" OR c.z =~ 'r' XOR -a.n ^ 2 % 3 <> 1 "
      "RETURN DISTINCT a, count(*) AS n ORDER BY n DESC, a.x ASC SKIP 1 LIMIT 2;",
      "UNWIND [x IN range(0, 9) WHERE x % 2 = 0 | x * x] AS sq WITH sq, "
      "CASE WHEN sq > 4 THEN 'big' ELSE 'small' END AS size CALL { WITH sq RETURN sq + 1 AS t } "
      "RETURN sq, size, t UNION ALL RETURN 0 AS sq, '' AS size, 0 AS t",
      "MERGE (p:Person {id: $id}) ON CREATE SET p.created = timestamp(), p += {n: 1} "
      "ON MATCH SET p:Seen FOREACH (i IN [1] | CREATE (q)-[:R]->(p) SET q.i = i) "
      "REMOVE p.tmp, p:Old DETACH DELETE p",
      "CALL db.schema.nodeTypeProperties() YIELD nodeType AS t, propertyName "
      "RETURN t, propertyName, reduce(s = 0, v IN [1, 2] | s + v), all(z IN [1] WHERE z > 0), "
      "exists { (a)-->(b) }, COUNT { MATCH (c) RETURN c }, COLLECT { MATCH (d) RETURN d.x }, "
      "[(a)-[:K]->(m) WHERE m.v > 1 | m.name], shortestPath((a)-[*]-(b)), x[1..], x[..2][0], "
      "`odd name`.k, 0x1F + 0o17, a.b.c /* note */ // end",
      // Reserved words as names, literal words run on into names, the number forms, slices from
      // an integer, CASE WHEN (...) and doubled backticks.
      "MATCH (a:Match)-[:CONTAINS|:ORDER]->(b) WHERE a.end > .5e3 AND b.set <> 1E8 "
      "WITH a, {limit: 2e-3, null: 1.} AS m, count(*) AS count, nullable, trueCount "
      "RETURN xs[1..3], xs[1..], xs[1...3], xs[.5..], any(x IN any WHERE x), count, "
      "CASE WHEN (a > 1) THEN 1 WHEN(b) THEN 2 END, CASE WHEN(x) WHEN 1 THEN 2 END, `x``y`, "
      "ns.`a``b`.f(1)",
  };
  return all;
}

void expect_plain_results(const std::string& text, Rule start = Rule::cypher) {
  std::string expected = fingerprint(text, kPlain, start);
  for (const Variant& v : variants()) {
    ASSERT_EQ(fingerprint(text, v.options, start), expected) << v.name << ": " << text;
  }
}

TEST(GrammarShortcuts, EveryPrefix) {
  for (const auto& seed : seeds()) {
    for (std::size_t length = 0; length <= seed.size(); ++length) {
      expect_plain_results(seed.substr(0, length));
    }
  }
}

TEST(GrammarShortcuts, OneCharacterSpoiled) {
  const std::string spoilers = " ()[]{},.:|'`$-<>=*/\nxN0#";
  for (const auto& seed : seeds()) {
    for (std::size_t i = 0; i < seed.size(); ++i) {
      std::string spoiled = seed;
      spoiled[i] = spoilers[i % spoilers.size()];
      expect_plain_results(spoiled);
      std::string cut = seed;
      cut.erase(i, 1);
      expect_plain_results(cut);
    }
  }
}

// Other start rules run the same shortcuts from a different first rule.
TEST(GrammarShortcuts, OtherStartRules) {
  const std::vector<std::pair<Rule, std::string>> cases = {
      {Rule::expression, "a.b[1] + f(x) * 2"},
      {Rule::expression, ")"},
      {Rule::expression, ""},
      {Rule::node_pattern, "(n:L {k: 1})"},
      {Rule::node_pattern, ":L"},
      {Rule::variable, "match"},
      {Rule::variable, "`a`"},
      {Rule::atom, "[1, 2]"},
      {Rule::atom, "-1"},
      {Rule::literal, "{a: 1}"},
      {Rule::literal, ".5"},
      {Rule::literal, "1..3"},
      {Rule::literal, "1...3"},
      {Rule::literal, "nullable"},
      {Rule::float_literal, "2e-3"},
      {Rule::atom, ".5e3"},
      {Rule::atom, "count"},
      {Rule::expression, ".5 + .5"},
      {Rule::label_name, "match"},
      {Rule::rel_type_name, "`a``b`"},
      {Rule::property_key_name, "end"},
      {Rule::variable, "count"},
      {Rule::case_expression, "CASE WHEN (a) THEN 1 END"},
      {Rule::case_expression, "CASE WHEN(a) WHEN 1 THEN 1 END"},
  };
  for (const auto& [start, text] : cases) expect_plain_results(text, start);
}

// Passing over a rule counts the depth its run would have reached, so the limit falls exactly
// where the plain run puts it, whatever the operand or the tail.
TEST(GrammarShortcuts, AroundTheNestingLimit) {
  const int limit = static_cast<int>(kMaxNestingDepth);
  int refused = 0;
  for (int n = limit - 40; n <= limit + 4; ++n) {
    for (const std::string tail : {"1", ")", "", "-", "[", "x.", "NOT", "$p", "{", ".5", "x.end",
                                   "nullx", "1..", "CASE WHEN ("}) {
      std::vector<std::string> texts;
      texts.push_back("RETURN " + std::string(n, '(') + tail + std::string(n, ')'));
      std::string sum = "RETURN ";
      for (int i = 0; i < n; ++i) sum += "1 + ";
      texts.push_back(sum + tail);
      // Names, where a function call is tried before the variable.
      std::string names = "RETURN ";
      for (int i = 0; i < n; ++i) names += "x AND ";
      texts.push_back(names + tail);
      std::string nots = "RETURN ";
      for (int i = 0; i < n; ++i) nots += "NOT ";
      texts.push_back(nots + tail);
      std::string calls = "RETURN ";
      for (int i = 0; i < n / 8; ++i) calls += "[f(";
      texts.push_back(calls + tail);
      std::string mixed = "RETURN ";
      for (int i = 0; i < n / 4; ++i) mixed += "a.b * 2 < (3 ";
      texts.push_back(mixed + tail + std::string(n / 4, ')'));
      for (const auto& text : texts) {
        expect_plain_results(text);
        if (fingerprint(text, kPlain).find("nested too deeply") != std::string::npos) ++refused;
      }
    }
  }
  EXPECT_GT(refused, 0);
}

// Subqueries and FOREACH count further levels for their bodies; every shortcut has to reach the
// limit at the same level of them, whatever stands innermost. Without the cache, these texts take
// work that doubles per level (ordered choice reads each body twice), so here the reference is a
// run with the cache alone, which the nesting tests hold to the plain run.
TEST(GrammarShortcuts, SubqueriesAroundTheNestingLimit) {
  constexpr RunOptions kCacheOnly{
      .pass_over = false, .untracked_first = false, .fold_levels = false, .call_lookahead = false};
  const std::vector<Variant> cached = {
      {"shipped", RunOptions{}},
      {"cache everything", {.memo_min_work = 0}},
      {"every stored result moved", {.memo_min_work = 0, .copy_results_up_to = 0}},
      {"pass over", {.untracked_first = false, .fold_levels = false, .call_lookahead = false}},
      {"untracked first run", {.pass_over = false, .fold_levels = false, .call_lookahead = false}},
      {"call lookahead", {.pass_over = false, .fold_levels = false}},
      {"folded levels", {.pass_over = false, .call_lookahead = false}},
  };
  using support::repeat;
  // open * n + core + innermost + after + close * n
  struct Shape {
    std::string open, core, after, close;
  };
  const std::vector<Shape> shapes = {
      {"CALL { ", "RETURN ", "", " }"},
      {"CALL { WITH 1 AS a ", "RETURN ", " AS b", " } RETURN 1 AS b"},
      {"FOREACH (x IN [1] | ", "CREATE (n {k: ", "})", ")"},
      {"MATCH (a) WHERE COUNT { ", "RETURN ", "", " }"},
      {"RETURN COUNT { CALL { ", "RETURN ", "", " } RETURN 1 }"},
      {"FOREACH (x IN [1] | ", "SET n.a = [1, ", "]", ")"},
      {"CALL { ", "UNWIND [1, ", "] AS x RETURN x", " }"},
  };
  int refused = 0;
  for (const Shape& shape : shapes) {
    auto make = [&](int n, const std::string& innermost) {
      return repeat(shape.open, n) + shape.core + innermost + shape.after + repeat(shape.close, n);
    };
    ASSERT_EQ(fingerprint(make(1, "1"), RunOptions{}).substr(0, 7), "cypher ") << make(1, "1");
    auto too_deep = [&](int n) {
      return fingerprint(make(n, "1"), RunOptions{}).find("nested too deeply") != std::string::npos;
    };
    // Accepted at `deepest`, too deep at `beyond`; every level costs at least one.
    int deepest = 1, beyond = static_cast<int>(kMaxNestingDepth) + 1;
    ASSERT_TRUE(too_deep(beyond));
    while (beyond - deepest > 1) {
      int mid = (deepest + beyond) / 2;
      (too_deep(mid) ? beyond : deepest) = mid;
    }
    auto expect_cached_results = [&](const std::string& text) {
      std::string expected = fingerprint(text, kCacheOnly);
      for (const Variant& v : cached) {
        ASSERT_EQ(fingerprint(text, v.options), expected) << v.name << ": " << text;
      }
      if (expected.find("nested too deeply") != std::string::npos) ++refused;
    };
    for (int n = deepest - 1; n <= deepest + 1; ++n) {
      for (const std::string innermost : {"1", "(", "[x IN y | f(1)] + x.a.b"}) {
        expect_cached_results(make(n, innermost));
      }
    }
    // Cut short anywhere, at the deepest depth accepted and one past it: a refused text's
    // failure comes from a run with bookkeeping after the first, or from the first alone.
    for (int n = deepest; n <= deepest + 1; ++n) {
      const std::string text = make(n, "[1, [2, 3], x.k, f(4), 5]");
      for (std::size_t length = 0; length < text.size(); length += 1 + length / 16) {
        expect_cached_results(text.substr(0, length));
      }
      for (std::size_t cut = 1; cut <= 30 && cut <= text.size(); ++cut) {
        expect_cached_results(text.substr(0, text.size() - cut));
      }
    }
  }
  EXPECT_GT(refused, 0);
}

// Parentheses nested around the limit, each holding a chain of some operator level, so that the
// links of outer chains add to the depth reached inside inner ones.
TEST(GrammarShortcuts, MixedChainsAroundTheLimit) {
  const std::vector<std::string> operators = {" OR ", " XOR ", " AND ", " = ", " <= ", " + ",
                                              " - ",  " * ",   " / ",   " % ", " ^ ",  " IN "};
  const std::vector<std::string> operands = {"1", "a.b", "x[0]", "-y", "NOT z", "f(1)", "$p"};
  std::uint64_t state = 12345;
  auto draw = [&state](std::size_t n) {
    state = state * 6364136223846793005ULL + 1442695040888963407ULL;
    return static_cast<std::size_t>((state >> 33) % n);
  };
  int refused = 0, accepted = 0;
  for (int round = 0; round < 600; ++round) {
    // A parenthesis costs about 14 levels; the links, spread over the levels, take the depth to
    // around the limit.
    const std::size_t around = kMaxNestingDepth + 20;
    std::size_t nesting = 1 + draw(30);
    std::size_t budget = 14 * nesting < around ? around - 14 * nesting - draw(40) : 0;
    std::string text = "RETURN ";
    std::vector<std::string> closers;
    for (std::size_t level = 0; level < nesting; ++level) {
      const std::string& op = operators[draw(operators.size())];
      std::size_t before = level + 1 == nesting ? budget : draw(budget + 1) / 2;
      budget -= before;
      std::size_t after = draw(budget + 1) / 2;
      budget -= after;
      for (std::size_t i = 0; i < before; ++i) text += operands[draw(operands.size())] + op;
      text += "(";
      std::string closer = ")";
      for (std::size_t i = 0; i < after; ++i) closer += op + operands[draw(operands.size())];
      closers.push_back(closer);
    }
    text += operands[draw(operands.size())];
    for (auto it = closers.rbegin(); it != closers.rend(); ++it) text += *it;
    expect_plain_results(text);
    bool deep = fingerprint(text, kPlain).find("nested too deeply") != std::string::npos;
    (deep ? refused : accepted) += 1;
  }
  EXPECT_GT(refused, 0);
  EXPECT_GT(accepted, 0);
}

// The cache is kept per thread from text to text and emptied for each: texts longer and shorter
// than the kept size, one after another, with retries at many places (a list of lists read as a
// comprehension first) and a failure at the far end, so that a stale mark or a stored result left
// from an earlier text would show.
TEST(GrammarShortcuts, CacheKeptAcrossTexts) {
  for (std::size_t items : {3, 4000, 10, 9000, 1, 2500}) {
    std::string list = "[";
    for (std::size_t i = 0; i < items; ++i) list += (i ? ", [" : "[") + std::to_string(i) + "]";
    list += "]";
    expect_plain_results("UNWIND " + list + " AS x RETURN x");
    expect_plain_results("RETURN " + list + " + ");
    expect_plain_results("MATCH (a) WHERE a.k IN " + list + " RETURN [y IN " + list + " | y]");
  }
}

}  // namespace
