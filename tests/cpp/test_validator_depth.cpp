// The semantic pass recurses along the tree; the deepest trees the grammar accepts must validate
// on the smallest stack a validation runs on, a 2 MiB pool thread.

#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "support.h"
#include "validator/validate.h"

namespace quarlen::validator {
namespace {

using support::repeat;
using support::run_on_small_stack;

// Checks that each of twelve nested query shapes, grown to the deepest depth the parser still
// accepts, finishes validation on a small stack. `parses` counts a text as parsed unless its first
// diagnostic is a ParseError. The test builds each text as head, n copies of open, core, n copies
// of close, then tail. It hands this builder and the parse check to support::deepest to choose n,
// then validates that text inside run_on_small_stack.
bool parses(const Quarlen& q, const std::string& text) {
  ValidationResult r = q.validate(text);
  return r.diagnostics.empty() || r.diagnostics[0].code != DiagnosticCode::ParseError;
}

TEST(ValidatorDepth, DeepestTreesValidateOnAPoolSizedStack) {
  Schema schema;
  schema.add_node("Person", {"name"});
  Quarlen q(schema);
  // head + n * open + core + n * close + tail
  struct Shape {
    const char* head;
    const char* open;
    const char* core;
    const char* close;
    const char* tail;
  };
  const Shape shapes[] = {
      {"MATCH (n:Person) WHERE ", "n.x + ", "count(*) > 0", "", " RETURN n"},
      {"MATCH (n:Person) WHERE ", "NOT ", "count(n)", "", " RETURN n"},
      {"RETURN ", "(", "x", ")", ""},
      {"RETURN ", "[", "x", "]", ""},
      {"RETURN ", "{a: ", "x", "}", ""},
      {"RETURN x", ".p", "", "", ""},
      {"RETURN x", "[0]", "", "", ""},
      {"RETURN ", "[y IN ", "x", " | y]", ""},
      {"RETURN ", "CASE WHEN x THEN ", "1", " END", ""},
      {"RETURN ", "COUNT { MATCH (m:Person) RETURN ", "m", " }", ""},
      {"MATCH (m:Person) CALL ", "{ CALL ", "{ RETURN m.nmae AS z }", " RETURN 1 AS k }",
       " RETURN m"},
      {"RETURN ", "reduce(a = 0, y IN ", "[1]", " | a + y)", ""},
  };
  for (const Shape& shape : shapes) {
    auto make = [&](int n) {
      // For example, the parenthesis shape with n = 2 yields "RETURN ((x))".
      return shape.head + repeat(shape.open, n) + shape.core + repeat(shape.close, n) + shape.tail;
    };
    // Depth one must parse, or the depth search would start from text the grammar rejects.
    ASSERT_TRUE(parses(q, make(1))) << make(1);
    int n = support::deepest([&](const std::string& t) { return parses(q, t); }, make);
    std::string text = make(n);
    // Only the lambda sets this, so it stays false unless validation returns a result on the small
    // stack.
    bool finished = false;
    run_on_small_stack([&] {
      ValidationResult r = q.validate(text);
      finished = r.diagnostics.empty() || r.diagnostics[0].code != DiagnosticCode::ParseError;
    });
    EXPECT_TRUE(finished) << text.substr(0, 60) << " at depth " << n;
  }
}

}  // namespace
}  // namespace quarlen::validator
