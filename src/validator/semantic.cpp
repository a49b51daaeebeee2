#include "validator/semantic.h"

#include <algorithm>
#include <array>
#include <functional>
#include <unordered_map>
#include <unordered_set>
#include <utility>

#include "parser/name_forms.h"
#include "parser/tree_walk.h"
#include "seeded_hash.h"
#include "validator/item_expressions.h"

namespace quarlen::validator {

using namespace std::string_view_literals;

namespace {

using parser::BareName;
using parser::same_name;
using parser::ast::Overloaded;

std::string label_hint(const std::string* candidate) {
  return candidate == nullptr ? std::string() : ", did you mean :" + *candidate + "?";
}

std::string property_hint(const std::string* candidate) {
  return candidate == nullptr ? std::string() : ", did you mean ." + *candidate + "?";
}

// The name a RETURN or WITH item projects, as written: its alias, else the name of its bare
// variable; null for other items.
const std::string* projected_name(const ast::ReturnItem& item) {
  if (item.alias) return &*item.alias;
  const auto* var = item.expr.as<ast::Expr::Variable>();
  return var ? &var->name : nullptr;
}

// The RETURN of a single query's last part, if it has one.
const ast::ReturnClause* return_of(const ast::SingleQuery& query) {
  auto of = [](const std::optional<ast::ReturnClause>& ret) { return ret ? &*ret : nullptr; };
  return ast::visit_form(
      query, [&](const ast::SingleQuery::SinglePart& s) { return of(s.query.ret); },
      [&](const ast::SingleQuery::MultiPart& m) { return of(m.query.ret); });
}

// The place of the i-th of some names written at `starts`, if the tree knows it.
std::optional<SuggestionPlace> place_of(std::span<const std::uint32_t> starts, std::size_t i) {
  if (i >= starts.size()) return std::nullopt;
  return SuggestionPlace{starts[i], false};
}

bool contains_name(const std::vector<std::string>& list, std::string_view name) {
  return std::any_of(list.begin(), list.end(),
                     [&](const std::string& listed) { return same_name(listed, name); });
}

// Whether two lists hold the same names, in any order.
bool same_names(const Scope::Names& a, const Scope::Names& b) {
  auto bare = [](const Scope::Names& list) {
    std::vector<std::string> names;
    names.reserve(list.size());
    for (const std::string& n : list) names.emplace_back(BareName(n).view());
    std::sort(names.begin(), names.end());
    names.erase(std::unique(names.begin(), names.end()), names.end());
    return names;
  };
  return a == b || bare(a) == bare(b);
}

}  // namespace

SemanticValidator::SemanticValidator(const SchemaIndex& index) : index_(index) {}

// ---- Queries ----

void SemanticValidator::validate_regular_query(const ast::RegularQuery& query) {
  validate_regular_query(query, Branches::Apart, nullptr);
}

void SemanticValidator::validate_regular_query(const ast::RegularQuery& query, Branches branches,
                                               CallOutcome* call) {
  const bool enclosed = branches == Branches::Enclosed;
  auto branch = [&](const ast::SingleQuery& single, bool first) {
    // At top level, the first single query runs in the frame it is given and leaves its frames
    // to whoever opened that one.
    const bool own_frame = !first || enclosed;
    const std::size_t depth = scope_.depth();
    if (own_frame) scope_.open(enclosed ? Scope::Sees::Everything : Scope::Sees::Nothing);
    validate_single_query(single);
    if (call != nullptr) keep_call_outcome(single, first, *call);
    if (own_frame) scope_.close_to(depth);
  };
  branch(query.first, true);
  for (const ast::UnionBranch& u : query.unions) branch(u.query, false);
}

void SemanticValidator::validate_single_query(const ast::SingleQuery& query) {
  ast::visit_form(
      query,
      [this](const ast::SingleQuery::SinglePart& single) {
        validate_part_clauses(single.query.reading, single.query.updating);
        if (const auto& ret = single.query.ret) {
          validate_projection(Clause::Return, ret->items, ret->distinct, ret->order_by, ret->skip,
                              ret->limit, nullptr);
        }
      },
      [this](const ast::SingleQuery::MultiPart& multi) { validate_multi_part(multi.query); });
}

void SemanticValidator::validate_multi_part(const ast::MultiPartQuery& query) {
  for (const ast::QueryPart& part : query.parts) {
    validate_part_clauses(part.reading, part.updating);
    const ast::WithClause& with = part.with;
    validate_projection(Clause::With, with.items, with.distinct, with.order_by, with.skip,
                        with.limit, with.where ? &*with.where : nullptr);
  }
  validate_part_clauses(query.reading, query.updating);
  if (const auto& ret = query.ret) {
    validate_projection(Clause::Return, ret->items, ret->distinct, ret->order_by, ret->skip,
                        ret->limit, nullptr);
  }
}

void SemanticValidator::validate_part_clauses(const std::vector<ast::ReadingClause>& reading,
                                              const std::vector<ast::UpdatingClause>& updating) {
  // Every binding of the part is made before any of its clauses is checked. A CALL subquery's
  // columns are bound where it stands, over those: the bindings the clauses after it make to the
  // same names are made again, so that a later pattern adds its labels to a column, up to a later
  // CALL that returns the same name. So a part with such a CALL records its bindings.
  const bool has_columns = std::any_of(reading.begin(), reading.end(), [](const auto& c) {
    const auto* call = std::get_if<ast::ReadingClause::CallSubquery>(&c.node);
    return call != nullptr && return_of(call->query.first) != nullptr;
  });
  PartBindings recorded;
  collect_part_bindings(reading, updating, has_columns ? &recorded : nullptr);
  for (std::size_t i = 0; i < reading.size(); ++i) {
    const auto* call = std::get_if<ast::ReadingClause::CallSubquery>(&reading[i].node);
    if (call == nullptr) {
      validate_reading_clause(reading[i]);
      continue;
    }
    for (auto& [name, labels] : validate_call_subquery(*call)) {
      if (auto it = recorded.find(name); it != recorded.end()) {
        auto later = std::upper_bound(
            it->second.begin(), it->second.end(), i,
            [](std::size_t at, const RecordedBinding& b) { return at < b.clause; });
        for (; later != it->second.end() && later->kind != RecordedBinding::Column; ++later) {
          if (later->kind == RecordedBinding::Fresh) {
            labels.clear();
            continue;
          }
          for (const std::string& n : *later->names) {
            if (!contains_name(labels, n)) labels.push_back(n);
          }
        }
      }
      scope_.bind(name, std::move(labels));
    }
  }
  for (const ast::UpdatingClause& c : updating) validate_updating_clause(c);
}

void SemanticValidator::collect_part_bindings(const std::vector<ast::ReadingClause>& reading,
                                              const std::vector<ast::UpdatingClause>& updating,
                                              PartBindings* record) {
  recorded_ = record;
  recorded_clause_ = 0;
  for (const ast::ReadingClause& c : reading) {
    collect_reading_bindings(c);
    const auto* call = std::get_if<ast::ReadingClause::CallSubquery>(&c.node);
    const ast::ReturnClause* ret = call ? return_of(call->query.first) : nullptr;
    if (record != nullptr && ret != nullptr) {
      for (const ast::ReturnItem& item : ret->items) {
        if (const std::string* name = projected_name(item)) {
          (*record)[std::string(BareName(*name).view())].push_back(
              RecordedBinding{recorded_clause_, RecordedBinding::Column, nullptr});
        }
      }
    }
    ++recorded_clause_;
  }
  for (const ast::UpdatingClause& c : updating) {
    collect_updating_bindings(c);
    ++recorded_clause_;
  }
  recorded_ = nullptr;
}

void SemanticValidator::validate_projection(
    Clause clause, const ast::ReturnItems& items, bool distinct,
    const std::optional<std::vector<ast::SortItem>>& order_by, const std::optional<ast::Expr>& skip,
    const std::optional<ast::Expr>& limit, const ast::Expr* where) {
  // The items may aggregate; the walk notes whether one does.
  AggregateSite items_site{};
  at_aggregate_site(&items_site, [&] {
    for (const ast::ReturnItem& item : items) validate_expr(item.expr);
  });
  check_alias_uniqueness(items);
  const bool star = items.empty();
  const bool with = clause == Clause::With;
  const bool aggregating = (order_by || where != nullptr) && items_site.found;
  const bool narrow = !star && (aggregating || distinct);
  // The projected names are laid over the scope in a frame of their own: the ORDER BY sees them,
  // and a WITH's SKIP, LIMIT and WHERE do; a RETURN's SKIP and LIMIT do not. A RETURN whose items
  // all name bound variables as themselves lays nothing over.
  const std::size_t before = scope_.depth();
  bool laid_over = false;
  NamedLists own_names;
  if (!star && (with || order_by)) {
    auto lays_over = [&](const ast::ReturnItem& item) {
      const std::string* name = projected_name(item);
      if (name == nullptr) return false;
      const auto* var = item.expr.as<ast::Expr::Variable>();
      return var == nullptr || !same_name(var->name, *name) ||
             !scope_.contains(BareName(*name).view());
    };
    if (with || narrow || std::any_of(items.begin(), items.end(), lays_over)) {
      NamedLists projected = projection(items, narrow ? &own_names : nullptr);
      scope_.open(Scope::Sees::Everything);
      auto next = projected.begin();
      for (const ast::ReturnItem& item : items) {
        const std::string* name = projected_name(item);
        if (name == nullptr) continue;
        auto& [bare, labels] = *next++;
        // A bare variable projected under its own name is passed on: it stays the binding it
        // was (an earlier item of that name is a duplicate, refused already).
        const auto* var = item.expr.as<ast::Expr::Variable>();
        const bool passed_on = var != nullptr && same_name(var->name, *name);
        scope_.bind(bare, std::move(labels), passed_on ? scope_.binding(bare) : -1);
      }
      laid_over = true;
    }
  }
  if (order_by) {
    const char* context =
        with ? "non-aggregating WITH ORDER BY" : "non-aggregating RETURN ORDER BY";
    validate_after_projection(*order_by, nullptr, aggregating ? "" : context, items, narrow, before,
                              own_names);
  }
  if (!with) scope_.close_to(before);
  if (skip) validate_pagination_expr(*skip, "SKIP");
  if (limit) validate_pagination_expr(*limit, "LIMIT");
  if (where != nullptr) {
    validate_after_projection({}, where, "WITH WHERE", items, narrow, before, own_names);
  }
  // The clauses after a WITH see its projected names alone; WITH * keeps the scope as it is.
  if (laid_over && with) scope_.set_sees(Scope::Sees::Nothing);
}

SemanticValidator::NamedLists SemanticValidator::projection(const ast::ReturnItems& items,
                                                            NamedLists* own_names) const {
  NamedLists projected;
  projected.reserve(items.size());
  for (const ast::ReturnItem& item : items) {
    const std::string* name = projected_name(item);
    if (name == nullptr) continue;
    const auto* var = item.expr.as<ast::Expr::Variable>();
    const Scope::Names* names = var ? scope_.find(BareName(var->name).view()) : nullptr;
    projected.emplace_back(std::string(BareName(*name).view()), names ? *names : Scope::Names());
    if (own_names != nullptr && names != nullptr && !same_name(*name, var->name)) {
      own_names->emplace_back(std::string(BareName(var->name).view()), *names);
    }
  }
  return projected;
}

void SemanticValidator::validate_after_projection(std::span<const ast::SortItem> sort_items,
                                                  const ast::Expr* where,
                                                  std::string_view aggregate_context,
                                                  const ast::ReturnItems& items, bool narrow,
                                                  std::size_t before, const NamedLists& own_names) {
  auto check = [&](const ast::Expr& expr) {
    if (aggregate_context.empty()) {
      validate_expr(expr);
    } else {
      validate_refusing_aggregates(expr, aggregate_context);
    }
  };
  auto for_each_expr = [&](auto&& each) {
    for (const ast::SortItem& s : sort_items) each(s.expr);
    if (where != nullptr) each(*where);
  };
  if (!narrow) {
    for_each_expr(check);
    return;
  }
  // A variable bound before the projection is seen only as a bare item (under its own name too,
  // unless an item projects that name) or inside a part written as one of its items, which
  // validate_expr checks in a view of the scope below the projection's frame.
  scope_.set_sees(Scope::Sees::Nothing);
  const std::size_t projected = scope_.depth();
  scope_.open(Scope::Sees::Everything);
  for (const auto& [name, labels] : own_names) {
    if (!scope_.contains(name)) scope_.bind(name, labels);
  }
  const ItemExpressions item_exprs(items);
  for_each_expr([&](const ast::Expr& expr) {
    std::unordered_set<const ast::Expr*> found = item_exprs.written_as_items(expr);
    auto* saved_found = std::exchange(written_as_items_, found.empty() ? nullptr : &found);
    const std::size_t saved_see = std::exchange(items_see_, before);
    check(expr);
    written_as_items_ = saved_found;
    items_see_ = saved_see;
  });
  scope_.close_to(projected);
  scope_.set_sees(Scope::Sees::Everything);
}

// ---- Clauses ----

void SemanticValidator::validate_reading_clause(const ast::ReadingClause& clause) {
  using R = ast::ReadingClause;
  ast::visit_form(
      clause,
      [this](const R::Match& m) {
        for (const ast::PatternPart& part : m.pattern.parts) {
          validate_pattern_element(part.element, m.optional ? "OPTIONAL MATCH"sv : "MATCH"sv);
        }
        if (m.where) validate_refusing_aggregates(*m.where, "MATCH WHERE");
        check_cartesian_product(m.pattern.parts);
        check_match_complexity(m);
      },
      [this](const R::Unwind& u) { validate_refusing_aggregates(u.expr, "UNWIND"); },
      // A procedure call's name, arguments and YIELD are taken as they stand, but for an aggregate
      // in an argument.
      [this](const R::Call& c) { refuse_aggregates_in_arguments(c.call); },
      // A CALL subquery is checked by validate_part_clauses, which binds its columns where it
      // stands.
      ast::Skip<R::CallSubquery>{});
}

SemanticValidator::NamedLists SemanticValidator::validate_call_subquery(
    const ast::ReadingClause::CallSubquery& call) {
  // Each single query of the inner query sees the whole scope. Afterwards the enclosing part sees
  // what it saw before, an imported variable with the list every branch ends it with, and the
  // columns the first single query returns, as a WITH would bind them; what the inner query bound
  // besides is gone, and lends nothing to an outer variable of the same name.
  CallOutcome outcome;
  outcome.depth = scope_.depth();
  validate_regular_query(call.query, Branches::Enclosed, &outcome);
  for (auto& [name, imported] : outcome.imported) {
    if (imported.branches == outcome.branches && scope_.contains(name)) {
      scope_.bind(name, std::move(imported.names), scope_.binding(name));
    }
  }
  return std::move(outcome.columns);
}

void SemanticValidator::keep_call_outcome(const ast::SingleQuery& query, bool first,
                                          CallOutcome& call) {
  // The columns are the first branch's. A column that another branch gives other names (or does
  // not give) carries none.
  NamedLists columns;
  if (const ast::ReturnClause* ret = return_of(query)) {
    columns = ret->items.empty() ? scope_.visible() : projection(ret->items);
  }
  if (first) {
    call.columns = std::move(columns);
  } else {
    std::unordered_map<std::string_view, const Scope::Names*, SeededHash, std::equal_to<>> given;
    for (const auto& [name, labels] : columns) given[name] = &labels;
    for (auto& [name, labels] : call.columns) {
      auto it = given.find(name);
      if (it == given.end() || !same_names(labels, *it->second)) labels.clear();
    }
  }
  // What a branch imports: the variables its leading WITH passes on under their own names, or,
  // for WITH *, every variable it changed. An imported variable keeps the list it ends with when
  // every branch imports it, still names at its end the binding it imported (not one bound
  // afresh under the same name), and ends with the same names.
  const std::size_t branch = call.branches++;
  const ast::QueryPart* leading_part = ast::visit_form(
      query, [](const ast::SingleQuery::SinglePart&) -> const ast::QueryPart* { return nullptr; },
      [](const ast::SingleQuery::MultiPart& m) { return &m.query.parts.front(); });
  if (leading_part == nullptr) return;
  const ast::QueryPart& leading = *leading_part;
  if (!leading.reading.empty() || !leading.updating.empty()) return;
  auto keep = [&](std::string_view name) {
    const std::size_t depth = scope_.depth();
    scope_.open_view(call.depth);
    const Scope::Binding outer = scope_.binding(name);
    scope_.close_to(depth);
    const Scope::Names* labels = scope_.find(name);
    if (labels == nullptr || outer < 0 || scope_.binding(name) != outer) return;
    Import& imported = call.imported[std::string(name)];
    // Left behind for good when an earlier branch did not import it or ended with other names;
    // counted once per branch.
    if (imported.branches != branch) return;
    if (branch == 0) {
      imported.names = *labels;
    } else if (!same_names(imported.names, *labels)) {
      return;
    }
    ++imported.branches;
  };
  if (leading.with.items.empty()) {
    for (std::string_view name : scope_.changed_since(call.depth)) keep(name);
  }
  for (const ast::ReturnItem& item : leading.with.items) {
    const auto* var = item.expr.as<ast::Expr::Variable>();
    if (var == nullptr || (item.alias && !same_name(*item.alias, var->name))) continue;
    keep(BareName(var->name).view());
  }
}

void SemanticValidator::validate_updating_clause(const ast::UpdatingClause& clause) {
  std::visit(Overloaded{
                 [&](const ast::UpdatingClause::Create& c) {
                   for (const ast::PatternPart& part : c.pattern.parts) {
                     validate_pattern_element(part.element, "CREATE");
                   }
                 },
                 [&](const ast::UpdatingClause::Merge& m) {
                   validate_pattern_element(m.part.element, "MERGE");
                   // The actions' items are checked like those of a SET clause, ON MATCH first.
                   for (const auto& action : m.on_match) {
                     for (const ast::SetItem& item : action) validate_set_item(item);
                   }
                   for (const auto& action : m.on_create) {
                     for (const ast::SetItem& item : action) validate_set_item(item);
                   }
                 },
                 [&](const ast::UpdatingClause::Set& s) {
                   for (const ast::SetItem& item : s.items) validate_set_item(item);
                 },
                 [&](const ast::UpdatingClause::Remove& r) {
                   for (const ast::RemoveItem& item : r.items) {
                     std::visit(Overloaded{
                                    [&](const ast::RemoveItem::Labels& l) {
                                      check_bound(l.variable);
                                      check_labels(DiagnosticCode::UnknownNodeLabelInRemove,
                                                   l.labels, l.label_starts);
                                    },
                                    [&](const ast::RemoveItem::Property& p) {
                                      check_bound(p.target.variable);
                                      validate_property_access(p.target.variable, p.target.keys,
                                                               p.target.key_starts);
                                    },
                                },
                                item.node);
                   }
                 },
                 [&](const ast::UpdatingClause::Delete& d) {
                   for (const ast::Expr& e : d.exprs) validate_refusing_aggregates(e, "DELETE");
                 },
                 [&](const ast::UpdatingClause::Foreach& f) {
                   validate_refusing_aggregates(f.list, "FOREACH");
                   const std::size_t depth = scope_.depth();
                   scope_.open(Scope::Sees::Everything);
                   // Named like an outer variable, it is checked in the body with that one's list.
                   if (!scope_.contains(BareName(f.variable).view())) bind_scoped(f.variable);
                   // A CREATE or MERGE of the body binds its variables for itself and the body's
                   // later clauses; like the loop variable, they are gone after the FOREACH.
                   for (const ast::UpdatingClause& c : f.body) {
                     collect_updating_bindings(c);
                     validate_updating_clause(c);
                   }
                   scope_.close_to(depth);
                 },
             },
             clause.node);
}

void SemanticValidator::validate_set_item(const ast::SetItem& item) {
  auto check_value = [&](const ast::Expr& value) { validate_refusing_aggregates(value, "SET"); };
  std::visit(Overloaded{
                 [&](const ast::SetItem::Property& p) {
                   check_bound(p.target.variable);
                   validate_property_access(p.target.variable, p.target.keys, p.target.key_starts);
                   check_value(p.value);
                 },
                 [&](const ast::SetItem::Assign& a) {
                   check_bound(a.variable);
                   check_value(a.value);
                 },
                 [&](const ast::SetItem::AddAssign& a) {
                   check_bound(a.variable);
                   check_value(a.value);
                 },
                 [&](const ast::SetItem::Labels& l) {
                   check_bound(l.variable);
                   check_labels(DiagnosticCode::UnknownNodeLabelInSet, l.labels, l.label_starts);
                 },
             },
             item.node);
}

void SemanticValidator::check_alias_uniqueness(const ast::ReturnItems& items) {
  // Most projections are short: their names are compared on the stack, without allocating. Long
  // lists use a set, made for them alone, so the check stays linear.
  constexpr std::size_t kShort = 16;
  std::array<std::string_view, kShort> few;
  std::size_t few_count = 0;
  std::optional<std::unordered_set<std::string, SeededHash, std::equal_to<>>> many;
  if (items.size() > kShort) many.emplace();
  auto first_time = [&](std::string_view name) {
    if (many) return many->emplace(BareName(name).view()).second;
    auto end = few.begin() + few_count;
    if (std::any_of(few.begin(), end, [&](std::string_view f) { return same_name(f, name); })) {
      return false;
    }
    few[few_count++] = name;
    return true;
  };
  for (const ast::ReturnItem& item : items) {
    const std::string* name = projected_name(item);
    if (name == nullptr) continue;
    if (!first_time(*name)) {
      push_error(DiagnosticCode::DuplicateProjectionName, {*name});
    }
  }
}

// ---- Bindings ----

void SemanticValidator::collect_reading_bindings(const ast::ReadingClause& clause) {
  using R = ast::ReadingClause;
  ast::visit_form(
      clause, [this](const R::Match& m) { collect_pattern_bindings(m.pattern.parts); },
      [this](const R::Unwind& u) { bind_fresh(u.variable); },
      [this](const R::Call& c) {
        for (const ast::YieldItem& y : c.call.yield_items) bind_fresh(y.alias);
      },
      ast::Skip<R::CallSubquery>{});
}

void SemanticValidator::collect_updating_bindings(const ast::UpdatingClause& clause) {
  using U = ast::UpdatingClause;
  ast::visit_form(
      clause, [this](const U::Create& c) { collect_pattern_bindings(c.pattern.parts); },
      [this](const U::Merge& m) { collect_pattern_part_bindings(m.part); },
      ast::Skip<U::Set, U::Remove, U::Delete, U::Foreach>{});
}

void SemanticValidator::collect_pattern_bindings(const std::vector<ast::PatternPart>& parts) {
  for (const ast::PatternPart& part : parts) collect_pattern_part_bindings(part);
}

void SemanticValidator::collect_pattern_part_bindings(const ast::PatternPart& part) {
  ast::walk_pattern_part(
      part, [this](ast::PathVariable path) { bind_fresh(path.name); },
      [this](const ast::NodePattern& node) { collect_node_bindings(node); },
      [this](const ast::RelationshipPattern& rel, const ast::NodePattern&,
             const ast::NodePattern&) { collect_rel_bindings(rel); });
}

void SemanticValidator::collect_node_bindings(const ast::NodePattern& node) {
  if (node.variable) merge_binding(*node.variable, node.labels);
}

void SemanticValidator::collect_rel_bindings(const ast::RelationshipPattern& rel) {
  if (rel.variable) merge_binding(*rel.variable, rel.rel_types);
}

void SemanticValidator::merge_binding(const std::string& variable,
                                      const std::vector<std::string>& names) {
  BareName bare(variable);
  scope_.merge(bare.view(), names);
  if (recorded_ != nullptr) {
    (*recorded_)[std::string(bare.view())].push_back(
        RecordedBinding{recorded_clause_, RecordedBinding::Merge, &names});
  }
}

void SemanticValidator::bind_fresh(const std::string& variable) {
  BareName bare(variable);
  scope_.bind(bare.view(), Scope::Names());
  if (recorded_ != nullptr) {
    (*recorded_)[std::string(bare.view())].push_back(
        RecordedBinding{recorded_clause_, RecordedBinding::Fresh, nullptr});
  }
}

void SemanticValidator::check_bound(const std::string& variable) {
  if (!scope_.contains(BareName(variable).view())) {
    push_error(DiagnosticCode::UnboundVariable, {variable});
  }
}

void SemanticValidator::bind_scoped(const std::string& variable) {
  // Afresh, with no labels: an outer variable of the same name is hidden, not relabelled or lent.
  scope_.bind(BareName(variable).view(), Scope::Names());
}

// ---- Patterns and properties ----

void SemanticValidator::validate_pattern_element(const ast::PatternElement& element,
                                                 std::string_view context) {
  // As walk_pattern_element goes: the start node, then each relationship with the nodes on its
  // two sides, and the node it leads to.
  validate_node_pattern(element.start, context);
  const ast::NodePattern* left = &element.start;
  for (const ast::PatternStep& step : element.chain) {
    validate_rel_pattern_with_endpoints(step.relationship, left->labels, step.node.labels, context);
    validate_node_pattern(step.node, context);
    left = &step.node;
  }
}

void SemanticValidator::check_labels(DiagnosticCode code, const std::vector<std::string>& labels,
                                     const std::vector<std::uint32_t>& starts) {
  for (std::size_t i = 0; i < labels.size(); ++i) {
    const std::string& label = labels[i];
    BareName bare(label);
    if (index_.node(bare) != nullptr) continue;
    const std::string* candidate = closest_match(bare, index_.labels());
    push_error(code, {label, label_hint(candidate)},
               label_suggestion(label, candidate, place_of(starts, i)));
  }
}

void SemanticValidator::validate_node_pattern(const ast::NodePattern& node,
                                              std::string_view context) {
  check_labels(DiagnosticCode::UnknownNodeLabel, node.labels, node.label_starts);
  if (!node.properties) return;
  const auto* map = std::get_if<ast::MapOrParam::Map>(&node.properties->node);
  if (map == nullptr) return;
  const SuggestionPlace in_map{map->start, true};
  for (const auto& [key, value] : map->entries) {
    for (const std::string& label : node.labels) {
      const SchemaIndex::Node* declared = index_.node(BareName(label));
      if (declared == nullptr) continue;
      check_property_key(DiagnosticCode::UnknownNodeProperty, key, nullptr, label,
                         declared->properties, in_map);
    }
  }
  validate_property_values(*map, context);
}

void SemanticValidator::validate_rel_pattern_with_endpoints(const ast::RelationshipPattern& rel,
                                                            const std::vector<std::string>& before,
                                                            const std::vector<std::string>& after,
                                                            std::string_view context) {
  // The map's values are checked once, right after its keys are first checked against a declared
  // type, or after the types when none is declared.
  const ast::MapOrParam::Map* map =
      rel.properties ? std::get_if<ast::MapOrParam::Map>(&rel.properties->node) : nullptr;
  bool values_checked = map == nullptr;
  for (std::size_t i = 0; i < rel.rel_types.size(); ++i) {
    const std::string& type = rel.rel_types[i];
    BareName bare_type(type);
    const SchemaIndex::Relationship* declared = index_.relationship(bare_type);
    if (declared == nullptr) {
      const std::string* candidate = closest_match(bare_type, index_.rel_types());
      push_error(DiagnosticCode::UnknownRelType, {type, label_hint(candidate)},
                 label_suggestion(type, candidate, place_of(rel.type_starts, i)));
      continue;
    }
    if (map != nullptr) {
      for (const auto& [key, value] : map->entries) {
        check_property_key(DiagnosticCode::UnknownRelProperty, key, nullptr, type,
                           declared->properties, SuggestionPlace{map->start, true});
      }
    }
    if (!values_checked) {
      validate_property_values(*map, context);
      values_checked = true;
    }
    switch (rel.direction) {
      case ast::Direction::Outgoing:
        check_endpoint_label(before, declared->source, "source", type);
        check_endpoint_label(after, declared->target, "target", type);
        break;
      case ast::Direction::Incoming:
        check_endpoint_label(after, declared->source, "source", type);
        check_endpoint_label(before, declared->target, "target", type);
        break;
      case ast::Direction::Undirected:
        break;
    }
  }
  if (!values_checked) validate_property_values(*map, context);
}

void SemanticValidator::check_endpoint_label(const std::vector<std::string>& labels,
                                             const std::string& expected, std::string_view role,
                                             const std::string& rel_type) {
  // Not same_name: `expected` is a schema name, bare already, and a backticked one must not be
  // unquoted again.
  if (std::any_of(labels.begin(), labels.end(),
                  [&](const std::string& l) { return BareName(l).view() == expected; })) {
    return;
  }
  // No labels, or labels that are all undeclared (already reported as unknown): nothing to say.
  bool any_declared = std::any_of(labels.begin(), labels.end(), [&](const std::string& l) {
    return index_.node(BareName(l)) != nullptr;
  });
  if (!any_declared) return;
  std::string written;
  for (const std::string& l : labels) {
    if (!written.empty()) written += ", ";
    written += ':';
    written += l;
  }
  push_error(DiagnosticCode::WrongEndpointLabel, {rel_type, role, expected, written});
}

void SemanticValidator::validate_property_access(const std::string& variable,
                                                 std::span<const std::string> keys,
                                                 std::span<const std::uint32_t> key_starts) {
  const Scope::Names* names = scope_.find(BareName(variable).view());
  if (names == nullptr) return;
  for (const std::string& name : *names) {
    BareName bare_name(name);
    if (const SchemaIndex::Node* node = index_.node(bare_name)) {
      for (std::size_t i = 0; i < keys.size(); ++i) {
        check_property_key(DiagnosticCode::UnknownNodePropertyOnVar, keys[i], &variable, name,
                           node->properties, place_of(key_starts, i));
      }
    } else if (const SchemaIndex::Relationship* rel = index_.relationship(bare_name)) {
      for (std::size_t i = 0; i < keys.size(); ++i) {
        check_property_key(DiagnosticCode::UnknownRelPropertyOnVar, keys[i], &variable, name,
                           rel->properties, place_of(key_starts, i));
      }
    }
  }
}

void SemanticValidator::check_property_key(DiagnosticCode code, const std::string& key,
                                           const std::string* variable, const std::string& owner,
                                           const CandidateList& properties,
                                           std::optional<SuggestionPlace> place) {
  BareName bare_key(key);
  if (properties.contains(bare_key)) return;
  const std::string* candidate = closest_match(bare_key, properties);
  const std::string hint = property_hint(candidate);
  std::optional<Suggestion> suggestion = property_suggestion(key, candidate, place);
  if (variable != nullptr) {
    push_error(code, {key, *variable, owner, hint}, std::move(suggestion));
  } else {
    push_error(code, {key, owner, hint}, std::move(suggestion));
  }
}

void SemanticValidator::check_cartesian_product(const std::vector<ast::PatternPart>& parts) {
  if (parts.size() < 2) return;
  auto variables_of = [](const ast::PatternPart& part) {
    std::vector<std::string_view> vars;
    ast::walk_pattern_part(
        part, [&vars](ast::PathVariable path) { vars.push_back(path.name); },
        [&vars](const ast::NodePattern& node) {
          if (node.variable) vars.push_back(*node.variable);
        },
        [&vars](const ast::RelationshipPattern& rel, const ast::NodePattern&,
                const ast::NodePattern&) {
          if (rel.variable) vars.push_back(*rel.variable);
        });
    return vars;
  };
  std::vector<std::string_view> seen = variables_of(parts[0]);
  for (std::size_t i = 1; i < parts.size(); ++i) {
    std::vector<std::string_view> vars = variables_of(parts[i]);
    bool shares = std::any_of(vars.begin(), vars.end(), [&](std::string_view v) {
      return std::any_of(seen.begin(), seen.end(),
                         [&](std::string_view s) { return same_name(s, v); });
    });
    if (!shares) {
      push_warning(DiagnosticCode::CartesianProduct);
      return;
    }
    seen.insert(seen.end(), vars.begin(), vars.end());
  }
}

void SemanticValidator::check_match_complexity(const ast::ReadingClause::Match& match) {
  bool unlabeled = false;
  std::size_t unbounded = 0;
  for (const ast::PatternPart& part : match.pattern.parts) {
    ast::walk_pattern_element(
        part.element,
        [&unlabeled](const ast::NodePattern& node) {
          unlabeled = unlabeled || node.labels.empty();
        },
        [&unbounded](const ast::RelationshipPattern& rel, const ast::NodePattern&,
                     const ast::NodePattern&) {
          if (rel.range && !rel.range->max) ++unbounded;
        });
  }
  // Full scans are reported before unbounded lengths.
  if (unlabeled && !match.where) push_warning(DiagnosticCode::UnlabeledFullScan);
  for (std::size_t i = 0; i < unbounded; ++i) push_warning(DiagnosticCode::UnboundedVarLength);
}

}  // namespace quarlen::validator
