#pragma once

// Which children each expression kind holds: the one list every walk over an expression uses.
//
// `ExprChildren<T>` names, in written order, each member of node type T that holds a child: a
// `Box<Expr>` (null when an optional part is absent), a list or map of expressions, a CASE's
// alternatives, or a part that is not an expression (a pattern element, an EXISTS pattern, a
// subquery). There is no general entry, so a new kind fails to compile until it has one (ast.cpp
// builds a table over every kind). Walks that treat kinds differently test the kinds they handle
// and end in `static_assert(kUnhandledKind<T>)`, so a new kind also needs a decision in each walk.

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>
#include <vector>

#include "parser/ast.h"
#include "parser/name_forms.h"

namespace quarlen::parser::ast {

// The members of a node type that hold its children, as pointers to members. `Slots` names the
// list itself, so that `ExprChildren<T>::Slots` is the plain list.
template <auto... Members>
struct ChildSlots {
  using Slots = ChildSlots;
};

template <class T>
struct ExprChildren;

// clang-format off
template <> struct ExprChildren<Expr::Integer> : ChildSlots<> {};
template <> struct ExprChildren<Expr::Float> : ChildSlots<> {};
template <> struct ExprChildren<Expr::String> : ChildSlots<> {};
template <> struct ExprChildren<Expr::Boolean> : ChildSlots<> {};
template <> struct ExprChildren<Expr::Null> : ChildSlots<> {};
template <> struct ExprChildren<Expr::List> : ChildSlots<&Expr::List::items> {};
template <> struct ExprChildren<Expr::Map> : ChildSlots<&Expr::Map::entries> {};
template <> struct ExprChildren<Expr::Variable> : ChildSlots<> {};
template <> struct ExprChildren<Expr::Property> : ChildSlots<&Expr::Property::expr> {};
template <> struct ExprChildren<Expr::Subscript>
    : ChildSlots<&Expr::Subscript::expr, &Expr::Subscript::index> {};
template <> struct ExprChildren<Expr::Slice>
    : ChildSlots<&Expr::Slice::expr, &Expr::Slice::from, &Expr::Slice::to> {};
template <> struct ExprChildren<Expr::Parameter> : ChildSlots<> {};
template <ExprKind K> struct ExprChildren<BinaryExpr<K>>
    : ChildSlots<&BinaryExpr<K>::left, &BinaryExpr<K>::right> {};
template <ExprKind K> struct ExprChildren<UnaryExpr<K>> : ChildSlots<&UnaryExpr<K>::operand> {};
template <> struct ExprChildren<Expr::FunctionCall> : ChildSlots<&Expr::FunctionCall::args> {};
template <> struct ExprChildren<Expr::CountStar> : ChildSlots<> {};
template <> struct ExprChildren<Expr::Case>
    : ChildSlots<&Expr::Case::subject, &Expr::Case::whens, &Expr::Case::else_expr> {};
template <> struct ExprChildren<Expr::ListComprehension>
    : ChildSlots<&Expr::ListComprehension::list, &Expr::ListComprehension::where,
                 &Expr::ListComprehension::projection> {};
template <ExprKind K> struct ExprChildren<QuantifierExpr<K>>
    : ChildSlots<&QuantifierExpr<K>::list, &QuantifierExpr<K>::where> {};
template <> struct ExprChildren<Expr::Reduce>
    : ChildSlots<&Expr::Reduce::init, &Expr::Reduce::list, &Expr::Reduce::expr> {};
template <> struct ExprChildren<Expr::ShortestPath> : ChildSlots<&Expr::ShortestPath::element> {};
template <> struct ExprChildren<Expr::PatternComprehension>
    : ChildSlots<&Expr::PatternComprehension::element, &Expr::PatternComprehension::where,
                 &Expr::PatternComprehension::projection> {};
template <> struct ExprChildren<Expr::Exists> : ChildSlots<&Expr::Exists::pattern> {};
template <> struct ExprChildren<Expr::CountSubquery> : ChildSlots<&Expr::CountSubquery::query> {};
template <> struct ExprChildren<Expr::CollectSubquery>
    : ChildSlots<&Expr::CollectSubquery::query> {};

// For the kinds that bind variables of their own: how many of their children, from the first, are
// read before the variables are bound; the rest are in the variables' scope. (A pattern
// comprehension binds with its pattern, which is not an expression child.)
template <class T>
struct ExprScope;
template <> struct ExprScope<Expr::ListComprehension> {  // the list; then WHERE, the projection
  static constexpr std::size_t kChildrenBefore = 1;
};
template <ExprKind K> struct ExprScope<QuantifierExpr<K>> {  // the list; then WHERE
  static constexpr std::size_t kChildrenBefore = 1;
};
template <> struct ExprScope<Expr::Reduce> {  // the initial value and the list; then the step
  static constexpr std::size_t kChildrenBefore = 2;
};
// clang-format on

// Whether T is one of Kinds, for walks that list the kinds a branch handles.
template <class T, class... Kinds>
inline constexpr bool kIsOneOf = (std::is_same_v<T, Kinds> || ...);

// For the last branch of a walk's kind tests: false for every kind, so a kind no branch names
// stops the build there.
template <class T>
inline constexpr bool kUnhandledKind = false;

namespace detail {

template <class Node, auto... Members, class F>
void for_each_slot(Node& node, ChildSlots<Members...>, F& f) {
  (f(node.*Members), ...);
}

template <auto... Members>
constexpr std::size_t slot_count(ChildSlots<Members...>) {
  return sizeof...(Members);
}

constexpr bool slot_in(std::size_t index, std::size_t from, std::size_t to) {
  return from <= index && index < to;
}

template <class M>
struct MemberType;
template <class Class, class M>
struct MemberType<M Class::*> {
  using type = M;
};

template <auto... Members>
constexpr bool holds_boxed_expr(ChildSlots<Members...>) {
  return (std::is_same_v<typename MemberType<decltype(Members)>::type, Box<Expr>> || ...);
}

// Whether f(child, args...) holds for an expression in one slot, in written order, stopping at
// the first that does; with Stop false, f returns nothing and every expression is visited. Parts
// that are not expressions hold none.
template <bool Stop, class F, class... Args>
bool each_in(const Expr& child, F& f, Args&... args) {
  if constexpr (Stop) {
    return f(child, args...);
  } else {
    f(child, args...);
    return false;
  }
}
template <bool Stop, class F, class... Args>
bool each_in_slot(const Box<Expr>& child, F& f, Args&... args) {
  return child && each_in<Stop>(*child, f, args...);
}
template <bool Stop, class F, class... Args>
bool each_in_slot(const std::vector<Expr>& children, F& f, Args&... args) {
  for (const Expr& child : children) {
    if (each_in<Stop>(child, f, args...)) return true;
  }
  return false;
}
template <bool Stop, class F, class... Args>
bool each_in_slot(const ExprMap& children, F& f, Args&... args) {
  for (const auto& entry : children) {
    if (each_in<Stop>(entry.second, f, args...)) return true;
  }
  return false;
}
template <bool Stop, class F, class... Args>
bool each_in_slot(const std::vector<CaseAlternative>& alternatives, F& f, Args&... args) {
  for (const CaseAlternative& alternative : alternatives) {
    if (each_in<Stop>(alternative.when, f, args...) ||
        each_in<Stop>(alternative.then, f, args...)) {
      return true;
    }
  }
  return false;
}
template <bool Stop, class F, class... Args>
bool each_in_slot(const Box<PatternElement>&, F&, Args&...) {
  return false;
}
template <bool Stop, class F, class... Args>
bool each_in_slot(const Box<Pattern>&, F&, Args&...) {
  return false;
}
template <bool Stop, class F, class... Args>
bool each_in_slot(const Box<RegularQuery>&, F&, Args&...) {
  return false;
}

template <bool Stop, bool In, class Slot, class F, class... Args>
bool each_in_slot_if(const Slot& slot, F& f, Args&... args) {
  if constexpr (In) {
    return each_in_slot<Stop>(slot, f, args...);
  } else {
    return false;
  }
}

// Whether two slots hold children that pair up, and pred(a, b, args...) holds for every pair:
// boxed children both present (or both absent), lists of one length paired by position, maps
// with the same keys paired by key (compared bare), CASE alternatives of one number paired WHEN
// with WHEN and THEN with THEN. Stops at the first pair that differs. Parts that are not
// expressions never pair.
template <class Pred, class... Args>
bool pairs_in_slot(const Box<Expr>& a, const Box<Expr>& b, Pred& pred, Args&... args) {
  if (!a || !b) return !a && !b;
  return pred(*a, *b, args...);
}
template <class Pred, class... Args>
bool pairs_in_slot(const std::vector<Expr>& a, const std::vector<Expr>& b, Pred& pred,
                   Args&... args) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    if (!pred(a[i], b[i], args...)) return false;
  }
  return true;
}
// The entry of `map` whose key is the same name as the written key `written`: a and `a` are one
// key. A bare name has two written forms, itself and in backticks (a backtick inside doubled).
inline ExprMap::const_iterator find_same_key(const ExprMap& map, std::string_view written) {
  auto it = map.find(written);
  if (it != map.end()) return it;
  BareName bare(written);
  if (bare.view() != written) {
    it = map.find(bare.view());
    if (it != map.end()) return it;
  }
  std::string quoted = "`";
  for (char c : bare.view()) {
    if (c == '`') quoted += '`';
    quoted += c;
  }
  quoted += '`';
  return quoted != written ? map.find(quoted) : map.end();
}
template <class Pred, class... Args>
bool pairs_in_slot(const ExprMap& a, const ExprMap& b, Pred& pred, Args&... args) {
  if (a.size() != b.size()) return false;
  for (const auto& entry : a) {
    auto it = find_same_key(b, entry.first);
    if (it == b.end()) return false;
    // An entry of `b` pairs with one entry of `a` only: a key of `b` reached through its other
    // written form must not be written that way in `a` as well (a map may hold both forms).
    if (it->first != entry.first && a.contains(it->first)) return false;
    if (!pred(entry.second, it->second, args...)) return false;
  }
  return true;
}
template <class Pred, class... Args>
bool pairs_in_slot(const std::vector<CaseAlternative>& a, const std::vector<CaseAlternative>& b,
                   Pred& pred, Args&... args) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    if (!pred(a[i].when, b[i].when, args...) || !pred(a[i].then, b[i].then, args...)) {
      return false;
    }
  }
  return true;
}
template <class Part, class Pred, class... Args>
bool pairs_in_slot(const Box<Part>&, const Box<Part>&, Pred&, Args&...) {
  return false;
}

