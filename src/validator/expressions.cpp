// Expression checks: bound variables, property reads, function calls, scoped variables of
// comprehensions and quantifiers, subquery expressions, SKIP/LIMIT values, and where an aggregate
// may stand.

#include <string>
#include <type_traits>
#include <utility>

#include "parser/expr_children.h"
#include "parser/name_forms.h"
#include "parser/tree_walk.h"
#include "validator/functions.h"
#include "validator/semantic.h"

namespace quarlen::validator {

namespace {

using parser::BareName;

std::string expected_count(const FunctionSpec& spec) {
  if (spec.max_args == kNoMax) return "at least " + std::to_string(spec.min_args);
  if (spec.max_args == spec.min_args) return std::to_string(spec.min_args);
  return std::to_string(spec.min_args) + "-" + std::to_string(spec.max_args);
}

// What an E602 calls the parts of a kind that are evaluated once per list element: a list
// comprehension's WHERE and projection, a quantifier's predicate, REDUCE's step.
template <class T>
constexpr std::string_view per_element_context() {
  if constexpr (std::is_same_v<T, ast::Expr::ListComprehension>) {
    return "list comprehension";
  } else if constexpr (ast::kIsQuantifier<T>) {
    return "quantifier";
  } else {
    static_assert(std::is_same_v<T, ast::Expr::Reduce>);
    return "REDUCE";
  }
}

constexpr std::string_view kPatternComprehension = "pattern comprehension";
constexpr std::string_view kExists = "EXISTS";

std::string_view shortest_path_context(const ast::Expr::ShortestPath& e) {
  using namespace std::string_view_literals;
  return e.all ? "allShortestPaths"sv : "shortestPath"sv;
}

}  // namespace

struct SemanticValidator::ExprChecker {
  SemanticValidator& v;

  // Checks one child expression; a function rather than a closure (see for_each_child).
  static void check(const ast::Expr& child, SemanticValidator& v) { v.validate_expr(child); }

  // Binds the variables of a pattern comprehension's pattern. Out of line, so that the walk's
  // handlers take no room in the frames of the expression walk's recursion.
  [[gnu::noinline]] static void bind_element(const ast::PatternElement& element,
                                             SemanticValidator& v) {
    ast::walk_pattern_element(
        element, [&v](const ast::NodePattern& node) { v.collect_node_bindings(node); },
        [&v](const ast::RelationshipPattern& rel, const ast::NodePattern&,
             const ast::NodePattern&) { v.collect_rel_bindings(rel); });
  }

  // Runs `body` in a scoped frame of its own; what it binds is gone after.
  template <class Body>
  void in_frame(Body&& body) {
    const Scope::Mark mark = v.scope_.open_scoped();
    body();
    v.scope_.close(mark);
  }

  // Runs `body`, the parts of a kind evaluated per list element, where an aggregate is refused.
  template <class Body>
  void per_element(std::string_view context, Body&& body) {
    AggregateSite site{context, v.findings_.place()};
    v.at_aggregate_site(&site, body);
  }

