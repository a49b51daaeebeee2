#include "parser/parse.h"

#include "parser/builder.h"
#include "parser/recognizer.h"
#include "parser/stack_room.h"

namespace quarlen::parser {

namespace {

// The one top-level pair of a successful run, if any.
std::optional<Pair> top_pair(const PairList& pairs) {
  return pairs.top().peek();
}

}  // namespace

std::variant<ast::CypherQuery, CypherError> parse(std::string_view text) {
  reserve_stack();
  auto run = CypherParser::parse(Rule::cypher, text);
  if (auto* failure = std::get_if<SyntaxFailure>(&run)) {
    return CypherError::parse(failure->render());
  }
  const PairList& pairs = std::get<PairList>(run);
  std::optional<Pair> top = top_pair(pairs);
  if (!top) return CypherError::parse("No parse result");
  auto built = builder::run([&] { return builder::build_query(*top); });
  if (auto* error = std::get_if<CypherError>(&built)) return std::move(*error);
  return std::move(std::get<ast::CypherQuery>(built));
}

std::variant<ast::CypherQuery, ParseFailure> parse_with_detail(std::string_view text) {
  std::optional<PairList> pairs;
  return parse_with_detail(text, pairs);
}

std::variant<ast::CypherQuery, ParseFailure> parse_with_detail(std::string_view text,
                                                               std::optional<PairList>& kept) {
  reserve_stack();
  auto run = CypherParser::parse(Rule::cypher, text);
  if (auto* failure = std::get_if<SyntaxFailure>(&run)) {
    return ParseFailure{failure->render(), ParseFailure::Position{failure->line, failure->column}};
  }
  const PairList& pairs = std::get<PairList>(run);
  std::optional<Pair> top = top_pair(pairs);
  if (!top) return ParseFailure{"No parse result", std::nullopt};
  auto built = builder::run([&] { return builder::build_query(*top); });
  if (auto* error = std::get_if<CypherError>(&built)) {
    return ParseFailure{error->text(), std::nullopt};
  }
  kept.emplace(std::move(std::get<PairList>(run)));
  return std::move(std::get<ast::CypherQuery>(built));
}

std::variant<ast::CypherQuery, CypherError> build_tree(const PairList& pairs) {
  std::optional<Pair> top = top_pair(pairs);
  if (!top) return CypherError::parse("No parse result");
  auto built = builder::run([&] { return builder::build_query(*top); });
  if (auto* error = std::get_if<CypherError>(&built)) return std::move(*error);
  return std::move(std::get<ast::CypherQuery>(built));
}

}  // namespace quarlen::parser
