#pragma once

// The walks over the tree's forms other than expressions: the one walk over a pattern's entries,
// and the visitor over the forms of a clause, a query or an item. What expr_children.h is for
// expressions, this is for the rest: every walk over patterns and clauses goes through it, so a
// new pattern entry or a new form fails to compile until each walk has decided what to do with it.
//
// A walk hands its handlers to these functions, which call the one handler that takes what they
// meet. Each handler names the types it takes; a handler that takes anything (a lambda over
// `const auto&`) is refused at compile time, since it would take a new form unseen. A walk that
// leaves some forms alone says so with `Skip<Forms...>`.

#include <string>
#include <type_traits>
#include <utility>
#include <variant>

#include "parser/ast.h"

namespace quarlen::parser::ast {

// The handlers as one overload set.
template <class... Handlers>
struct Overloaded : Handlers... {
  using Handlers::operator()...;
};
template <class... Handlers>
Overloaded(Handlers...) -> Overloaded<Handlers...>;

// A handler that does nothing for the forms it names, and takes no other (for walks whose
// handlers return nothing).
template <class... Forms>
struct Skip {
  template <class T>
    requires(std::is_same_v<T, Forms> || ...)
  void operator()(const T&) const {}
};

namespace walk_detail {

// A type that is no form of the tree: only a handler that takes anything takes it.
struct NoForm {};

// The handlers as one overload set, none of which may take anything.
template <class... Handlers>
Overloaded<std::remove_cvref_t<Handlers>...> overload_set(Handlers&&... handlers) {
  static_assert((!std::is_invocable_v<std::remove_cvref_t<Handlers>&, const NoForm&> && ...),
                "a handler takes anything: name the forms or entries it takes, so that a new one "
                "is decided");
  return {std::forward<Handlers>(handlers)...};
}

}  // namespace walk_detail

// Calls the handler that takes the form `holder.node` holds (a ReadingClause, an UpdatingClause,
// a SingleQuery, a SetItem, a MapOrParam, ...) and returns what it returns. Every form needs a
// handler, or the call does not compile.
template <class Holder, class... Handlers>
decltype(auto) visit_form(const Holder& holder, Handlers&&... handlers) {
  return std::visit(walk_detail::overload_set(std::forward<Handlers>(handlers)...), holder.node);
}

// A pattern part's path variable (`p = ...`), as walk_pattern_part hands it over.
struct PathVariable {
  const std::string& name;
};

// Calls the handlers on each entry of a pattern element, in written order: the start node, then
// for each step its relationship and the node it leads to. A node is handed over as
// `(const NodePattern&)`; a relationship as `(const RelationshipPattern&, const NodePattern& left,
// const NodePattern& right)`, with the nodes written on either side of it (which of them is the
// source follows from its direction).
template <class... Handlers>
void walk_pattern_element(const PatternElement& element, Handlers&&... handlers) {
  auto visit = walk_detail::overload_set(std::forward<Handlers>(handlers)...);
  visit(element.start);
  const NodePattern* left = &element.start;
  for (const PatternStep& step : element.chain) {
    visit(step.relationship, *left, step.node);
    visit(step.node);
    left = &step.node;
  }
}

// The same over a pattern part, handing over its path variable first, as `(PathVariable)`, when
// it has one.
template <class... Handlers>
void walk_pattern_part(const PatternPart& part, Handlers&&... handlers) {
  auto visit = walk_detail::overload_set(std::forward<Handlers>(handlers)...);
  if (part.variable) visit(PathVariable{*part.variable});
  walk_pattern_element(part.element, visit);
}

}  // namespace quarlen::parser::ast
