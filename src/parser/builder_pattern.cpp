// Builds patterns: parts, elements, node and relationship steps, inline properties and map
// literals.

#include "parser/builder.h"

namespace quarlen::parser::builder {

// pattern: pattern_part ("," pattern_part)*
ast::Pattern build_pattern(const Pair& pair) {
  ast::Pattern pattern;
  pattern.parts.reserve(count_inner(pair, Rule::pattern_part));
  for (Pair part : pair.inner()) {
    if (part.rule() == Rule::pattern_part) pattern.parts.push_back(build_pattern_part(part));
  }
  return pattern;
}

// pattern_part: (variable "=")? pattern_element
ast::PatternPart build_pattern_part(const Pair& pair) {
  ast::PatternPart part;
  bool has_element = false;
  for (Pair inner : pair.inner()) {
    if (inner.rule() == Rule::pattern_element) {
      part.element = build_pattern_element(inner);
      has_element = true;
    } else if (inner.rule() == Rule::variable) {
      part.variable.emplace(inner.text());
    }
  }
  if (!has_element) fail("Pattern part missing element");
  return part;
}

// pattern_element: shortest_path_call / node_pattern (relationship_pattern node_pattern)*
// A shortest-path call written as a pattern element leaves no trace of the call.
ast::PatternElement build_pattern_element(const Pair& pair) {
  Inner inner = pair.inner();
  std::optional<Pair> first = inner.next();
  if (!first) fail("Pattern element missing node");
  ast::PatternElement element;
  if (first->rule() == Rule::shortest_path_call) {
    Inner call = first->inner();
    std::optional<Pair> start = call.next();
    if (!start) fail("shortestPath missing node");
    element.start = build_node_pattern(*start);
    build_chain(call, element);
    return element;
  }
  element.start = build_node_pattern(*first);
  build_chain(inner, element);
  return element;
}

void build_chain(Inner rest, ast::PatternElement& element) {
  std::size_t steps = 0;
  for (Pair step : rest) steps += step.rule() == Rule::relationship_pattern ? 1 : 0;
  element.chain.reserve(steps);
  std::optional<ast::RelationshipPattern> pending;
  for (Pair step : rest) {
    if (step.rule() == Rule::relationship_pattern) {
      pending = build_relationship_pattern(step);
    } else if (step.rule() == Rule::node_pattern) {
      ast::NodePattern node = build_node_pattern(step);
      if (pending) {
        element.chain.emplace_back(std::move(*pending), std::move(node));
        pending.reset();
      }
    }
  }
}

// node_pattern: "(" variable? node_labels? properties? ")"
ast::NodePattern build_node_pattern(const Pair& pair) {
  ast::NodePattern node;
  for (Pair inner : pair.inner()) {
    switch (inner.rule()) {
      case Rule::variable:
        node.variable.emplace(inner.text());
        break;
      case Rule::node_labels:
        node.labels.clear();
        node.label_starts.clear();
        read_names(inner, Rule::label_name, node.labels, node.label_starts);
        break;
      case Rule::properties:
        node.properties = build_properties(inner);
        break;
      default:
        break;
    }
  }
  return node;
}

// relationship_pattern: left_arrow? ("-" "[" variable? rel_types? range_literal? properties? "]"
//                       "-" right_arrow? / "--" right_arrow?)
// The direction is read from the pair's text, which begins with "<" exactly when a left_arrow is
// written and ends with ">" exactly when a right_arrow is; a head on the left wins over one on
// the right.
ast::RelationshipPattern build_relationship_pattern(const Pair& pair) {
  ast::RelationshipPattern rel;
  std::string_view text = pair.text();
  rel.direction = text.empty()          ? ast::Direction::Undirected
                  : text.front() == '<' ? ast::Direction::Incoming
                  : text.back() == '>'  ? ast::Direction::Outgoing
                                        : ast::Direction::Undirected;
  for (Pair inner : pair.inner()) {
    switch (inner.rule()) {
      case Rule::variable:
        rel.variable.emplace(inner.text());
        break;
      case Rule::rel_types:
        rel.rel_types.clear();
        rel.type_starts.clear();
        read_names(inner, Rule::rel_type_name, rel.rel_types, rel.type_starts);
        break;
      case Rule::range_literal:
        rel.range = build_range(inner);
        break;
      case Rule::properties:
        rel.properties = build_properties(inner);
        break;
      default:
        break;
    }
  }
  return rel;
}

// range_literal: "*" integer_literal? (".." integer_literal?)?
// `*n` is (n, n), `*a..b` is (a, b); a bound that is not written or does not read as a 64-bit
// integer is absent. The ".." leaves no pair, so a lone bound is placed by position: it is the
// lower one when it starts right after the "*" and its blanks, and stands for both when no ".."
// follows it.
ast::RangeBounds build_range(const Pair& pair) {
  std::optional<Pair> first;
  std::optional<Pair> second;
  for (Pair inner : pair.inner()) {
    if (inner.rule() != Rule::integer_literal) continue;
    (first ? second : first) = inner;
  }
  auto value = [](const std::optional<Pair>& bound) -> std::optional<std::int64_t> {
    if (!bound) return std::nullopt;
    return read_integer(bound->text());
  };
  if (!first) return {std::nullopt, std::nullopt};
  if (second) return {value(first), value(second)};
  std::string_view text = pair.text();
  if (skip_blanks(text, 1) != first->start() - pair.start()) return {std::nullopt, value(first)};
  if (word_follows(text, first->end() - pair.start(), "..")) return {value(first), std::nullopt};
  return {value(first), value(first)};
}

// properties: map_literal / parameter
ast::MapOrParam build_properties(const Pair& pair) {
  std::optional<Pair> value = pair.inner().peek();
  if (!value) fail("Empty properties");
  if (value->rule() == Rule::map_literal) {
    return ast::MapOrParam{ast::MapOrParam::Map{build_map_literal(*value), value->start()}};
  }
  if (value->rule() == Rule::parameter) {
    std::string_view name = value->text();
    name.remove_prefix(std::min(name.find_first_not_of('$'), name.size()));
    return ast::MapOrParam{ast::MapOrParam::Param{std::string(name)}};
  }
  fail("Unknown properties type");
}

// map_literal: "{" (property_key_value_pair ("," property_key_value_pair)*)? "}"
// A repeated key keeps its last value.
ast::ExprMap build_map_literal(const Pair& pair) {
  ast::ExprMap map;
  for (Pair entry : pair.inner()) {
    if (entry.rule() != Rule::property_key_value_pair) continue;
    Inner parts = entry.inner();
    std::optional<Pair> key = parts.next();
    if (!key) fail("Map missing key");
    std::optional<Pair> value = parts.next();
    if (!value) fail("Map missing value");
    map.insert_or_assign(text_of(*key), build_expression(*value));
  }
  return map;
}

}  // namespace quarlen::parser::builder