  template <class T>
  void operator()(const T& e) {
    using E = ast::Expr;
    if constexpr (ast::kIsBinary<T> || ast::kIsUnary<T> ||
                  ast::kIsOneOf<T, E::List, E::Map, E::Subscript, E::Slice, E::Case>) {
      ast::for_each_child(e, check, v);
    } else if constexpr (ast::kIsQuantifier<T> || std::is_same_v<T, E::ListComprehension>) {
      ast::for_each_child_before_scope(e, check, v);
      in_frame([&] {
        v.bind_scoped(e.variable);
        per_element(per_element_context<T>(), [&] { ast::for_each_child_in_scope(e, check, v); });
      });
    } else if constexpr (std::is_same_v<T, E::Reduce>) {
      ast::for_each_child_before_scope(e, check, v);
      in_frame([&] {
        v.bind_scoped(e.accumulator);
        v.bind_scoped(e.variable);
        per_element(per_element_context<T>(), [&] { ast::for_each_child_in_scope(e, check, v); });
      });
    } else if constexpr (std::is_same_v<T, E::Variable>) {
      v.check_bound(e.name);
    } else if constexpr (std::is_same_v<T, E::Property>) {
      if (const auto* base = e.expr->template as<E::Variable>()) {
        v.validate_property_access(base->name, std::span<const std::string>(&e.key, 1),
                                   std::span<const std::uint32_t>(&e.key_start, 1));
      }
      ast::for_each_child(e, check, v);
    } else if constexpr (std::is_same_v<T, E::FunctionCall>) {
      v.validate_function_call(e);
      ast::for_each_child(e, check, v);
    } else if constexpr (std::is_same_v<T, E::ShortestPath>) {
      v.validate_pattern_element(*e.element, shortest_path_context(e));
    } else if constexpr (std::is_same_v<T, E::PatternComprehension>) {
      in_frame([&] {
        bind_element(*e.element, v);
        v.validate_pattern_element(*e.element, kPatternComprehension);
        // WHERE and the projection
        per_element(kPatternComprehension, [&] { ast::for_each_child(e, check, v); });
      });
    } else if constexpr (std::is_same_v<T, E::Exists>) {
      in_frame([&] {
        v.collect_pattern_bindings(e.pattern->parts);
        for (const ast::PatternPart& part : e.pattern->parts) {
          v.validate_pattern_element(part.element, kExists);
        }
      });
    } else if constexpr (std::is_same_v<T, E::CountSubquery> ||
                         std::is_same_v<T, E::CollectSubquery>) {
      // Every UNION branch sees the enclosing scope, as the first does, through every WITH. The
      // subquery aggregates in its own clauses.
      v.at_aggregate_site(
          nullptr, [&] { v.validate_regular_query(*e.query, Scope::Query::Expression, nullptr); });
    } else if constexpr (std::is_same_v<T, E::CountStar>) {
      v.note_aggregate();
    } else if constexpr (ast::kIsOneOf<T, E::Integer, E::Float, E::String, E::Boolean, E::Null,
                                       E::Parameter>) {
      // Literals and parameters have nothing to check.
    } else {
      static_assert(ast::kUnhandledKind<T>, "the checker does not say what to check in this kind");
    }
  }
};

void SemanticValidator::validate_expr(const ast::Expr& expr) {
  if (written_as_items_ != nullptr && written_as_items_->contains(&expr)) {
    // A repeated item expression is checked as the item was, in the scope before the projection.
    auto* found = std::exchange(written_as_items_, nullptr);
    const Scope::Mark mark = scope_.open_item_view();
    std::visit(ExprChecker{*this}, expr.node);
    scope_.close(mark);
    written_as_items_ = found;
    return;
  }
  std::visit(ExprChecker{*this}, expr.node);
}

void SemanticValidator::validate_function_call(const ast::Expr::FunctionCall& call) {
  const FunctionSpec* spec = find_function(call.name);
  if (spec == nullptr) {
    push_warning(DiagnosticCode::UnknownFunction, {call.name});
    return;
  }
  if (spec->is_aggregate) note_aggregate();
  std::size_t n = call.args.size();
  if (n < spec->min_args || (spec->max_args != kNoMax && n > spec->max_args)) {
    push_error(DiagnosticCode::WrongArity, {call.name, expected_count(*spec), std::to_string(n)});
  }
  if (call.distinct && !spec->is_aggregate) {
    push_warning(DiagnosticCode::DistinctOnNonAggregate, {call.name});
  }
  if (spec->is_numeric_aggregate) {
    for (const ast::Expr& arg : call.args) {
      if (arg.is<ast::Expr::String>()) {
        push_error(DiagnosticCode::AggregateStringArg, {call.name});
      }
    }
  }
}

void SemanticValidator::validate_pagination_expr(const ast::Expr& expr, std::string_view context) {
  DiagnosticCode code;
  switch (expr.kind()) {
    case ast::ExprKind::String:
      code = DiagnosticCode::PaginationTypeString;
      break;
    case ast::ExprKind::Boolean:
      code = DiagnosticCode::PaginationTypeBool;
      break;
    case ast::ExprKind::Null:
      code = DiagnosticCode::PaginationTypeNull;
      break;
    case ast::ExprKind::Float:
      code = DiagnosticCode::PaginationTypeFloat;
      break;
    case ast::ExprKind::Integer:
    case ast::ExprKind::Parameter:
      return;  // nothing to check
    default:
      validate_refusing_aggregates(expr, context);
      return;
  }
  push_error(code, {context});
}

void SemanticValidator::note_first_aggregate() {
  AggregateSite* site = aggregate_site_;
  site->found = true;
  if (site->context.empty()) return;
  findings_.push_error_at(
      site->place, DiagnosticCode::AggregateInForbiddenContext,
      format_message(DiagnosticCode::AggregateInForbiddenContext, {site->context}));
}

void SemanticValidator::validate_property_values(const ast::MapOrParam::Map& map,
                                                 std::string_view context) {
  for (const auto& entry : map.entries) {
    // Most values are literals or parameters, which hold nothing to check.
    switch (entry.second.kind()) {
      case ast::ExprKind::Integer:
      case ast::ExprKind::Float:
      case ast::ExprKind::String:
      case ast::ExprKind::Boolean:
      case ast::ExprKind::Null:
      case ast::ExprKind::Parameter:
        continue;
      default:
        validate_refusing_aggregates(entry.second, context);
    }
  }
}

// Finds the aggregates of an expression that is not otherwise checked, at the sites the
// expression walk would give them, and checks nothing else.
struct SemanticValidator::AggregateFinder {
  SemanticValidator& v;

