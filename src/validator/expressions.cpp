// Expression checks: bound variables, property reads, function calls, scoped variables of
// comprehensions and quantifiers, subquery expressions, SKIP/LIMIT values and the aggregate test.

#include <string>
#include <type_traits>
#include <utility>

#include "parser/name_forms.h"
#include "validator/functions.h"
#include "validator/semantic.h"

namespace quarlen::validator {

namespace {

std::string expected_count(const FunctionSpec& spec) {
  if (spec.max_args == kNoMax) return "at least " + std::to_string(spec.min_args);
  if (spec.max_args == spec.min_args) return std::to_string(spec.min_args);
  return std::to_string(spec.min_args) + "-" + std::to_string(spec.max_args);
}

}  // namespace

struct SemanticValidator::ExprChecker {
  SemanticValidator& v;

  template <class T>
  void operator()(const T& e) {
    using E = ast::Expr;
    if constexpr (ast::kIsBinary<T>) {
      v.validate_expr(*e.left);
      v.validate_expr(*e.right);
    } else if constexpr (ast::kIsUnary<T>) {
      v.validate_expr(*e.operand);
    } else if constexpr (ast::kIsQuantifier<T>) {
      v.validate_expr(*e.list);
      bool bound_here = v.bind_scoped(e.variable);
      if (e.where) v.validate_expr(*e.where);
      v.release_scoped(e.variable, bound_here);
    } else if constexpr (std::is_same_v<T, E::List>) {
      for (const ast::Expr& item : e.items) v.validate_expr(item);
    } else if constexpr (std::is_same_v<T, E::Map>) {
      for (const auto& [key, value] : e.entries) v.validate_expr(value);
    } else if constexpr (std::is_same_v<T, E::Variable>) {
      if (v.bindings_.find(BareName(e.name).view()) == v.bindings_.end()) {
        v.push_error(DiagnosticCode::UnboundVariable, {e.name});
      }
    } else if constexpr (std::is_same_v<T, E::Property>) {
      if (const auto* base = e.expr->template as<E::Variable>()) {
        v.validate_property_access(base->name, std::span<const std::string>(&e.key, 1),
                                   std::span<const std::uint32_t>(&e.key_start, 1));
      }
      v.validate_expr(*e.expr);
    } else if constexpr (std::is_same_v<T, E::Subscript>) {
      v.validate_expr(*e.expr);
      v.validate_expr(*e.index);
    } else if constexpr (std::is_same_v<T, E::Slice>) {
      v.validate_expr(*e.expr);
      if (e.from) v.validate_expr(*e.from);
      if (e.to) v.validate_expr(*e.to);
    } else if constexpr (std::is_same_v<T, E::FunctionCall>) {
      v.validate_function_call(e);
      for (const ast::Expr& arg : e.args) v.validate_expr(arg);
    } else if constexpr (std::is_same_v<T, E::Case>) {
      if (e.subject) v.validate_expr(*e.subject);
      for (const ast::CaseAlternative& alt : e.whens) {
        v.validate_expr(alt.when);
        v.validate_expr(alt.then);
      }
      if (e.else_expr) v.validate_expr(*e.else_expr);
    } else if constexpr (std::is_same_v<T, E::ListComprehension>) {
      v.validate_expr(*e.list);
      bool bound_here = v.bind_scoped(e.variable);
      if (e.where) v.validate_expr(*e.where);
      if (e.projection) v.validate_expr(*e.projection);
      v.release_scoped(e.variable, bound_here);
    } else if constexpr (std::is_same_v<T, E::Reduce>) {
      v.validate_expr(*e.init);
      v.validate_expr(*e.list);
      bool accumulator_here = v.bind_scoped(e.accumulator);
      bool variable_here = v.bind_scoped(e.variable);
      v.validate_expr(*e.expr);
      v.release_scoped(e.accumulator, accumulator_here);
      v.release_scoped(e.variable, variable_here);
    } else if constexpr (std::is_same_v<T, E::ShortestPath>) {
      v.validate_pattern_element(*e.element);
    } else if constexpr (std::is_same_v<T, E::PatternComprehension>) {
      Bindings saved = v.bindings_;
      v.collect_node_bindings(e.element->start);
      for (const ast::PatternStep& step : e.element->chain) {
        v.collect_rel_bindings(step.relationship);
        v.collect_node_bindings(step.node);
      }
      v.validate_pattern_element(*e.element);
      if (e.where) v.validate_expr(*e.where);
      v.validate_expr(*e.projection);
      v.bindings_ = std::move(saved);
    } else if constexpr (std::is_same_v<T, E::Exists>) {
      Bindings saved = v.bindings_;
      if (const auto* p = std::get_if<ast::ExistsSubquery::Pattern>(&e.subquery->node)) {
        v.collect_pattern_bindings(p->pattern.parts);
        for (const ast::PatternPart& part : p->pattern.parts) {
          v.validate_pattern_element(part.element);
        }
      } else {
        v.validate_regular_query(std::get<ast::ExistsSubquery::Query>(e.subquery->node).query);
      }
      v.bindings_ = std::move(saved);
    } else if constexpr (std::is_same_v<T, E::CountSubquery> ||
                         std::is_same_v<T, E::CollectSubquery>) {
      Bindings saved = v.bindings_;
      v.validate_regular_query(*e.query);
      v.bindings_ = std::move(saved);
    } else {
      // Literals, parameters and count(*) have nothing to check.
      static_assert(std::is_same_v<T, E::Integer> || std::is_same_v<T, E::Float> ||
                    std::is_same_v<T, E::String> || std::is_same_v<T, E::Boolean> ||
                    std::is_same_v<T, E::Null> || std::is_same_v<T, E::Parameter> ||
                    std::is_same_v<T, E::CountStar>);
    }
  }
};

void SemanticValidator::validate_expr(const ast::Expr& expr) {
  if (written_as_items_ != nullptr && written_as_items_->contains(&expr)) {
    // A repeated item expression is checked as the item was, in the scope before the projection.
    auto* found = std::exchange(written_as_items_, nullptr);
    std::swap(bindings_, *before_projection_);
    std::visit(ExprChecker{*this}, expr.node);
    std::swap(bindings_, *before_projection_);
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

bool SemanticValidator::contains_aggregate(const ast::Expr& expr) {
  using E = ast::Expr;
  return std::visit(
      [](const auto& e) -> bool {
        using T = std::decay_t<decltype(e)>;
        if constexpr (std::is_same_v<T, E::CountStar>) {
          return true;
        } else if constexpr (ast::kIsBinary<T>) {
          return contains_aggregate(*e.left) || contains_aggregate(*e.right);
        } else if constexpr (std::is_same_v<T, E::Not> || std::is_same_v<T, E::IsNull> ||
                             std::is_same_v<T, E::IsNotNull> || std::is_same_v<T, E::Neg>) {
          return contains_aggregate(*e.operand);
        } else if constexpr (std::is_same_v<T, E::FunctionCall>) {
          const FunctionSpec* spec = find_function(e.name);
          if (spec != nullptr && spec->is_aggregate) return true;
          for (const ast::Expr& arg : e.args) {
            if (contains_aggregate(arg)) return true;
          }
          return false;
        } else if constexpr (std::is_same_v<T, E::List>) {
          for (const ast::Expr& item : e.items) {
            if (contains_aggregate(item)) return true;
          }
          return false;
        } else if constexpr (std::is_same_v<T, E::Map>) {
          for (const auto& [key, value] : e.entries) {
            if (contains_aggregate(value)) return true;
          }
          return false;
        } else if constexpr (std::is_same_v<T, E::Property>) {
          return contains_aggregate(*e.expr);
        } else if constexpr (std::is_same_v<T, E::Subscript>) {
          return contains_aggregate(*e.expr) || contains_aggregate(*e.index);
        } else if constexpr (std::is_same_v<T, E::Case>) {
          if (e.subject && contains_aggregate(*e.subject)) return true;
          for (const ast::CaseAlternative& alt : e.whens) {
            if (contains_aggregate(alt.when) || contains_aggregate(alt.then)) return true;
          }
          return e.else_expr && contains_aggregate(*e.else_expr);
        } else {
          // Literals, variables, parameters, slices, and the scoped and subquery kinds are not
          // searched.
          return false;
        }
      },
      expr.node);
}

}  // namespace quarlen::validator
