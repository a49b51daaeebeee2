/*
 * Turns parsed syntax tree nodes into short strings by mutual recursion, keeping no state between
 * calls. `expr` is the hub: it picks each expression kind's form with `std::visit`, and reaches
 * patterns through `element`, `part`, `node` and `rel`, and subqueries through `regular`.
 * `regular` in turn goes through `single`, `reading` and `updating`, which call back into `expr`
 * and `pattern`. The declarations just below let these inline functions call one another before
 * their definitions.
 */
#pragma once

// A compact text form of syntax tree nodes, for the builder tests only: expected shapes are
// written as strings such as "Sub(Add(1, 2), 3)". Map entries are shown sorted by key. It walks
// the tree as the system's own walks do (expr_children.h, tree_walk.h), so a new expression kind,
// clause or form fails to compile here until it has a text form.

#include <algorithm>
#include <sstream>
#include <string>
#include <type_traits>
#include <vector>

#include "parser/ast.h"
#include "parser/expr_children.h"
#include "parser/tree_walk.h"

namespace show {

namespace ast = quarlen::parser::ast;

// Declared ahead because `opt`, `map` and several cases of `expr` use these three before they are
// defined further down.
std::string expr(const ast::Expr& e);
std::string element(const ast::PatternElement& el);
std::string regular(const ast::RegularQuery& q);

inline std::string opt(const ast::Box<ast::Expr>& e) {
  // An absent child prints as "_", so an expected string can tell a missing slot from an empty
  // one, as in "Case(_; x -> 1; _)".
  return e ? expr(*e) : "_";
}

inline std::string join(const std::vector<std::string>& items, const char* sep = ", ") {
  std::string out;
  for (std::size_t i = 0; i < items.size(); ++i) {
    // The separator goes only between items: one item gives just that item, and an empty list
    // gives "".
    if (i) out += sep;
    out += items[i];
  }
  return out;
}

inline std::string map(const ast::ExprMap& m) {
  // The keys are copied and sorted by byte order before printing, so {b: 1, a: 2} shows as "{a: 2,
  // b: 1}" whatever order the map holds. `at` looks up keys taken from the same map.
  std::vector<std::string> keys;
  for (const auto& [k, v] : m) keys.push_back(k);
  std::sort(keys.begin(), keys.end());
  std::vector<std::string> items;
  for (const auto& k : keys) items.push_back(k + ": " + expr(m.at(k)));
  return "{" + join(items) + "}";
}

inline std::string props(const std::optional<ast::MapOrParam>& p) {
  // With no properties nothing is appended, so the result reads "(n:A)". Otherwise a leading space
  // separates the form, as in "(n:A {k: 1})" or "(n $p)".
  if (!p) return "";
  return ast::visit_form(
      *p, [](const ast::MapOrParam::Map& m) { return " " + map(m.entries); },
      [](const ast::MapOrParam::Param& param) { return " $" + param.name; });
}

inline std::string node(const ast::NodePattern& n) {
  // A missing variable prints as nothing and each label gets its own colon, as in "(:A:B)".
  std::string out = "(" + n.variable.value_or("");
  for (const auto& l : n.labels) out += ":" + l;
  return out + props(n.properties) + ")";
}

inline std::string rel(const ast::RelationshipPattern& r) {
  std::string inside = r.variable.value_or("");
  // All types share one colon and are joined by bars, as in ":A|B".
  if (!r.rel_types.empty()) inside += ":" + join(r.rel_types, "|");
  // A range always prints "..", so a bare star shows as "*..", and bounds 2 and 2 show as "*2..2".
  if (r.range) {
    inside += "*";
    if (r.range->min) inside += std::to_string(*r.range->min);
    inside += "..";
    if (r.range->max) inside += std::to_string(*r.range->max);
  }
  inside += props(r.properties);
  // Any direction other than Outgoing or Incoming is printed undirected, with plain dashes on both
  // sides.
  switch (r.direction) {
    case ast::Direction::Outgoing:
      return "-[" + inside + "]->";
    case ast::Direction::Incoming:
      return "<-[" + inside + "]-";
    default:
      return "-[" + inside + "]-";
  }
}

inline std::string element(const ast::PatternElement& el) {
  std::string out;
  // The endpoint nodes passed with each relationship are ignored here. Only the node callback
  // appends nodes to the text.
  ast::walk_pattern_element(
      el, [&out](const ast::NodePattern& n) { out += node(n); },
      [&out](const ast::RelationshipPattern& r, const ast::NodePattern&, const ast::NodePattern&) {
        out += rel(r);
      });
  return out;
}

inline std::string part(const ast::PatternPart& p) {
  std::string out;
  ast::walk_pattern_part(
      p, [&out](ast::PathVariable path) { out += path.name + " = "; },
      [&out](const ast::NodePattern& n) { out += node(n); },
      [&out](const ast::RelationshipPattern& r, const ast::NodePattern&, const ast::NodePattern&) {
        out += rel(r);
      });
  return out;
}

inline std::string pattern(const ast::Pattern& p) {
  std::vector<std::string> parts;
  // The parts of one pattern are joined by commas, as in "(a), (b)".
  for (const auto& pp : p.parts) parts.push_back(part(pp));
  return join(parts);
}

inline std::string exprs(const std::vector<ast::Expr>& list) {
  std::vector<std::string> items;
  for (const auto& e : list) items.push_back(expr(e));
  return join(items);
}

// The names of the kinds, as expr_kinds.def writes them.
inline constexpr const char* kKindNames[] = {
#define X(name) #name,
#include "parser/expr_kinds.def"
#undef X
};

// A child slot of an expression node, as ExprChildren lists them.
inline std::string slot(const ast::Box<ast::Expr>& e) {
  // A single child slot prints like `opt`, with "_" when it is empty.
  return opt(e);
}
inline std::string slot(const std::vector<ast::Expr>& list) {
  // A list slot is bracketed, so "Fn([1, 2])" with one list child reads differently from "Fn(1,
  // 2)" with two children.
  return "[" + exprs(list) + "]";
}

// Name(child, ...) over every child slot, for the kinds shown by their slots alone.
template <class T>
std::string by_slots(const char* name, const T& n) {
  std::vector<std::string> shown;
  // The overload of `slot` is chosen by each slot's type at compile time. For an addition of 1 and
  // 2 this yields "Add(1, 2)", with the name taken from kKindNames.
  ast::for_each_slot(n, [&shown](const auto& s) { shown.push_back(slot(s)); });
  return std::string(name) + "(" + join(shown) + ")";
}

inline std::string expr(const ast::Expr& e) {
  using E = ast::Expr;
  // The variant's alternative index is used as a position in kKindNames. The lookup is right only
  // while expr_kinds.def lists the kinds in the same order as Expr's alternatives.
  const char* name = kKindNames[e.node.index()];
  return std::visit(
      [name](const auto& n) -> std::string {
        using T = std::decay_t<decltype(n)>;
        // Binary and unary operators, subscripts and slices need no special form, so they print as
        // their name followed by their child slots.
        if constexpr (ast::kIsBinary<T> || ast::kIsUnary<T> ||
                      ast::kIsOneOf<T, E::Subscript, E::Slice>) {
          return by_slots(name, n);
        } else if constexpr (std::is_same_v<T, E::Integer>) {
          return std::to_string(n.value);
        } else if constexpr (std::is_same_v<T, E::Float>) {
          // The "float:" prefix keeps floats apart from integers. The default stream format prints
          // 2.0 as "float:2", while the integer 2 prints as "2".
          std::ostringstream out;
          out << "float:" << n.value;
          return out.str();
        } else if constexpr (std::is_same_v<T, E::String>) {
          return "'" + n.value + "'";
        } else if constexpr (std::is_same_v<T, E::Boolean>) {
          return n.value ? "true" : "false";
        } else if constexpr (std::is_same_v<T, E::Null>) {
          return "null";
        } else if constexpr (std::is_same_v<T, E::List>) {
          return slot(n.items);
        } else if constexpr (std::is_same_v<T, E::Map>) {
          return map(n.entries);
        } else if constexpr (std::is_same_v<T, E::Variable>) {
          return n.name;
        } else if constexpr (std::is_same_v<T, E::Property>) {
          // The key follows the object expression as a bare name, as in "Property(n, age)".
          return "Property(" + expr(*n.expr) + ", " + n.key + ")";
        } else if constexpr (std::is_same_v<T, E::Parameter>) {
          return "$" + n.name;
        } else if constexpr (std::is_same_v<T, E::FunctionCall>) {
          // DISTINCT is written inside the parentheses before the arguments, as in "count(DISTINCT
          // x)".
          return n.name + "(" + (n.distinct ? "DISTINCT " : "") + exprs(n.args) + ")";
        } else if constexpr (std::is_same_v<T, E::CountStar>) {
          return "count(*)";
        } else if constexpr (std::is_same_v<T, E::Case>) {
          std::vector<std::string> whens;
          for (const auto& w : n.whens) whens.push_back(expr(w.when) + " -> " + expr(w.then));
          // Semicolons separate subject, branches and else, since the branches themselves use
          // commas: "Case(x; 1 -> 'a', 2 -> 'b'; _)".
          return "Case(" + opt(n.subject) + "; " + join(whens) + "; " + opt(n.else_expr) + ")";
        } else if constexpr (std::is_same_v<T, E::ListComprehension>) {
          return "ListComp(" + n.variable + ", " + expr(*n.list) + ", " + opt(n.where) + ", " +
                 opt(n.projection) + ")";
        } else if constexpr (ast::kIsQuantifier<T>) {
          // Each quantifier takes its name from kKindNames, so the different quantifier kinds
          // print differently while sharing one form.
          return std::string(name) + "(" + n.variable + ", " + expr(*n.list) + ", " + opt(n.where) +
                 ")";
        } else if constexpr (std::is_same_v<T, E::Reduce>) {
          return "Reduce(" + n.accumulator + ", " + expr(*n.init) + ", " + n.variable + ", " +
                 expr(*n.list) + ", " + expr(*n.expr) + ")";
        } else if constexpr (std::is_same_v<T, E::ShortestPath>) {
          return std::string(n.all ? "AllShortestPaths(" : "ShortestPath(") + element(*n.element) +
                 ")";
        } else if constexpr (std::is_same_v<T, E::PatternComprehension>) {
          return "PatternComp(" + element(*n.element) + ", " + opt(n.where) + ", " +
                 expr(*n.projection) + ")";
        } else if constexpr (std::is_same_v<T, E::Exists>) {
          return "Exists(" + pattern(*n.pattern) + ")";
        } else if constexpr (std::is_same_v<T, E::CountSubquery>) {
          return "Count{" + regular(*n.query) + "}";
        } else if constexpr (std::is_same_v<T, E::CollectSubquery>) {
          return "Collect{" + regular(*n.query) + "}";
        } else {
          // `kUnhandledKind<T>` depends on T, so this assertion fires only when `expr` is
          // instantiated for a kind that none of the branches above handles.
          static_assert(ast::kUnhandledKind<T>, "no text form for this kind");
        }
      },
      e.node);
}

inline std::string procedure(const ast::ProcedureCall& call) {
  std::string out = "CALL " + call.procedure + "(" + exprs(call.args) + ")";
  std::vector<std::string> items;
  for (const auto& y : call.yield_items)
    items.push_back(y.field ? *y.field + " AS " + y.alias : y.alias);
  // The YIELD part is left out entirely when the call yields nothing.
  if (!items.empty()) out += " YIELD " + join(items);
  return out;
}

// Clauses, briefly: enough to tell a subquery's contents apart.
inline std::string reading(const ast::ReadingClause& c) {
  using R = ast::ReadingClause;
  return ast::visit_form(
      c,
      [](const R::Match& m) {
        return std::string(m.optional ? "OPTIONAL MATCH " : "MATCH ") + pattern(m.pattern) +
               (m.where ? " WHERE " + expr(*m.where) : "");
      },
      [](const R::Unwind& u) { return "UNWIND " + expr(u.expr) + " AS " + u.variable; },
      [](const R::Call& call) { return procedure(call.call); },
      [](const R::CallSubquery& call) { return "CALL {" + regular(call.query) + "}"; });
}

inline std::string projection(const char* word, bool distinct, const ast::ReturnItems& items,
                              const std::optional<std::vector<ast::SortItem>>& order_by,
                              const std::optional<ast::Expr>& skip,
                              const std::optional<ast::Expr>& limit) {
  std::vector<std::string> shown;
  for (const auto& i : items) shown.push_back(expr(i.expr) + (i.alias ? " AS " + *i.alias : ""));
  // An empty item list prints as "*", as in "RETURN *". DISTINCT is placed between the clause word
  // and the items.
  std::string out = std::string(word) + (distinct ? " DISTINCT " : " ") +
                    (shown.empty() ? std::string("*") : join(shown));
  if (order_by) {
    std::vector<std::string> sorts;
    // Ascending is the unmarked order: only descending items get " DESC".
    for (const auto& s : *order_by) sorts.push_back(expr(s.expr) + (s.descending ? " DESC" : ""));
    out += " ORDER BY " + join(sorts);
  }
  if (skip) out += " SKIP " + expr(*skip);
  if (limit) out += " LIMIT " + expr(*limit);
  return out;
}

inline std::string returns(const ast::ReturnClause& r) {
  return projection("RETURN", r.distinct, r.items, r.order_by, r.skip, r.limit);
}

inline std::string with(const ast::WithClause& w) {
  // WITH's WHERE is printed after its ORDER BY, SKIP and LIMIT.
  return projection("WITH", w.distinct, w.items, w.order_by, w.skip, w.limit) +
         (w.where ? " WHERE " + expr(*w.where) : "");
}

inline std::string property(const ast::PropertyExpr& p) {
  std::string out = p.variable;
  // Each key in the chain is appended with a dot, as in "n.a.b".
  for (const auto& k : p.keys) out += "." + k;
  return out;
}

inline std::string labelled(const std::string& variable, const std::vector<std::string>& labels) {
  std::string out = variable;
  for (const auto& label : labels) out += ":" + label;
  return out;
}

inline std::string set_item(const ast::SetItem& item) {
  using S = ast::SetItem;
  return ast::visit_form(
      item, [](const S::Property& p) { return property(p.target) + " = " + expr(p.value); },
      [](const S::Assign& a) { return a.variable + " = " + expr(a.value); },
      [](const S::AddAssign& a) { return a.variable + " += " + expr(a.value); },
      [](const S::Labels& l) { return labelled(l.variable, l.labels); });
}

inline std::string set_items(const std::vector<ast::SetItem>& items) {
  std::vector<std::string> out;
  for (const auto& i : items) out.push_back(set_item(i));
  return join(out);
}

inline std::string remove_item(const ast::RemoveItem& item) {
  return ast::visit_form(
      item, [](const ast::RemoveItem::Labels& l) { return labelled(l.variable, l.labels); },
      [](const ast::RemoveItem::Property& p) { return property(p.target); });
}

inline std::string updating(const ast::UpdatingClause& c) {
  using U = ast::UpdatingClause;
  return ast::visit_form(
      c, [](const U::Create& n) { return "CREATE " + pattern(n.pattern); },
      [](const U::Merge& n) {
        std::string out = "MERGE " + part(n.part);
        // All ON MATCH action lists are printed before all ON CREATE lists, each list in brackets,
        // whatever their order in the query.
        for (const auto& a : n.on_match) out += " ON MATCH [" + set_items(a) + "]";
        for (const auto& a : n.on_create) out += " ON CREATE [" + set_items(a) + "]";
        return out;
      },
      [](const U::Set& n) { return "SET " + set_items(n.items); },
      [](const U::Remove& n) {
        std::vector<std::string> items;
        for (const auto& i : n.items) items.push_back(remove_item(i));
        return "REMOVE " + join(items);
      },
      [](const U::Delete& n) {
        return std::string(n.detach ? "DETACH DELETE " : "DELETE ") + exprs(n.exprs);
      },
      [](const U::Foreach& f) {
        std::vector<std::string> body;
        // The body recurses through `updating`, so a FOREACH nested inside a FOREACH prints inside
        // the outer one's parentheses.
        for (const auto& b : f.body) body.push_back(updating(b));
        return "FOREACH (" + f.variable + " IN " + expr(f.list) + " | " + join(body, " ") + ")";
      });
}

inline std::string single(const ast::SingleQuery& q) {
  std::vector<std::string> clauses;
  auto add = [&](const std::vector<ast::ReadingClause>& rs,
                 const std::vector<ast::UpdatingClause>& us) {
    // Within one part, every reading clause is printed before every updating clause. The string
    // therefore gives the clauses grouped by kind, not in their written order.
    for (const auto& r : rs) clauses.push_back(reading(r));
    for (const auto& u : us) clauses.push_back(updating(u));
  };
  ast::visit_form(
      q,
      [&](const ast::SingleQuery::SinglePart& s) {
        add(s.query.reading, s.query.updating);
        if (s.query.ret) clauses.push_back(returns(*s.query.ret));
      },
      [&](const ast::SingleQuery::MultiPart& m) {
        // Each leading part prints its clauses followed by its WITH, and the final part's clauses
        // and RETURN come last.
        for (const auto& p : m.query.parts) {
          add(p.reading, p.updating);
          clauses.push_back(with(p.with));
        }
        add(m.query.reading, m.query.updating);
        if (m.query.ret) clauses.push_back(returns(*m.query.ret));
      });
  return join(clauses, " ");
}

inline std::string regular(const ast::RegularQuery& q) {
  std::string out = single(q.first);
  // Each union appends its keyword before its query, with " UNION ALL " or " UNION " chosen by
  // `all`.
  for (const auto& u : q.unions) out += (u.all ? " UNION ALL " : " UNION ") + single(u.query);
  return out;
}

}  // namespace show
