// Expression checks: bound variables, property reads, function calls, scoped variables of
// comprehensions and quantifiers, subquery expressions, SKIP/LIMIT values and the aggregate test.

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

  // Runs `body` in a frame of its own that sees the whole scope; what it binds is gone after.
  template <class Body>
  void in_frame(Body&& body) {
    const std::size_t depth = v.scope_.depth();
    v.scope_.open(Scope::Sees::Everything);
    body();
    v.scope_.close_to(depth);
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
        ast::for_each_child_in_scope(e, check, v);
      });
    } else if constexpr (std::is_same_v<T, E::Reduce>) {
      ast::for_each_child_before_scope(e, check, v);
      in_frame([&] {
        v.bind_scoped(e.accumulator);
        v.bind_scoped(e.variable);
        ast::for_each_child_in_scope(e, check, v);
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
      v.validate_pattern_element(*e.element);
    } else if constexpr (std::is_same_v<T, E::PatternComprehension>) {
      in_frame([&] {
        bind_element(*e.element, v);
        v.validate_pattern_element(*e.element);
        ast::for_each_child(e, check, v);  // WHERE and the projection
      });
    } else if constexpr (std::is_same_v<T, E::Exists>) {
      in_frame([&] {
        v.collect_pattern_bindings(e.pattern->parts);
        for (const ast::PatternPart& part : e.pattern->parts) {
          v.validate_pattern_element(part.element);
        }
      });
    } else if constexpr (std::is_same_v<T, E::CountSubquery> ||
                         std::is_same_v<T, E::CollectSubquery>) {
      // Every UNION branch sees the enclosing scope, as the first does.
      v.validate_regular_query(*e.query, Branches::Enclosed, nullptr);
    } else if constexpr (ast::kIsOneOf<T, E::Integer, E::Float, E::String, E::Boolean, E::Null,
                                       E::Parameter, E::CountStar>) {
      // Literals, parameters and count(*) have nothing to check.
    } else {
      static_assert(ast::kUnhandledKind<T>, "the checker does not say what to check in this kind");
    }
  }
};

void SemanticValidator::validate_expr(const ast::Expr& expr) {
  if (written_as_items_ != nullptr && written_as_items_->contains(&expr)) {
    // A repeated item expression is checked as the item was, in the scope before the projection.
    auto* found = std::exchange(written_as_items_, nullptr);
    const std::size_t depth = scope_.depth();
    scope_.open_view(items_see_);
    std::visit(ExprChecker{*this}, expr.node);
    scope_.close_to(depth);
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
    default:
      validate_expr(expr);
      return;
  }
  push_error(code, {context});
}

void SemanticValidator::validate_property_values(const ast::MapOrParam::Map& map) {
  for (const auto& entry : map.entries) validate_expr(entry.second);
}

bool SemanticValidator::contains_aggregate(const ast::Expr& expr) {
  using E = ast::Expr;
  return std::visit(
      [](const auto& e) -> bool {
        using T = std::decay_t<decltype(e)>;
        if constexpr (std::is_same_v<T, E::CountStar>) {
          return true;
        } else if constexpr (std::is_same_v<T, E::FunctionCall>) {
          const FunctionSpec* spec = find_function(e.name);
          if (spec != nullptr && spec->is_aggregate) return true;
          return ast::any_child(e, contains_aggregate);
        } else if constexpr (ast::kIsBinary<T> || ast::kIsUnary<T> || ast::kIsQuantifier<T> ||
                             ast::kIsOneOf<T, E::List, E::Map, E::Property, E::Subscript, E::Slice,
                                           E::Case, E::ListComprehension>) {
          // A slice, comprehension or quantifier opens no aggregation scope: an aggregate in
          // any of its parts, list and body alike, is one of the expression around it.
          return ast::any_child(e, contains_aggregate);
        } else if constexpr (std::is_same_v<T, E::Reduce>) {
          // Its initial value and its list, as above; its step is not searched.
          return ast::any_child_before_scope(e, contains_aggregate);
        } else if constexpr (ast::kIsOneOf<T, E::Integer, E::Float, E::String, E::Boolean, E::Null,
                                           E::Variable, E::Parameter, E::ShortestPath,
                                           E::PatternComprehension, E::Exists, E::CountSubquery,
                                           E::CollectSubquery>) {
          // Literals, variables and parameters hold none; a pattern or a subquery aggregates in a
          // scope of its own.
          return false;
        } else {
          static_assert(ast::kUnhandledKind<T>,
                        "the aggregate test does not say how to search "
                        "this kind");
        }
      },
      expr.node);
}

}  // namespace quarlen::validator
