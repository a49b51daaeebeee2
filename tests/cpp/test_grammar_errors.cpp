// Failure texts that Python cannot reach: those of start rules other than cypher. The whole
// six-line form of a refused query, and where the grammar accepts or refuses each text, are checked
// through parse_query in tests/test_dialect.py.

#include <gtest/gtest.h>

#include <string>
#include <variant>

#include "parser/recognizer.h"

using quarlen::parser::CypherParser;
using quarlen::parser::PairList;
using quarlen::parser::Rule;
using quarlen::parser::SyntaxFailure;

namespace {

std::string rendered(Rule start, const std::string& text) {
  auto result = CypherParser::parse(start, text);
  if (std::holds_alternative<PairList>(result)) return "accepted";
  return std::get<SyntaxFailure>(result).render();
}

}  // namespace

// The six-line text form where the failure sits at a line break, reached through start rules that
// Python cannot choose.
TEST(SyntaxFailureText, AtALineBreak) {
  struct RenderCase {
    Rule start;
    std::string text;
    std::string expected;
  };
  const RenderCase cases[] = {
      // The line's breaks are shown as symbols.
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
