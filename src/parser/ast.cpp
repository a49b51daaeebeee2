#include "parser/ast.h"

#include "parser/expr_children.h"

namespace quarlen::parser::ast {

namespace {

// Moves out the first boxed child expression of `e` that is present, if any; null otherwise.
Box<Expr> detach_child(Expr& e) {
  Box<Expr> out;
  std::visit(
      [&out](auto& n) {
        for_each_slot(n, [&out](auto& slot) {
          if constexpr (std::is_same_v<std::remove_cvref_t<decltype(slot)>, Box<Expr>>) {
            if (!out && slot) out = std::move(slot);
          }
        });
      },
      e.node);
  return out;
}

// Whether an expression of the kind at each variant position can hold a boxed child expression
// (the kinds detach_child takes apart).
constexpr bool kMayHoldChild[] = {
#define X(name) kHoldsBoxedChild<Expr::name>,
#include "parser/expr_kinds.def"
#undef X
};

constexpr bool may_hold_child(std::size_t index) {
  return index < kExprKindCount && kMayHoldChild[index];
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
