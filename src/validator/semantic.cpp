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

}  // namespace

SemanticValidator::SemanticValidator(const SchemaIndex& index) : index_(index) {}

// ---- Queries ----

void SemanticValidator::validate_regular_query(const ast::RegularQuery& query) {
  validate_regular_query(query, Scope::Query::TopLevel, nullptr);
}

void SemanticValidator::validate_regular_query(const ast::RegularQuery& query, Scope::Query kind,
                                               CallOutcome* call) {
  auto branch = [&](const ast::SingleQuery& single, bool first) {
    // At top level, the first single query runs in the frame the scope starts with.
    if (first && kind == Scope::Query::TopLevel) {
      validate_single_query(single);
      return;
    }
    const Scope::Mark mark = scope_.open_single_query(kind);
    validate_single_query(single);
    if (call != nullptr) keep_call_outcome(single, first, *call);
    scope_.close_single_query(mark);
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
  Scope::PartBindings recorded;
  collect_part_bindings(reading, updating, has_columns ? &recorded : nullptr);
  for (std::size_t i = 0; i < reading.size(); ++i) {
    const auto* call = std::get_if<ast::ReadingClause::CallSubquery>(&reading[i].node);
    if (call == nullptr) {
      validate_reading_clause(reading[i]);
      continue;
    }
    for (auto& [name, labels] : validate_call_subquery(*call)) {
      scope_.bind_column(recorded, i, name, std::move(labels));
    }
  }
  for (const ast::UpdatingClause& c : updating) validate_updating_clause(c);
}

void SemanticValidator::collect_part_bindings(const std::vector<ast::ReadingClause>& reading,
                                              const std::vector<ast::UpdatingClause>& updating,
                                              Scope::PartBindings* record) {
  scope_.record(record);
  for (const ast::ReadingClause& c : reading) {
    collect_reading_bindings(c);
    const auto* call = std::get_if<ast::ReadingClause::CallSubquery>(&c.node);
    const ast::ReturnClause* ret = call ? return_of(call->query.first) : nullptr;
    if (record != nullptr && ret != nullptr) {
      for (const ast::ReturnItem& item : ret->items) {
        if (const std::string* name = projected_name(item)) record->column(BareName(*name).view());
      }
    }
    if (record != nullptr) record->next_clause();
  }
  for (const ast::UpdatingClause& c : updating) {
    collect_updating_bindings(c);
    if (record != nullptr) record->next_clause();
  }
  scope_.record(nullptr);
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
  const bool projected_only = !star && (aggregating || distinct);
  // The projected names are laid over the scope in a frame of their own: the ORDER BY sees them,
  // and a WITH's SKIP, LIMIT and WHERE do; a RETURN's SKIP and LIMIT do not. A RETURN whose items
  // all name bound variables as themselves needs no frame.
  std::optional<Scope::Mark> projection_frame;
  NamedLists aliased;
  if (!star && (with || order_by)) {
    auto binds_a_new_name = [&](const ast::ReturnItem& item) {
      const std::string* name = projected_name(item);
      if (name == nullptr) return false;
      const auto* var = item.expr.as<ast::Expr::Variable>();
      return var == nullptr || !same_name(var->name, *name) ||
             !scope_.contains(BareName(*name).view());
    };
    if (with || projected_only || std::any_of(items.begin(), items.end(), binds_a_new_name)) {
      NamedLists projected = projection(items, projected_only ? &aliased : nullptr);
      projection_frame = scope_.open_projection();
      auto next = projected.begin();
      for (const ast::ReturnItem& item : items) {
        const std::string* name = projected_name(item);
        if (name == nullptr) continue;
        auto& [bare, labels] = *next++;
        // A bare variable projected under its own name is passed on: it stays the binding it
        // was (an earlier item of that name is a duplicate, refused already).
        const auto* var = item.expr.as<ast::Expr::Variable>();
        const bool passed_on = var != nullptr && same_name(var->name, *name);
        scope_.pass_on(bare, std::move(labels), passed_on ? scope_.binding(bare) : -1);
      }
    }
  }
  if (order_by) {
    const char* context =
        with ? "non-aggregating WITH ORDER BY" : "non-aggregating RETURN ORDER BY";
    validate_after_projection(*order_by, nullptr, aggregating ? "" : context, items, projected_only,
                              projection_frame.value_or(0), aliased);
  }
  if (!with && projection_frame) scope_.close(*projection_frame);
  if (skip) validate_pagination_expr(*skip, "SKIP");
  if (limit) validate_pagination_expr(*limit, "LIMIT");
  if (where != nullptr) {
    validate_after_projection({}, where, "WITH WHERE", items, projected_only,
                              projection_frame.value_or(0), aliased);
  }
  // The clauses after a WITH see its projected names alone; WITH * keeps the scope as it is.
  if (projection_frame && with) scope_.pass_projection_on();
}

SemanticValidator::NamedLists SemanticValidator::projection(const ast::ReturnItems& items,
                                                            NamedLists* aliased) const {
  NamedLists projected;
  projected.reserve(items.size());
  for (const ast::ReturnItem& item : items) {
    const std::string* name = projected_name(item);
    if (name == nullptr) continue;
    const auto* var = item.expr.as<ast::Expr::Variable>();
    const Scope::Names* names = var ? scope_.find(BareName(var->name).view()) : nullptr;
    projected.emplace_back(std::string(BareName(*name).view()), names ? *names : Scope::Names());
    if (aliased != nullptr && names != nullptr && !same_name(*name, var->name)) {
      aliased->emplace_back(std::string(BareName(var->name).view()), *names);
    }
  }
  return projected;
}

void SemanticValidator::validate_after_projection(std::span<const ast::SortItem> sort_items,
                                                  const ast::Expr* where,
                                                  std::string_view aggregate_context,
                                                  const ast::ReturnItems& items,
                                                  bool projected_only, Scope::Mark projection,
                                                  const NamedLists& aliased) {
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
  if (!projected_only) {
    for_each_expr(check);
    return;
  }
  // A variable bound before the projection is seen only as a bare item (under its own name too,
  // unless an item projects that name) or inside a part written as one of its items, which
  // validate_expr checks in the scope's item view.
  // Which parts are written as items depends on the keys they read.
  renamed_keys_may_report_ = true;
  const Scope::Mark view = scope_.open_projected_only(projection, aliased);
  const ItemExpressions item_exprs(items);
  for_each_expr([&](const ast::Expr& expr) {
    std::unordered_set<const ast::Expr*> found = item_exprs.written_as_items(expr);
    auto* saved = std::exchange(written_as_items_, found.empty() ? nullptr : &found);
    check(expr);
    written_as_items_ = saved;
  });
  scope_.close_projected_only(view);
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
  CallOutcome outcome{{}, scope_.open_call()};
  validate_regular_query(call.query, Scope::Query::Call, &outcome);
  scope_.close_call(outcome.imports);
  return std::move(outcome.columns);
}

void SemanticValidator::keep_call_outcome(const ast::SingleQuery& query, bool first,
                                          CallOutcome& call) {
  // The columns are the first branch's. A column that another branch gives other names (or does
  // not give) carries none.
  NamedLists columns;
  if (const ast::ReturnClause* ret = return_of(query)) {
    columns = ret->items.empty() ? scope_.bound_in_branch(call.imports) : projection(ret->items);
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
  // for WITH *, every variable it changed.
  const ast::QueryPart* leading = ast::visit_form(
      query, [](const ast::SingleQuery::SinglePart&) -> const ast::QueryPart* { return nullptr; },
      [](const ast::SingleQuery::MultiPart& m) { return &m.query.parts.front(); });
  if (leading != nullptr && leading->reading.empty() && leading->updating.empty()) {
    if (leading->with.items.empty()) scope_.import_changed(call.imports);
    for (const ast::ReturnItem& item : leading->with.items) {
      const auto* var = item.expr.as<ast::Expr::Variable>();
      if (var == nullptr || (item.alias && !same_name(*item.alias, var->name))) continue;
      scope_.import(call.imports, BareName(var->name).view());
    }
  }
  scope_.end_branch(call.imports);
}

void SemanticValidator::validate_updating_clause(const ast::UpdatingClause& clause) {
  using U = ast::UpdatingClause;
  ast::visit_form(
      clause,
      [this](const U::Create& c) {
        for (const ast::PatternPart& part : c.pattern.parts)
          validate_pattern_element(part.element, "CREATE");
      },
      [this](const U::Merge& m) {
        validate_pattern_element(m.part.element, "MERGE");
        // The actions' items are checked like those of a SET clause, ON MATCH first.
        for (const auto& action : m.on_match) {
          for (const ast::SetItem& item : action) validate_set_item(item);
        }
        for (const auto& action : m.on_create) {
          for (const ast::SetItem& item : action) validate_set_item(item);
        }
      },
      [this](const U::Set& s) {
        for (const ast::SetItem& item : s.items) validate_set_item(item);
      },
      [this](const U::Remove& r) {
        for (const ast::RemoveItem& item : r.items) validate_remove_item(item);
      },
      [this](const U::Delete& d) {
        for (const ast::Expr& e : d.exprs) validate_refusing_aggregates(e, "DELETE");
      },
      [this](const U::Foreach& f) {
        validate_refusing_aggregates(f.list, "FOREACH");
        const Scope::Mark mark = scope_.open_scoped();
        // Bound afresh for the body: it hides an outer variable of the same name.
        bind_scoped(f.variable);
        // A CREATE or MERGE of the body binds its variables for itself and the body's later
        // clauses; like the loop variable, they are gone after the FOREACH.
        for (const ast::UpdatingClause& c : f.body) {
          collect_updating_bindings(c);
          validate_updating_clause(c);
        }
        scope_.close(mark);
      });
}

void SemanticValidator::validate_set_item(const ast::SetItem& item) {
  auto check_value = [this](const ast::Expr& value) { validate_refusing_aggregates(value, "SET"); };
  ast::visit_form(
      item,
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
      [this](const ast::SetItem::Labels& l) {
        check_bound(l.variable);
        check_labels(DiagnosticCode::UnknownNodeLabelInSet, l.labels, l.label_starts);
      });
}

void SemanticValidator::validate_remove_item(const ast::RemoveItem& item) {
  ast::visit_form(
      item,
      [this](const ast::RemoveItem::Labels& l) {
        check_bound(l.variable);
        check_labels(DiagnosticCode::UnknownNodeLabelInRemove, l.labels, l.label_starts);
      },
      [this](const ast::RemoveItem::Property& p) {
        check_bound(p.target.variable);
        validate_property_access(p.target.variable, p.target.keys, p.target.key_starts);
      });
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
  scope_.merge(BareName(variable).view(), names);
}

void SemanticValidator::bind_fresh(const std::string& variable) {
  scope_.bind(BareName(variable).view(), Scope::Names());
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
  const std::size_t before = findings_.diagnostics().size();
  auto properties_of = [&](const std::string& name) -> const CandidateList* {
    BareName bare_name(name);
    if (const SchemaIndex::Node* node = index_.node(bare_name)) return &node->properties;
    if (const SchemaIndex::Relationship* rel = index_.relationship(bare_name)) {
      return &rel->properties;
    }
    return nullptr;
  };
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
  // A key renamed to a suggested name is read again here, through the same names: that brings a
  // finding unless every one of them declares the suggested name.
  const auto& diagnostics = findings_.diagnostics();
  for (std::size_t d = before; d < diagnostics.size() && !renamed_keys_may_report_; ++d) {
    const auto& suggestion = diagnostics[d].suggestion;  // null when there is none
    if (!suggestion) continue;
    const std::string written = parser::quoted_name(suggestion->replacement);
    BareName suggested(written);
    renamed_keys_may_report_ = std::any_of(names->begin(), names->end(), [&](const auto& name) {
      const CandidateList* properties = properties_of(name);
      return properties != nullptr && !properties->contains(suggested);
    });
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
