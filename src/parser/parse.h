#pragma once

// The ways into parsing: run the recognizer over a query text and build its syntax tree.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <variant>

#include "error.h"
#include "parser/ast.h"
#include "parser/recognizer.h"

namespace quarlen::parser {

// Why `parse_with_detail` produced no tree.
struct ParseFailure {
  struct Position {
    std::uint32_t line;    // 1-based
    std::uint32_t column;  // 1-based, in characters
  };
  // The bare syntax error rendering when the recognizer refused the text; the error's text form
  // ("Parse error: ...") when the builder failed.
  std::string message;
  std::optional<Position> position;  // present only for a syntax failure
};

// Parses `text` into a tree, or a Parse-kind error whose message is the syntax failure's
// rendering or the builder's message. The deepest text takes kDeepestTextStack of stack
// (stack_room.h): a caller on a thread of its own making asks stack_has_room first.
std::variant<ast::CypherQuery, CypherError> parse(std::string_view text);

// As `parse`, but a syntax failure keeps its position and a builder error becomes its text form.
std::variant<ast::CypherQuery, ParseFailure> parse_with_detail(std::string_view text);
// The same; when it gives a tree, `kept` also receives the pairs the tree was built from (they
// refer into `text`), for finding where the tree's names stand in the text.
std::variant<ast::CypherQuery, ParseFailure> parse_with_detail(std::string_view text,
                                                               std::optional<PairList>& kept);

// The tree of the pairs of a successful run over the whole text (or of such pairs moved onto
// another text, PairList::moved_to), or the builder's Parse-kind error.
std::variant<ast::CypherQuery, CypherError> build_tree(const PairList& pairs);

}  // namespace quarlen::parser