template <class Slots>
struct AllChildPairs;
template <auto... Members>
struct AllChildPairs<ChildSlots<Members...>> {
  template <class Node, class Pred, class... Args>
  static bool run(const Node& a, const Node& b, Pred& pred, Args&... args) {
    return (pairs_in_slot(a.*Members, b.*Members, pred, args...) && ...);
  }
};

// The children in the slots numbered from `From` up to `To`. The slot list and the numbers are
// template arguments rather than tag objects, which would each take a stack slot of their own.
template <class Slots, class Numbers>
struct EachChildIn;
template <auto... Members, std::size_t... I>
struct EachChildIn<ChildSlots<Members...>, std::index_sequence<I...>> {
  template <bool Stop, std::size_t From, std::size_t To, class Node, class F, class... Args>
  static bool run(const Node& node, F& f, Args&... args) {
    return (each_in_slot_if<Stop, slot_in(I, From, To)>(node.*Members, f, args...) || ...);
  }
};

template <bool Stop, std::size_t From, std::size_t To, class Node, class F, class... Args>
bool each_child_in(const Node& node, F& f, Args&... args) {
  using Slots = ExprChildren<Node>;
  using Numbers = std::make_index_sequence<slot_count(Slots{})>;
  return EachChildIn<typename Slots::Slots, Numbers>::template run<Stop, From, To>(node, f,
                                                                                   args...);
}

}  // namespace detail

