#include "parser/parse.h"

#include "parser/builder.h"
#include "parser/recognizer.h"

namespace quarlen::parser {

namespace {

// A successful run without its top pair; the recognizer never leaves one, so this is only a guard.
struct NoParseResult {};
constexpr const char* kNoParseResult = "No parse result";

// What a run from text to tree gives: the tree, the recognizer's refusal, the missing top pair, or
// the builder's error.
using Outcome = std::variant<ast::CypherQuery, SyntaxFailure, NoParseResult, CypherError>;

// The tree built from a successful run's top pair, or the builder's error.
std::variant<ast::CypherQuery, CypherError> build_from(const Pair& top) {
  return builder::run([&] { return builder::build_query(top); });
}

// The steps every way into parsing takes: the recognizer's run, the one top pair, the tree built
// from it. When `kept` is given and a tree is built, it receives the pairs.
Outcome run_and_build(std::string_view text, std::optional<PairList>* kept) {
  auto run = CypherParser::parse(Rule::cypher, text);
  if (auto* failure = std::get_if<SyntaxFailure>(&run)) return std::move(*failure);
  PairList& pairs = std::get<PairList>(run);
  std::optional<Pair> top = pairs.top().peek();
  if (!top) return NoParseResult{};
  auto built = build_from(*top);
  if (auto* error = std::get_if<CypherError>(&built)) return std::move(*error);
  if (kept) kept->emplace(std::move(pairs));
  return std::move(std::get<ast::CypherQuery>(built));
}

}  // namespace

std::variant<ast::CypherQuery, CypherError> parse(std::string_view text) {
  Outcome outcome = run_and_build(text, nullptr);
  if (auto* failure = std::get_if<SyntaxFailure>(&outcome)) {
    return CypherError::parse(failure->render());
  }
  if (std::holds_alternative<NoParseResult>(outcome)) return CypherError::parse(kNoParseResult);
  if (auto* error = std::get_if<CypherError>(&outcome)) return std::move(*error);
  return std::move(std::get<ast::CypherQuery>(outcome));
}

std::variant<ast::CypherQuery, ParseFailure> parse_with_detail(std::string_view text) {
  std::optional<PairList> pairs;
  return parse_with_detail(text, pairs);
}

std::variant<ast::CypherQuery, ParseFailure> parse_with_detail(std::string_view text,
                                                               std::optional<PairList>& kept) {
  Outcome outcome = run_and_build(text, &kept);
  if (auto* failure = std::get_if<SyntaxFailure>(&outcome)) {
    return ParseFailure{failure->render(), ParseFailure::Position{failure->line, failure->column}};
  }
  // The guard's message has no prefix here, unlike a builder error's text form.
  if (std::holds_alternative<NoParseResult>(outcome))
    return ParseFailure{kNoParseResult, std::nullopt};
  if (auto* error = std::get_if<CypherError>(&outcome)) {
    return ParseFailure{error->text(), std::nullopt};
  }
  return std::move(std::get<ast::CypherQuery>(outcome));
}

std::variant<ast::CypherQuery, CypherError> build_tree(const PairList& pairs) {
  std::optional<Pair> top = pairs.top().peek();
  if (!top) return CypherError::parse(kNoParseResult);
  return build_from(*top);
}

}  // namespace quarlen::parser
