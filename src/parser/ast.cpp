#include "parser/ast.h"

namespace quarlen::parser::ast {

namespace {

// Moves out one boxed child expression of `e`, if it has any; null otherwise.
Box<Expr> detach_child(Expr& e) {
  Box<Expr> out;
  auto take = [&out](Box<Expr>& child) {
    if (!out && child) out = std::move(child);
  };
  std::visit(
      [&take](auto& n) {
        using T = std::remove_cvref_t<decltype(n)>;
        if constexpr (requires {
                        n.left;
                        n.right;
                      }) {
          take(n.left);
          take(n.right);
        } else if constexpr (requires { n.operand; }) {
          take(n.operand);
        } else if constexpr (std::is_same_v<T, Expr::Property>) {
          take(n.expr);
        } else if constexpr (std::is_same_v<T, Expr::Subscript>) {
          take(n.expr);
          take(n.index);
        } else if constexpr (std::is_same_v<T, Expr::Slice>) {
          take(n.expr);
          take(n.from);
          take(n.to);
        } else if constexpr (std::is_same_v<T, Expr::Case>) {
          take(n.subject);
          take(n.else_expr);
        } else if constexpr (std::is_same_v<T, Expr::ListComprehension>) {
          take(n.list);
          take(n.where);
          take(n.projection);
        } else if constexpr (std::is_same_v<T, Expr::Reduce>) {
          take(n.init);
          take(n.list);
          take(n.expr);
        } else if constexpr (std::is_same_v<T, Expr::PatternComprehension>) {
          take(n.where);
          take(n.projection);
        } else if constexpr (requires {
                               n.variable;
                               n.list;
                               n.where;
                             }) {
          take(n.list);
          take(n.where);
        }
      },
      e.node);
  return out;
}

// Whether an expression of the kind at variant position `index` can hold a boxed child
// expression (the kinds detach_child takes apart).
constexpr bool may_hold_child(std::size_t index) {
  switch (static_cast<ExprKind>(index)) {
    case ExprKind::Integer:
    case ExprKind::Float:
    case ExprKind::String:
    case ExprKind::Boolean:
    case ExprKind::Null:
    case ExprKind::List:
    case ExprKind::Map:
    case ExprKind::Variable:
    case ExprKind::Parameter:
    case ExprKind::FunctionCall:
    case ExprKind::CountStar:
    case ExprKind::ShortestPath:
    case ExprKind::Exists:
    case ExprKind::CountSubquery:
    case ExprKind::CollectSubquery:
      return false;
    default:
      return index < kExprKindCount;
  }
}

}  // namespace

// A chain such as ((a + b) + c) + d is built in a loop, so it is released in one too: each step
// detaches one child, frees its parent (whose other children are released by their own
// destructors), and goes on with the detached child. No heap memory is needed.
Expr::~Expr() {
  if (!may_hold_child(node.index())) return;  // most nodes are leaves: nothing to unchain
  Box<Expr> next = detach_child(*this);
  while (next) {
    Box<Expr> after = detach_child(*next);
    next.reset();
    next = std::move(after);
  }
}

}  // namespace quarlen::parser::ast