// Calls f on each member of `node` that holds a child, as listed in ExprChildren: the member
// itself (a `Box<Expr>`, a list, ...), const when `node` is.
template <class Node, class F>
void for_each_slot(Node& node, F&& f) {
  detail::for_each_slot(node, ExprChildren<std::remove_const_t<Node>>{}, f);
}

// The child expressions of `node` in written order are: the boxed ones that are present, every
// item of a list, every value of a map in the map's order, and each CASE alternative's WHEN and
// then THEN. Parts that are not expressions (pattern elements, EXISTS patterns, subqueries) are not
// among them.
//
// The walks below call f(child, args...). A walk recurses through them, so they pass f and args
// on by reference and make no closures of their own: under AddressSanitizer every closure costs
// each level of a walk a guarded stack slot. A walk keeps that cost down by handing its state
// over in `args` and passing a function for f.

// Whether pred(child, args...) holds for a child expression of `node`, trying them in written
// order and stopping at the first that holds.
template <class Node, class Pred, class... Args>
bool any_child(const Node& node, Pred&& pred, Args&... args) {
  return detail::each_child_in<true, 0, SIZE_MAX>(node, pred, args...);
}

// Whether the children of two nodes of one kind pair up slot by slot and pred(a_child, b_child,
// args...) holds for every pair, tried in written order (see pairs_in_slot). A node holding a
// part that is not an expression never pairs, so a walk that compares such parts does so itself.
template <class Node, class Pred, class... Args>
bool all_child_pairs(const Node& a, const Node& b, Pred&& pred, Args&... args) {
  return detail::AllChildPairs<typename ExprChildren<Node>::Slots>::run(a, b, pred, args...);
}

// Calls f(child, args...) on each child expression of `node`, in written order.
template <class Node, class F, class... Args>
void for_each_child(const Node& node, F&& f, Args&... args) {
  detail::each_child_in<false, 0, SIZE_MAX>(node, f, args...);
}

// The same for a kind that binds variables of its own (ExprScope): the children read before they
// are bound (also as a test, stopping at the first that holds), and those in their scope.
template <class Node, class F, class... Args>
void for_each_child_before_scope(const Node& node, F&& f, Args&... args) {
  detail::each_child_in<false, 0, ExprScope<Node>::kChildrenBefore>(node, f, args...);
}
template <class Node, class Pred, class... Args>
bool any_child_before_scope(const Node& node, Pred&& pred, Args&... args) {
  return detail::each_child_in<true, 0, ExprScope<Node>::kChildrenBefore>(node, pred, args...);
}
template <class Node, class F, class... Args>
void for_each_child_in_scope(const Node& node, F&& f, Args&... args) {
  detail::each_child_in<false, ExprScope<Node>::kChildrenBefore, SIZE_MAX>(node, f, args...);
}

// Whether a node of type T can hold a boxed child expression (lists, maps and the parts that are
// not expressions do not count).
template <class T>
inline constexpr bool kHoldsBoxedChild = detail::holds_boxed_expr(ExprChildren<T>{});

}  // namespace quarlen::parser::ast
