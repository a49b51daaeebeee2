#pragma once

// A compact text form of syntax tree nodes, for the builder tests only: expected shapes are
// written as strings such as "Sub(Add(1, 2), 3)". Map entries are shown sorted by key.

#include <algorithm>
#include <sstream>
#include <string>
#include <vector>

#include "parser/ast.h"

namespace show {

namespace ast = quarlen::parser::ast;

std::string expr(const ast::Expr& e);
std::string element(const ast::PatternElement& el);
std::string regular(const ast::RegularQuery& q);

inline std::string opt(const ast::Box<ast::Expr>& e) {
  return e ? expr(*e) : "_";
}

inline std::string join(const std::vector<std::string>& items, const char* sep = ", ") {
  std::string out;
  for (std::size_t i = 0; i < items.size(); ++i) {
    if (i) out += sep;
    out += items[i];
  }
  return out;
}

inline std::string map(const ast::ExprMap& m) {
  std::vector<std::string> keys;
  for (const auto& [k, v] : m) keys.push_back(k);
  std::sort(keys.begin(), keys.end());
  std::vector<std::string> items;
  for (const auto& k : keys) items.push_back(k + ": " + expr(m.at(k)));
  return "{" + join(items) + "}";
}

inline std::string props(const std::optional<ast::MapOrParam>& p) {
  if (!p) return "";
  if (auto* m = std::get_if<ast::MapOrParam::Map>(&p->node)) return " " + map(m->entries);
  return " $" + std::get<ast::MapOrParam::Param>(p->node).name;
}

inline std::string node(const ast::NodePattern& n) {
  std::string out = "(" + n.variable.value_or("");
  for (const auto& l : n.labels) out += ":" + l;
  return out + props(n.properties) + ")";
}

inline std::string rel(const ast::RelationshipPattern& r) {
  std::string inside = r.variable.value_or("");
  if (!r.rel_types.empty()) inside += ":" + join(r.rel_types, "|");
  if (r.range) {
    inside += "*";
    if (r.range->min) inside += std::to_string(*r.range->min);
    inside += "..";
    if (r.range->max) inside += std::to_string(*r.range->max);
  }
  inside += props(r.properties);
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
  std::string out = node(el.start);
  for (const auto& step : el.chain) out += rel(step.relationship) + node(step.node);
  return out;
}

inline std::string part(const ast::PatternPart& p) {
  return (p.variable ? *p.variable + " = " : std::string()) + element(p.element);
}

inline std::string pattern(const ast::Pattern& p) {
  std::vector<std::string> parts;
  for (const auto& pp : p.parts) parts.push_back(part(pp));
  return join(parts);
}

template <class T>
std::string binary(const char* name, const T& n) {
  return std::string(name) + "(" + expr(*n.left) + ", " + expr(*n.right) + ")";
}
template <class T>
std::string unary(const char* name, const T& n) {
  return std::string(name) + "(" + expr(*n.operand) + ")";
}
template <class T>
std::string quantifier(const char* name, const T& n) {
  return std::string(name) + "(" + n.variable + ", " + expr(*n.list) + ", " + opt(n.where) + ")";
}

inline std::string exprs(const std::vector<ast::Expr>& list) {
  std::vector<std::string> items;
  for (const auto& e : list) items.push_back(expr(e));
  return join(items);
}

inline std::string expr(const ast::Expr& e) {
  using E = ast::Expr;
  if (auto* n = e.as<E::Integer>()) return std::to_string(n->value);
  if (auto* n = e.as<E::Float>()) {
    std::ostringstream out;
    out << "float:" << n->value;
    return out.str();
  }
  if (auto* n = e.as<E::String>()) return "'" + n->value + "'";
  if (auto* n = e.as<E::Boolean>()) return n->value ? "true" : "false";
  if (e.is<E::Null>()) return "null";
  if (auto* n = e.as<E::List>()) return "[" + exprs(n->items) + "]";
  if (auto* n = e.as<E::Map>()) return map(n->entries);
  if (auto* n = e.as<E::Variable>()) return n->name;
  if (auto* n = e.as<E::Property>()) return "Property(" + expr(*n->expr) + ", " + n->key + ")";
  if (auto* n = e.as<E::Subscript>()) {
    return "Subscript(" + expr(*n->expr) + ", " + expr(*n->index) + ")";
  }
  if (auto* n = e.as<E::Slice>()) {
    return "Slice(" + expr(*n->expr) + ", " + opt(n->from) + ", " + opt(n->to) + ")";
  }
  if (auto* n = e.as<E::Parameter>()) return "$" + n->name;
  if (auto* n = e.as<E::Or>()) return binary("Or", *n);
  if (auto* n = e.as<E::Xor>()) return binary("Xor", *n);
  if (auto* n = e.as<E::And>()) return binary("And", *n);
  if (auto* n = e.as<E::Not>()) return unary("Not", *n);
  if (auto* n = e.as<E::Eq>()) return binary("Eq", *n);
  if (auto* n = e.as<E::Neq>()) return binary("Neq", *n);
  if (auto* n = e.as<E::Lt>()) return binary("Lt", *n);
  if (auto* n = e.as<E::Lte>()) return binary("Lte", *n);
  if (auto* n = e.as<E::Gt>()) return binary("Gt", *n);
  if (auto* n = e.as<E::Gte>()) return binary("Gte", *n);
  if (auto* n = e.as<E::RegexMatch>()) return binary("RegexMatch", *n);
  if (auto* n = e.as<E::IsNull>()) return unary("IsNull", *n);
  if (auto* n = e.as<E::IsNotNull>()) return unary("IsNotNull", *n);
  if (auto* n = e.as<E::In>()) return binary("In", *n);
  if (auto* n = e.as<E::StartsWith>()) return binary("StartsWith", *n);
  if (auto* n = e.as<E::EndsWith>()) return binary("EndsWith", *n);
  if (auto* n = e.as<E::Contains>()) return binary("Contains", *n);
  if (auto* n = e.as<E::Add>()) return binary("Add", *n);
  if (auto* n = e.as<E::Sub>()) return binary("Sub", *n);
  if (auto* n = e.as<E::Mul>()) return binary("Mul", *n);
  if (auto* n = e.as<E::Div>()) return binary("Div", *n);
  if (auto* n = e.as<E::Mod>()) return binary("Mod", *n);
  if (auto* n = e.as<E::Pow>()) return binary("Pow", *n);
  if (auto* n = e.as<E::Neg>()) return unary("Neg", *n);
  if (auto* n = e.as<E::FunctionCall>()) {
    return n->name + "(" + (n->distinct ? "DISTINCT " : "") + exprs(n->args) + ")";
  }
  if (e.is<E::CountStar>()) return "count(*)";
  if (auto* n = e.as<E::Case>()) {
    std::vector<std::string> whens;
    for (const auto& w : n->whens) whens.push_back(expr(w.when) + " -> " + expr(w.then));
    return "Case(" + opt(n->subject) + "; " + join(whens) + "; " + opt(n->else_expr) + ")";
  }
  if (auto* n = e.as<E::ListComprehension>()) {
    return "ListComp(" + n->variable + ", " + expr(*n->list) + ", " + opt(n->where) + ", " +
           opt(n->projection) + ")";
  }
  if (auto* n = e.as<E::All>()) return quantifier("All", *n);
  if (auto* n = e.as<E::Any>()) return quantifier("Any", *n);
  if (auto* n = e.as<E::NoneOf>()) return quantifier("NoneOf", *n);
  if (auto* n = e.as<E::Single>()) return quantifier("Single", *n);
  if (auto* n = e.as<E::Reduce>()) {
    return "Reduce(" + n->accumulator + ", " + expr(*n->init) + ", " + n->variable + ", " +
           expr(*n->list) + ", " + expr(*n->expr) + ")";
  }
  if (auto* n = e.as<E::ShortestPath>()) {
    return std::string(n->all ? "AllShortestPaths(" : "ShortestPath(") + element(*n->element) + ")";
  }
  if (auto* n = e.as<E::PatternComprehension>()) {
    return "PatternComp(" + element(*n->element) + ", " + opt(n->where) + ", " +
           expr(*n->projection) + ")";
  }
  if (auto* n = e.as<E::Exists>()) return "Exists(" + pattern(*n->pattern) + ")";
  if (auto* n = e.as<E::CountSubquery>()) return "Count{" + regular(*n->query) + "}";
  if (auto* n = e.as<E::CollectSubquery>()) return "Collect{" + regular(*n->query) + "}";
  return "?";
}

inline std::string procedure(const ast::ProcedureCall& call) {
  std::string out = "CALL " + call.procedure + "(" + exprs(call.args) + ")";
  std::vector<std::string> items;
  for (const auto& y : call.yield_items)
    items.push_back(y.field ? *y.field + " AS " + y.alias : y.alias);
  if (!items.empty()) out += " YIELD " + join(items);
  return out;
}

// Clauses, briefly: enough to tell a subquery's contents apart.
inline std::string reading(const ast::ReadingClause& c) {
  if (auto* m = std::get_if<ast::ReadingClause::Match>(&c.node)) {
    return std::string(m->optional ? "OPTIONAL MATCH " : "MATCH ") + pattern(m->pattern) +
           (m->where ? " WHERE " + expr(*m->where) : "");
  }
  if (auto* u = std::get_if<ast::ReadingClause::Unwind>(&c.node)) {
    return "UNWIND " + expr(u->expr) + " AS " + u->variable;
  }
  if (auto* call = std::get_if<ast::ReadingClause::Call>(&c.node)) return procedure(call->call);
  return "CALL {" + regular(std::get<ast::ReadingClause::CallSubquery>(c.node).query) + "}";
}

inline std::string projection(const char* word, bool distinct, const ast::ReturnItems& items,
                              const std::optional<std::vector<ast::SortItem>>& order_by,
                              const std::optional<ast::Expr>& skip,
                              const std::optional<ast::Expr>& limit) {
  std::vector<std::string> shown;
  for (const auto& i : items) shown.push_back(expr(i.expr) + (i.alias ? " AS " + *i.alias : ""));
  std::string out = std::string(word) + (distinct ? " DISTINCT " : " ") +
                    (shown.empty() ? std::string("*") : join(shown));
  if (order_by) {
    std::vector<std::string> sorts;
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
  return projection("WITH", w.distinct, w.items, w.order_by, w.skip, w.limit) +
         (w.where ? " WHERE " + expr(*w.where) : "");
}

inline std::string property(const ast::PropertyExpr& p) {
  std::string out = p.variable;
  for (const auto& k : p.keys) out += "." + k;
  return out;
}

inline std::string set_item(const ast::SetItem& item) {
  if (auto* p = std::get_if<ast::SetItem::Property>(&item.node)) {
    return property(p->target) + " = " + expr(p->value);
  }
  if (auto* a = std::get_if<ast::SetItem::Assign>(&item.node)) {
    return a->variable + " = " + expr(a->value);
  }
  if (auto* a = std::get_if<ast::SetItem::AddAssign>(&item.node)) {
    return a->variable + " += " + expr(a->value);
  }
  const auto& l = std::get<ast::SetItem::Labels>(item.node);
  std::string out = l.variable;
  for (const auto& label : l.labels) out += ":" + label;
  return out;
}

inline std::string set_items(const std::vector<ast::SetItem>& items) {
  std::vector<std::string> out;
  for (const auto& i : items) out.push_back(set_item(i));
  return join(out);
}

inline std::string updating(const ast::UpdatingClause& c) {
  using U = ast::UpdatingClause;
  if (auto* n = std::get_if<U::Create>(&c.node)) return "CREATE " + pattern(n->pattern);
  if (auto* n = std::get_if<U::Merge>(&c.node)) {
    std::string out = "MERGE " + part(n->part);
    for (const auto& a : n->on_match) out += " ON MATCH [" + set_items(a) + "]";
    for (const auto& a : n->on_create) out += " ON CREATE [" + set_items(a) + "]";
    return out;
  }
  if (auto* n = std::get_if<U::Set>(&c.node)) return "SET " + set_items(n->items);
  if (auto* n = std::get_if<U::Remove>(&c.node)) {
    std::vector<std::string> items;
    for (const auto& i : n->items) {
      if (auto* l = std::get_if<ast::RemoveItem::Labels>(&i.node)) {
        std::string out = l->variable;
        for (const auto& label : l->labels) out += ":" + label;
        items.push_back(out);
      } else {
        items.push_back(property(std::get<ast::RemoveItem::Property>(i.node).target));
      }
    }
    return "REMOVE " + join(items);
  }
  if (auto* n = std::get_if<U::Delete>(&c.node)) {
    return std::string(n->detach ? "DETACH DELETE " : "DELETE ") + exprs(n->exprs);
  }
  const auto& f = std::get<U::Foreach>(c.node);
  std::vector<std::string> body;
  for (const auto& b : f.body) body.push_back(updating(b));
  return "FOREACH (" + f.variable + " IN " + expr(f.list) + " | " + join(body, " ") + ")";
}

inline std::string single(const ast::SingleQuery& q) {
  std::vector<std::string> clauses;
  auto add = [&](const std::vector<ast::ReadingClause>& rs,
                 const std::vector<ast::UpdatingClause>& us) {
    for (const auto& r : rs) clauses.push_back(reading(r));
    for (const auto& u : us) clauses.push_back(updating(u));
  };
  if (auto* s = std::get_if<ast::SingleQuery::SinglePart>(&q.node)) {
    add(s->query.reading, s->query.updating);
    if (s->query.ret) clauses.push_back(returns(*s->query.ret));
  } else {
    const auto& m = std::get<ast::SingleQuery::MultiPart>(q.node).query;
    for (const auto& p : m.parts) {
      add(p.reading, p.updating);
      clauses.push_back(with(p.with));
    }
    add(m.reading, m.updating);
    if (m.ret) clauses.push_back(returns(*m.ret));
  }
  return join(clauses, " ");
}

inline std::string regular(const ast::RegularQuery& q) {
  std::string out = single(q.first);
  for (const auto& u : q.unions) out += (u.all ? " UNION ALL " : " UNION ") + single(u.query);
  return out;
}

}  // namespace show