  static void find(const ast::Expr& expr, SemanticValidator& v) {
    std::visit(AggregateFinder{v}, expr.node);
  }

  template <class Body>
  void at_site(std::string_view context, Body&& body) {
    AggregateSite site{context, v.findings_.place()};
    v.at_aggregate_site(&site, body);
  }

  // The values of a pattern's property maps, each a site of its own.
  void find_in_pattern(const ast::PatternElement& element, std::string_view context) {
    auto values = [&](const std::optional<ast::MapOrParam>& properties) {
      const auto* map = properties ? std::get_if<ast::MapOrParam::Map>(&properties->node) : nullptr;
      if (map == nullptr) return;
      for (const auto& entry : map->entries) at_site(context, [&] { find(entry.second, v); });
    };
    ast::walk_pattern_element(
        element, [&](const ast::NodePattern& node) { values(node.properties); },
        [&](const ast::RelationshipPattern& rel, const ast::NodePattern&, const ast::NodePattern&) {
          values(rel.properties);
        });
  }

  template <class T>
  void operator()(const T& e) {
    using E = ast::Expr;
    if constexpr (std::is_same_v<T, E::CountStar>) {
      v.note_aggregate();
    } else if constexpr (std::is_same_v<T, E::FunctionCall>) {
      const FunctionSpec* spec = find_function(e.name);
      if (spec != nullptr && spec->is_aggregate) v.note_aggregate();
      ast::for_each_child(e, find, v);
    } else if constexpr (ast::kIsQuantifier<T> ||
                         ast::kIsOneOf<T, E::ListComprehension, E::Reduce>) {
      ast::for_each_child_before_scope(e, find, v);
      at_site(per_element_context<T>(), [&] { ast::for_each_child_in_scope(e, find, v); });
    } else if constexpr (std::is_same_v<T, E::PatternComprehension>) {
      find_in_pattern(*e.element, kPatternComprehension);
      at_site(kPatternComprehension, [&] { ast::for_each_child(e, find, v); });
    } else if constexpr (std::is_same_v<T, E::ShortestPath>) {
      find_in_pattern(*e.element, shortest_path_context(e));
    } else if constexpr (std::is_same_v<T, E::Exists>) {
      for (const ast::PatternPart& part : e.pattern->parts) find_in_pattern(part.element, kExists);
    } else if constexpr (ast::kIsOneOf<T, E::CountSubquery, E::CollectSubquery>) {
      // A subquery aggregates in its own clauses.
    } else {
      ast::for_each_child(e, find, v);
    }
  }
};

void SemanticValidator::refuse_aggregates_in_arguments(const ast::ProcedureCall& call) {
  for (const ast::Expr& arg : call.args) {
    AggregateSite site{"CALL", findings_.place()};
    at_aggregate_site(&site, [&] { AggregateFinder::find(arg, *this); });
  }
}

}  // namespace quarlen::validator
