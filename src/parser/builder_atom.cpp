// Builds atoms and literals: function calls, count(*), CASE, REDUCE, shortest paths,
// comprehensions, quantifiers, subqueries, parameters, variables and literal values.

#include "parser/builder.h"

namespace quarlen::parser::builder {

namespace {

// Each alternative of an atom is built in a frame of its own, so that the frame the nesting
// passes through (build_atom) holds none of their locals.

// function_invocation: function_name "(" ^"DISTINCT"? (expression ("," expression)*)? ")"
[[gnu::noinline]] ast::Expr build_function_call(const Pair& pair) {
  Inner inner = pair.inner();
  std::optional<Pair> name = inner.next();
  if (!name) fail("Function missing name");
  ast::Expr::FunctionCall call{text_of(*name), {}, false};
  // DISTINCT leaves no pair: it is the word right after the "(" that follows the name.
  std::string_view text = pair.text();
  std::size_t at = skip_blanks(text, name->end() - pair.start());
  if (at < text.size() && text[at] == '(') call.distinct = word_follows(text, at + 1, "DISTINCT");
  call.args.reserve(count_inner(pair, Rule::expression));
  for (Pair arg : inner) {
    if (arg.rule() == Rule::expression) call.args.push_back(build_expression(arg));
  }
  return ast::Expr{std::move(call)};
}

// reduce_expression: ^"REDUCE" "(" variable "=" expression "," variable ^"IN" expression "|"
//                    expression ")"
[[gnu::noinline]] ast::Expr build_reduce(const Pair& pair) {
  Inner inner = pair.inner();
  auto take = [&](const char* missing) {
    std::optional<Pair> next = inner.next();
    if (!next) fail(missing);
    return *next;
  };
  ast::Expr::Reduce reduce;
  reduce.accumulator = text_of(take("REDUCE missing accumulator"));
  reduce.init = ast::box(build_expression(take("REDUCE missing init expression")));
  reduce.variable = text_of(take("REDUCE missing loop variable"));
  reduce.list = ast::box(build_expression(take("REDUCE missing source expression")));
  reduce.expr = ast::box(build_expression(take("REDUCE missing projection expression")));
  return ast::Expr{std::move(reduce)};
}

// shortest_path_call: (^"allShortestPaths" / ^"shortestPath") "(" node_pattern
//                     (relationship_pattern node_pattern)* ")"
[[gnu::noinline]] ast::Expr build_shortest_path(const Pair& pair) {
  bool all = has_word_at(pair.text(), 0, "all");
  Inner inner = pair.inner();
  std::optional<Pair> start = inner.next();
  if (!start) fail("shortestPath missing start node");
  ast::PatternElement element;
  element.start = build_node_pattern(*start);
  build_chain(inner, element);
  return ast::Expr{ast::Expr::ShortestPath{ast::box(std::move(element)), all}};
}

// case_expression: ^"CASE" (^"WHEN" !IDCHAR branches / expression? ^"WHEN" branches), where
//                  branches is expression ^"THEN" expression (^"WHEN" expression ^"THEN"
//                  expression)* (^"ELSE" expression)? ^"END"
// Only expression pairs are left, so the subject is told apart by position: it is the pair that
// starts right after CASE and its blanks, where a form without one has WHEN. An odd pair left
// after the branches is the ELSE.
[[gnu::noinline]] ast::Expr build_case(const Pair& pair) {
  ast::Expr::Case node;
  Inner inner = pair.inner();
  std::string_view text = pair.text();
  std::optional<Pair> first = inner.peek();
  if (first &&
      skip_blanks(text, std::min<std::size_t>(4, text.size())) == first->start() - pair.start()) {
    inner.next();
    node.subject = ast::box(build_expression(*first));
  }
  std::optional<ast::Expr> pending;
  for (Pair expr : inner) {
    if (expr.rule() != Rule::expression) continue;
    ast::Expr built = build_expression(expr);
    if (pending) {
      node.whens.push_back(ast::CaseAlternative{std::move(*pending), std::move(built)});
      pending.reset();
    } else {
      pending = std::move(built);
    }
  }
  if (pending) node.else_expr = ast::box(std::move(*pending));
  return ast::Expr{std::move(node)};
}

// list_comprehension: "[" filter_expression ("|" expression)? "]"
[[gnu::noinline]] ast::Expr build_list_comprehension(const Pair& pair) {
  ast::Expr::ListComprehension node{std::string(), ast::box(ast::Expr{ast::Expr::Null{}}), nullptr,
                                    nullptr};
  for (Pair inner : pair.inner()) {
    if (inner.rule() == Rule::filter_expression) {
      FilterExpression filter = parse_filter_expression(inner);
      node.variable = std::move(filter.variable);
      node.list = ast::box(std::move(filter.list));
      node.where = std::move(filter.where);
    } else if (inner.rule() == Rule::expression) {
      node.projection = ast::box(build_expression(inner));
    }
  }
  return ast::Expr{std::move(node)};
}

template <class Node>
ast::Expr build_quantifier_as(const Pair& pair) {
  Node node{std::string(), ast::box(ast::Expr{ast::Expr::Null{}}), nullptr};
  for (Pair inner : pair.inner()) {
    if (inner.rule() != Rule::filter_expression) continue;
    FilterExpression filter = parse_filter_expression(inner);
    node.variable = std::move(filter.variable);
    node.list = ast::box(std::move(filter.list));
    node.where = std::move(filter.where);
  }
  return ast::Expr{std::move(node)};
}

// quantifier_expression: (^"ALL" / ^"ANY" / ^"NONE" / ^"SINGLE") "(" filter_expression ")"
[[gnu::noinline]] ast::Expr build_quantifier(const Pair& pair) {
  std::string_view text = pair.text();
  if (has_word_at(text, 0, "ALL")) return build_quantifier_as<ast::Expr::All>(pair);
  if (has_word_at(text, 0, "ANY")) return build_quantifier_as<ast::Expr::Any>(pair);
  if (has_word_at(text, 0, "NONE")) return build_quantifier_as<ast::Expr::NoneOf>(pair);
  return build_quantifier_as<ast::Expr::Single>(pair);
}

// exists_subquery: ^"EXISTS" "{" pattern "}"
[[gnu::noinline]] ast::Expr build_exists(const Pair& pair) {
  std::optional<Pair> body = pair.inner().peek();
  if (!body) fail("Empty EXISTS");
  if (body->rule() != Rule::pattern) fail("Unknown EXISTS subquery type");
  return ast::Expr{ast::Expr::Exists{ast::box(build_pattern(*body))}};
}

// pattern_comprehension: "[" pattern_element (^"WHERE" expression)? "|" expression "]"
[[gnu::noinline]] ast::Expr build_pattern_comprehension(const Pair& pair) {
  Inner inner = pair.inner();
  std::optional<Pair> element_pair = inner.next();
  if (!element_pair) fail("Pattern comprehension missing pattern");
  ast::PatternElement element = build_pattern_element(*element_pair);
  std::optional<ast::Expr> first;
  std::optional<ast::Expr> last;
  for (Pair expr : inner) {
    if (expr.rule() != Rule::expression) continue;
    ast::Expr built = build_expression(expr);
    if (!first) {
      first = std::move(built);
    } else {
      last = std::move(built);  // an expression between the first and the last is dropped
    }
  }
  if (!first) fail("Pattern comprehension missing projection");
  ast::Expr::PatternComprehension node{ast::box(std::move(element)), nullptr, nullptr};
  if (last) {
    node.where = ast::box(std::move(*first));
    node.projection = ast::box(std::move(*last));
  } else {
    node.projection = ast::box(std::move(*first));
  }
  return ast::Expr{std::move(node)};
}

template <class Node>
[[gnu::noinline]] ast::Expr build_subquery(const Pair& pair, const char* empty) {
  std::optional<Pair> body = pair.inner().peek();
  if (!body) fail(empty);
  return ast::Expr{Node{ast::box(build_regular_query(*body))}};
}

[[gnu::noinline]] ast::Expr build_list(const Pair& pair) {
  ast::Expr::List list;
  // Counted first, so that a long list is not moved each time its storage grows.
  list.items.reserve(count_inner(pair, Rule::expression));
  for (Pair item : pair.inner()) {
    if (item.rule() == Rule::expression) list.items.push_back(build_expression(item));
  }
  return ast::Expr{std::move(list)};
}

std::string strip_dollars(std::string_view text) {
  text.remove_prefix(std::min(text.find_first_not_of('$'), text.size()));
  return std::string(text);
}

}  // namespace

// atom: one of fifteen alternatives; parentheses make no node.
ast::Expr build_atom(const Pair& pair) {
  std::optional<Pair> inner = pair.inner().peek();
  if (!inner) fail("Empty atom");
  switch (inner->rule()) {
    case Rule::parenthesized_expr: {
      std::optional<Pair> expr = inner->inner().peek();
      if (!expr) fail("Empty paren expr");
      return build_expression(*expr);
    }
    case Rule::count_star:
      return ast::Expr{ast::Expr::CountStar{}};
    case Rule::function_invocation:
      return build_function_call(*inner);
    case Rule::reduce_expression:
      return build_reduce(*inner);
    case Rule::shortest_path_call:
      return build_shortest_path(*inner);
    case Rule::case_expression:
      return build_case(*inner);
    case Rule::list_comprehension:
      return build_list_comprehension(*inner);
    case Rule::quantifier_expression:
      return build_quantifier(*inner);
    case Rule::exists_subquery:
      return build_exists(*inner);
    case Rule::pattern_comprehension:
      return build_pattern_comprehension(*inner);
    case Rule::count_subquery:
      return build_subquery<ast::Expr::CountSubquery>(*inner, "Empty COUNT subquery");
    case Rule::collect_subquery:
      return build_subquery<ast::Expr::CollectSubquery>(*inner, "Empty COLLECT subquery");
    case Rule::literal:
      return build_literal(*inner);
    case Rule::parameter:
      return ast::Expr{ast::Expr::Parameter{strip_dollars(inner->text())}};
    case Rule::variable:
      return ast::Expr{ast::Expr::Variable{text_of(*inner)}};
    default:
      fail_rule("Unknown atom: ", inner->rule());
  }
}

// literal: float_literal / integer_literal / string_literal / boolean_literal / null_literal
//        / list_literal / map_literal
ast::Expr build_literal(const Pair& pair) {
  std::optional<Pair> value = pair.inner().peek();
  if (!value) fail("Empty literal");
  switch (value->rule()) {
    case Rule::integer_literal:
      // A value that does not fit 64 bits reads as 0.
      return ast::Expr{ast::Expr::Integer{read_integer(value->text()).value_or(0)}};
    case Rule::float_literal:
      return ast::Expr{ast::Expr::Float{read_float(value->text())}};
    case Rule::string_literal: {
      // Quotes dropped; no escapes are interpreted.
      std::string_view text = value->text();
      return ast::Expr{ast::Expr::String{
          std::string(text.size() >= 2 ? text.substr(1, text.size() - 2) : std::string_view())}};
    }
    case Rule::boolean_literal:
      return ast::Expr{ast::Expr::Boolean{keyword_text(*value) == "TRUE"}};
    case Rule::null_literal:
      return ast::Expr{ast::Expr::Null{}};
    case Rule::list_literal:
      return build_list(*value);
    case Rule::map_literal:
      return ast::Expr{ast::Expr::Map{build_map_literal(*value)}};
    default:
      fail_rule("Unknown literal: ", value->rule());
  }
}

}  // namespace quarlen::parser::builder
