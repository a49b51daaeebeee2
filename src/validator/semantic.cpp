#include "validator/semantic.h"

#include <algorithm>
#include <array>
#include <unordered_set>
#include <utility>

#include "parser/name_forms.h"
#include "validator/item_expressions.h"

namespace quarlen::validator {

namespace {

using parser::BareName;
using parser::same_name;

template <class... F>
struct Overloaded : F... {
  using F::operator()...;
};
template <class... F>
Overloaded(F...) -> Overloaded<F...>;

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
  const auto* single = std::get_if<ast::SingleQuery::SinglePart>(&query.node);
  const std::optional<ast::ReturnClause>& ret =
      single ? single->query.ret : std::get<ast::SingleQuery::MultiPart>(query.node).query.ret;
  return ret ? &*ret : nullptr;
}

// Whether a projection has an item that contains an aggregate.
bool aggregates(const ast::ReturnItems& items) {
  return std::any_of(items.begin(), items.end(), [](const ast::ReturnItem& item) {
    return SemanticValidator::contains_aggregate(item.expr);
  });
}

// The place of the i-th of some names written at `starts`, if the tree knows it.
std::optional<SuggestionPlace> place_of(std::span<const std::uint32_t> starts, std::size_t i) {
  if (i >= starts.size()) return std::nullopt;
  return SuggestionPlace{starts[i], false};
}

// What a CALL subquery imports: the variables its leading WITH passes on under their own names
// (all of them for WITH *). Only these keep, after the CALL, what the subquery added to them.
struct Imports {
  bool all = false;
  std::vector<std::string> names;

  bool contains(std::string_view bare) const {
    return all || std::find(names.begin(), names.end(), bare) != names.end();
  }
};

Imports imports_of(const ast::RegularQuery& query) {
  Imports imports;
  const auto* multi = std::get_if<ast::SingleQuery::MultiPart>(&query.first.node);
  if (multi == nullptr) return imports;
  const ast::QueryPart& first = multi->query.parts.front();
  if (!first.reading.empty() || !first.updating.empty()) return imports;
  imports.all = first.with.items.empty();
  for (const ast::ReturnItem& item : first.with.items) {
    const auto* var = item.expr.as<ast::Expr::Variable>();
    if (var == nullptr || (item.alias && !same_name(*item.alias, var->name))) continue;
    imports.names.emplace_back(BareName(var->name).view());
  }
  return imports;
}

bool contains_name(const std::vector<std::string>& list, std::string_view name) {
  return std::any_of(list.begin(), list.end(),
                     [&](const std::string& listed) { return same_name(listed, name); });
}

}  // namespace

SemanticValidator::SemanticValidator(const SchemaIndex& index) : index_(index) {}

// ---- Queries ----

void SemanticValidator::validate_regular_query(const ast::RegularQuery& query) {
  validate_single_query(query.first);
  for (const ast::UnionBranch& branch : query.unions) {
    const std::size_t mark = undo_log_.size();
    Bindings saved = std::exchange(bindings_, Bindings());
    validate_single_query(branch.query);
    forget_since(mark);
    bindings_ = std::move(saved);
  }
}

void SemanticValidator::validate_single_query(const ast::SingleQuery& query) {
  std::visit(Overloaded{
                 [&](const ast::SingleQuery::SinglePart& p) { validate_single_part(p.query); },
                 [&](const ast::SingleQuery::MultiPart& p) { validate_multi_part(p.query); },
             },
             query.node);
}

void SemanticValidator::validate_part_clauses(const std::vector<ast::ReadingClause>& reading,
                                              const std::vector<ast::UpdatingClause>& updating) {
  // Every binding of the part is collected before any of its clauses is checked.
  for (const ast::ReadingClause& c : reading) collect_reading_bindings(c);
  for (const ast::UpdatingClause& c : updating) collect_updating_bindings(c);
  std::optional<PartBindings> part_bindings;  // recorded at the first CALL subquery with columns
  for (std::size_t i = 0; i < reading.size(); ++i) {
    const auto* call = std::get_if<ast::ReadingClause::CallSubquery>(&reading[i].node);
    if (call == nullptr) {
      validate_reading_clause(reading[i]);
      continue;
    }
    // The columns are bound where the CALL stands, over what was collected for the whole part:
    // the bindings the clauses after it make to the same names are made again, so that a later
    // pattern adds its labels to a column, up to a later CALL that returns the same name.
    Bindings columns = validate_call_subquery(*call);
    if (columns.empty()) continue;
    if (!part_bindings) part_bindings = record_part_bindings(reading, updating);
    for (auto& [name, labels] : columns) {
      if (auto it = part_bindings->find(name); it != part_bindings->end()) {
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
      assign_binding(name, std::move(labels));
    }
  }
  for (const ast::UpdatingClause& c : updating) validate_updating_clause(c);
}

SemanticValidator::PartBindings SemanticValidator::record_part_bindings(
    const std::vector<ast::ReadingClause>& reading,
    const std::vector<ast::UpdatingClause>& updating) {
  std::vector<std::pair<std::string, RecordedBinding>> made;
  recorded_ = &made;
  std::size_t clause = 0;
  auto tag = [&](std::size_t from) {
    for (std::size_t k = from; k < made.size(); ++k) made[k].second.clause = clause;
    ++clause;
  };
  for (const ast::ReadingClause& c : reading) {
    std::size_t from = made.size();
    collect_reading_bindings(c);
    const auto* call = std::get_if<ast::ReadingClause::CallSubquery>(&c.node);
    const ast::ReturnClause* ret = call ? return_of(call->query.first) : nullptr;
    if (ret != nullptr) {
      for (const ast::ReturnItem& item : ret->items) {
        if (const std::string* name = projected_name(item)) {
          made.emplace_back(std::string(BareName(*name).view()),
                            RecordedBinding{0, RecordedBinding::Column, nullptr});
        }
      }
    }
    tag(from);
  }
  for (const ast::UpdatingClause& c : updating) {
    std::size_t from = made.size();
    collect_updating_bindings(c);
    tag(from);
  }
  recorded_ = nullptr;
  PartBindings by_name;
  for (auto& [name, binding] : made) by_name[std::move(name)].push_back(binding);
  return by_name;
}

void SemanticValidator::validate_single_part(const ast::SinglePartQuery& query) {
  validate_part_clauses(query.reading, query.updating);
  if (query.ret) validate_return_clause(*query.ret);
}

void SemanticValidator::validate_multi_part(const ast::MultiPartQuery& query) {
  for (const ast::QueryPart& part : query.parts) {
    validate_part_clauses(part.reading, part.updating);
    const ast::WithClause& with = part.with;
    for (const ast::ReturnItem& item : with.items) validate_expr(item.expr);
    check_alias_uniqueness(with.items);
    // WITH * keeps the scope as it is; otherwise the clauses after the WITH see its projected
    // names alone. Its SKIP and LIMIT see them over the variables bound before it.
    Bindings projected;
    if (!with.items.empty()) projected = projection(with.items);
    if (with.order_by || with.skip || with.limit || with.where) {
      const bool aggregating = aggregates(with.items);
      const bool narrow = !with.items.empty() && (aggregating || with.distinct);
      if (with.order_by) {
        validate_after_projection(*with.order_by, nullptr,
                                  aggregating ? "" : "non-aggregating WITH ORDER BY", with.items,
                                  narrow, projected);
      }
      if (with.skip || with.limit) {
        std::vector<std::string> added = lay_over_projection(projected);
        if (with.skip) validate_pagination_expr(*with.skip, "SKIP");
        if (with.limit) validate_pagination_expr(*with.limit, "LIMIT");
        lift_projection(projected, added);
      }
      if (with.where) {
        validate_after_projection({}, &*with.where, "WITH WHERE", with.items, narrow, projected);
      }
    }
    if (!with.items.empty()) replace_scope(std::move(projected));
  }
  validate_part_clauses(query.reading, query.updating);
  if (query.ret) validate_return_clause(*query.ret);
}

SemanticValidator::Bindings SemanticValidator::projection(const ast::ReturnItems& items) const {
  Bindings projected;
  for (const ast::ReturnItem& item : items) {
    const std::string* name = projected_name(item);
    if (name == nullptr) continue;
    const auto* var = item.expr.as<ast::Expr::Variable>();
    std::vector<std::string> names;
    if (var) {
      auto it = bindings_.find(BareName(var->name).view());
      if (it != bindings_.end()) names = it->second;
    }
    projected.insert_or_assign(std::string(BareName(*name).view()), std::move(names));
  }
  return projected;
}

std::vector<std::string> SemanticValidator::lay_over_projection(Bindings& projected) {
  std::vector<std::string> added;
  for (auto& [name, labels] : projected) {
    auto [it, inserted] = bindings_.try_emplace(name);
    if (inserted) added.push_back(name);
    std::swap(it->second, labels);
  }
  return added;
}

void SemanticValidator::lift_projection(Bindings& projected,
                                        const std::vector<std::string>& added) {
  for (auto& [name, labels] : projected) std::swap(bindings_[name], labels);
  for (const std::string& name : added) bindings_.erase(name);
}

void SemanticValidator::validate_after_projection(std::span<const ast::SortItem> sort_items,
                                                  const ast::Expr* where,
                                                  std::string_view aggregate_context,
                                                  const ast::ReturnItems& items, bool narrow,
                                                  Bindings& projected) {
  auto check = [&](const ast::Expr& expr) {
    if (!aggregate_context.empty() && contains_aggregate(expr)) {
      push_aggregate_context(aggregate_context);
    }
    validate_expr(expr);
  };
  auto for_each_expr = [&](auto&& each) {
    for (const ast::SortItem& s : sort_items) each(s.expr);
    if (where != nullptr) each(*where);
  };
  if (!narrow) {
    std::vector<std::string> added = lay_over_projection(projected);
    for_each_expr(check);
    lift_projection(projected, added);
    return;
  }
  // An aggregating or DISTINCT projection shows its projected names alone. A variable bound
  // before it is seen only inside a part written as one of its items, which validate_expr checks
  // in the scope from before the projection.
  const std::size_t mark = undo_log_.size();
  Bindings before = std::exchange(bindings_, projected);
  const ItemExpressions item_exprs(items);
  for_each_expr([&](const ast::Expr& expr) {
    std::unordered_set<const ast::Expr*> found = item_exprs.written_as_items(expr);
    auto* saved_found = std::exchange(written_as_items_, found.empty() ? nullptr : &found);
    auto* saved_before = std::exchange(before_projection_, &before);
    check(expr);
    written_as_items_ = saved_found;
    before_projection_ = saved_before;
  });
  forget_since(mark);
  bindings_ = std::move(before);
}

// ---- Clauses ----

void SemanticValidator::validate_reading_clause(const ast::ReadingClause& clause) {
  std::visit(Overloaded{
                 [&](const ast::ReadingClause::Match& m) {
                   for (const ast::PatternPart& part : m.pattern.parts) {
                     validate_pattern_element(part.element);
                   }
                   if (m.where) {
                     if (contains_aggregate(*m.where)) push_aggregate_context("MATCH WHERE");
                     validate_expr(*m.where);
                   }
                   check_cartesian_product(m.pattern.parts);
                   check_match_complexity(m);
                 },
                 [&](const ast::ReadingClause::Unwind& u) { validate_expr(u.expr); },
                 [&](const ast::ReadingClause::Call&) {},
                 // Checked by validate_part_clauses, which binds its columns where it stands.
                 [&](const ast::ReadingClause::CallSubquery&) {},
             },
             clause.node);
}

SemanticValidator::Bindings SemanticValidator::validate_call_subquery(
    const ast::ReadingClause::CallSubquery& call) {
  // The inner query sees the whole scope. Afterwards the enclosing part sees what it saw before,
  // an imported variable keeping the labels the inner patterns added to it, and the columns the
  // inner first single query returns, as a WITH would bind them; what the inner query bound
  // besides is gone, and lends nothing to an outer variable of the same name.
  const std::size_t mark = open_scope();
  validate_regular_query(call.query);
  Bindings columns;
  if (const ast::ReturnClause* ret = return_of(call.query.first)) {
    columns = ret->items.empty() ? bindings_ : projection(ret->items);
  }
  // The scope the inner query ends in is the enclosing one changed in place, unless a WITH
  // replaced it (the last such replacement is logged at `replaced`).
  std::size_t replaced = undo_log_.size();
  for (std::size_t k = undo_log_.size(); k > mark; --k) {
    if (undo_log_[k - 1].kind == Undo::ScopeReplaced) {
      replaced = k - 1;
      break;
    }
  }
  const Imports imports = imports_of(call.query);
  if (replaced == undo_log_.size() && !imports.all) {
    // Nothing imported (an importing WITH replaces the scope): the scope goes back as it was.
    close_scope(mark);
    return columns;
  }
  if (replaced == undo_log_.size()) {
    // Changed in place: the variables bound inside go, the lists of the others keep what was
    // added, and their entries stay logged for an enclosing scope to undo.
    for (std::size_t k = undo_log_.size(); k > mark; --k) {
      if (undo_log_[k - 1].kind == Undo::Inserted) undo(undo_log_[k - 1]);
    }
    undo_log_.erase(
        std::remove_if(undo_log_.begin() + static_cast<std::ptrdiff_t>(mark), undo_log_.end(),
                       [](const Undo& e) { return e.kind == Undo::Inserted; }),
        undo_log_.end());
    if (--open_scopes_ == 0) undo_log_.clear();
    return columns;
  }
  Bindings inner = std::move(bindings_);
  forget_since(replaced + 1);
  close_scope(mark);
  for (auto& [name, labels] : inner) {
    if (imports.contains(name) && bindings_.contains(name)) assign_binding(name, std::move(labels));
  }
  return columns;
}

void SemanticValidator::validate_updating_clause(const ast::UpdatingClause& clause) {
  std::visit(Overloaded{
                 [&](const ast::UpdatingClause::Create& c) {
                   for (const ast::PatternPart& part : c.pattern.parts) {
                     validate_pattern_element(part.element);
                   }
                 },
                 [&](const ast::UpdatingClause::Merge& m) {
                   validate_pattern_element(m.part.element);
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
                                      check_labels(DiagnosticCode::UnknownNodeLabelInRemove,
                                                   l.labels, l.label_starts);
                                    },
                                    [&](const ast::RemoveItem::Property& p) {
                                      validate_property_access(p.target.variable, p.target.keys,
                                                               p.target.key_starts);
                                    },
                                },
                                item.node);
                   }
                 },
                 [&](const ast::UpdatingClause::Delete& d) {
                   for (const ast::Expr& e : d.exprs) {
                     if (contains_aggregate(e)) push_aggregate_context("DELETE");
                     validate_expr(e);
                   }
                 },
                 [&](const ast::UpdatingClause::Foreach& f) {
                   validate_expr(f.list);
                   bool bound_here = bind_scoped(f.variable);
                   for (const ast::UpdatingClause& c : f.body) validate_updating_clause(c);
                   release_scoped(f.variable, bound_here);
                 },
             },
             clause.node);
}

void SemanticValidator::validate_set_item(const ast::SetItem& item) {
  auto check_value = [&](const ast::Expr& value) {
    if (contains_aggregate(value)) push_aggregate_context("SET");
    validate_expr(value);
  };
  std::visit(Overloaded{
                 [&](const ast::SetItem::Property& p) {
                   validate_property_access(p.target.variable, p.target.keys, p.target.key_starts);
                   check_value(p.value);
                 },
                 [&](const ast::SetItem::Assign& a) { check_value(a.value); },
                 [&](const ast::SetItem::AddAssign& a) { check_value(a.value); },
                 [&](const ast::SetItem::Labels& l) {
                   check_labels(DiagnosticCode::UnknownNodeLabelInSet, l.labels, l.label_starts);
                 },
             },
             item.node);
}

void SemanticValidator::validate_return_clause(const ast::ReturnClause& clause) {
  for (const ast::ReturnItem& item : clause.items) validate_expr(item.expr);
  check_alias_uniqueness(clause.items);
  if (clause.order_by) {
    // The ORDER BY sees the projected names as a WITH's ORDER BY does; its SKIP and LIMIT do not.
    // A projection whose items all name bound variables as themselves lays nothing over.
    const bool aggregating = aggregates(clause.items);
    const bool narrow = !clause.items.empty() && (aggregating || clause.distinct);
    auto lays_over = [&](const ast::ReturnItem& item) {
      const std::string* name = projected_name(item);
      if (name == nullptr) return false;
      const auto* var = item.expr.as<ast::Expr::Variable>();
      return var == nullptr || !same_name(var->name, *name) ||
             bindings_.find(BareName(*name).view()) == bindings_.end();
    };
    Bindings projected;
    if (narrow || std::any_of(clause.items.begin(), clause.items.end(), lays_over)) {
      projected = projection(clause.items);
    }
    validate_after_projection(*clause.order_by, nullptr,
                              aggregating ? "" : "non-aggregating RETURN ORDER BY", clause.items,
                              narrow, projected);
  }
  if (clause.skip) validate_pagination_expr(*clause.skip, "SKIP");
  if (clause.limit) validate_pagination_expr(*clause.limit, "LIMIT");
}

void SemanticValidator::check_alias_uniqueness(const ast::ReturnItems& items) {
  // Most projections are short: their names are compared on the stack, without allocating. Long
  // lists use a set, so the check stays linear.
  constexpr std::size_t kShort = 16;
  std::array<std::string_view, kShort> few;
  std::size_t few_count = 0;
  std::unordered_set<std::string> many;
  auto first_time = [&](std::string_view name) {
    if (items.size() > kShort) return many.emplace(BareName(name).view()).second;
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

void SemanticValidator::push_aggregate_context(std::string_view context) {
  push_error(DiagnosticCode::AggregateInForbiddenContext, {context});
}

// ---- Bindings ----

void SemanticValidator::collect_reading_bindings(const ast::ReadingClause& clause) {
  std::visit(
      Overloaded{
          [&](const ast::ReadingClause::Match& m) { collect_pattern_bindings(m.pattern.parts); },
          [&](const ast::ReadingClause::Unwind& u) { bind_fresh(u.variable); },
          [&](const ast::ReadingClause::Call& c) {
            for (const ast::YieldItem& y : c.call.yield_items) bind_fresh(y.alias);
          },
          [&](const ast::ReadingClause::CallSubquery&) {},
      },
      clause.node);
}

void SemanticValidator::collect_updating_bindings(const ast::UpdatingClause& clause) {
  if (const auto* c = std::get_if<ast::UpdatingClause::Create>(&clause.node)) {
    collect_pattern_bindings(c->pattern.parts);
  } else if (const auto* m = std::get_if<ast::UpdatingClause::Merge>(&clause.node)) {
    collect_pattern_part_bindings(m->part);
  }
}

void SemanticValidator::collect_pattern_bindings(const std::vector<ast::PatternPart>& parts) {
  for (const ast::PatternPart& part : parts) collect_pattern_part_bindings(part);
}

void SemanticValidator::collect_pattern_part_bindings(const ast::PatternPart& part) {
  if (part.variable) bind_fresh(*part.variable);
  collect_node_bindings(part.element.start);
  for (const ast::PatternStep& step : part.element.chain) {
    collect_rel_bindings(step.relationship);
    collect_node_bindings(step.node);
  }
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
  if (recorded_ != nullptr) {
    recorded_->emplace_back(std::string(bare.view()),
                            RecordedBinding{0, RecordedBinding::Merge, &names});
    return;
  }
  auto it = bindings_.find(bare.view());
  if (it == bindings_.end()) {
    it = bindings_.emplace(std::string(bare.view()), names).first;
    note(Undo{Undo::Inserted, it->first, 0, {}, std::nullopt});
    return;
  }
  std::vector<std::string>& list = it->second;
  const std::size_t before = list.size();
  for (const std::string& name : names) {
    if (!contains_name(list, name)) list.push_back(name);
  }
  if (list.size() != before) note(Undo{Undo::Grown, it->first, before, {}, std::nullopt});
}

void SemanticValidator::bind_fresh(const std::string& variable) {
  if (recorded_ != nullptr) {
    recorded_->emplace_back(std::string(BareName(variable).view()),
                            RecordedBinding{0, RecordedBinding::Fresh, nullptr});
    return;
  }
  assign_binding(std::string(BareName(variable).view()), std::vector<std::string>());
}

void SemanticValidator::assign_binding(std::string variable, std::vector<std::string> names) {
  auto [it, inserted] = bindings_.try_emplace(std::move(variable));
  if (inserted) {
    note(Undo{Undo::Inserted, it->first, 0, {}, std::nullopt});
  } else {
    note(Undo{Undo::Reassigned, it->first, 0, std::move(it->second), std::nullopt});
  }
  it->second = std::move(names);
}

void SemanticValidator::replace_scope(Bindings scope) {
  if (open_scopes_ > 0) {
    note(Undo{Undo::ScopeReplaced, std::string(), 0, {}, std::move(bindings_)});
  }
  bindings_ = std::move(scope);
}

std::size_t SemanticValidator::open_scope() {
  ++open_scopes_;
  return undo_log_.size();
}

void SemanticValidator::close_scope(std::size_t mark) {
  for (std::size_t k = undo_log_.size(); k > mark; --k) undo(undo_log_[k - 1]);
  forget_since(mark);
  if (--open_scopes_ == 0) undo_log_.clear();
}

void SemanticValidator::forget_since(std::size_t mark) {
  undo_log_.erase(undo_log_.begin() + static_cast<std::ptrdiff_t>(mark), undo_log_.end());
}

void SemanticValidator::undo(Undo& entry) {
  if (entry.kind == Undo::ScopeReplaced) {
    bindings_ = std::move(*entry.scope);
    return;
  }
  // An entry whose variable is gone was about a variable bound inside a scope already left; the
  // state it would put back is the one the variable's removal put back.
  auto it = bindings_.find(entry.name);
  if (it == bindings_.end()) return;
  switch (entry.kind) {
    case Undo::Inserted:
      bindings_.erase(it);
      break;
    case Undo::Grown:
      if (it->second.size() > entry.size) it->second.resize(entry.size);
      break;
    case Undo::Reassigned:
      it->second = std::move(entry.list);
      break;
    case Undo::ScopeReplaced:
      break;
  }
}

bool SemanticValidator::bind_scoped(const std::string& variable) {
  return bindings_.try_emplace(std::string(BareName(variable).view())).second;
}

void SemanticValidator::release_scoped(const std::string& variable, bool bound_here) {
  if (!bound_here) return;
  auto it = bindings_.find(BareName(variable).view());
  if (it != bindings_.end()) bindings_.erase(it);
}

// ---- Patterns and properties ----

void SemanticValidator::validate_pattern_element(const ast::PatternElement& element) {
  validate_node_pattern(element.start);
  const ast::NodePattern* before = &element.start;
  for (const ast::PatternStep& step : element.chain) {
    validate_rel_pattern_with_endpoints(step.relationship, before->labels, step.node.labels);
    validate_node_pattern(step.node);
    before = &step.node;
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

void SemanticValidator::validate_node_pattern(const ast::NodePattern& node) {
  check_labels(DiagnosticCode::UnknownNodeLabel, node.labels, node.label_starts);
  if (!node.properties) return;
  const auto* map = std::get_if<ast::MapOrParam::Map>(&node.properties->node);
  if (map == nullptr) return;
  const SuggestionPlace in_map{map->start, true};
  for (const auto& [key, value] : map->entries) {
    BareName bare_key(key);
    for (const std::string& label : node.labels) {
      const SchemaIndex::Node* declared = index_.node(BareName(label));
      if (declared == nullptr || declared->properties.contains(bare_key)) continue;
      const std::string* candidate = closest_match(bare_key, declared->properties);
      push_error(DiagnosticCode::UnknownNodeProperty, {key, label, property_hint(candidate)},
                 property_suggestion(key, candidate, in_map));
    }
  }
}

void SemanticValidator::validate_rel_pattern_with_endpoints(const ast::RelationshipPattern& rel,
                                                            const std::vector<std::string>& before,
                                                            const std::vector<std::string>& after) {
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
    if (rel.properties) {
      if (const auto* map = std::get_if<ast::MapOrParam::Map>(&rel.properties->node)) {
        for (const auto& [key, value] : map->entries) {
          BareName bare_key(key);
          if (declared->properties.contains(bare_key)) continue;
          const std::string* candidate = closest_match(bare_key, declared->properties);
          push_error(DiagnosticCode::UnknownRelProperty, {key, type, property_hint(candidate)},
                     property_suggestion(key, candidate, SuggestionPlace{map->start, true}));
        }
      }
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
  auto it = bindings_.find(BareName(variable).view());
  if (it == bindings_.end()) return;
  for (const std::string& name : it->second) {
    const CandidateList* properties = nullptr;
    DiagnosticCode code;
    BareName bare_name(name);
    if (const SchemaIndex::Node* node = index_.node(bare_name)) {
      properties = &node->properties;
      code = DiagnosticCode::UnknownNodePropertyOnVar;
    } else if (const SchemaIndex::Relationship* rel = index_.relationship(bare_name)) {
      properties = &rel->properties;
      code = DiagnosticCode::UnknownRelPropertyOnVar;
    } else {
      continue;
    }
    for (std::size_t i = 0; i < keys.size(); ++i) {
      const std::string& key = keys[i];
      BareName bare_key(key);
      if (properties->contains(bare_key)) continue;
      const std::string* candidate = closest_match(bare_key, *properties);
      push_error(code, {key, variable, name, property_hint(candidate)},
                 property_suggestion(key, candidate, place_of(key_starts, i)));
    }
  }
}

void SemanticValidator::check_cartesian_product(const std::vector<ast::PatternPart>& parts) {
  if (parts.size() < 2) return;
  auto variables_of = [](const ast::PatternPart& part) {
    std::vector<std::string_view> vars;
    if (part.variable) vars.push_back(*part.variable);
    if (part.element.start.variable) vars.push_back(*part.element.start.variable);
    for (const ast::PatternStep& step : part.element.chain) {
      if (step.relationship.variable) vars.push_back(*step.relationship.variable);
      if (step.node.variable) vars.push_back(*step.node.variable);
    }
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
  if (!match.where) {
    bool unlabeled = false;
    for (const ast::PatternPart& part : match.pattern.parts) {
      unlabeled = unlabeled || part.element.start.labels.empty();
      for (const ast::PatternStep& step : part.element.chain) {
        unlabeled = unlabeled || step.node.labels.empty();
      }
    }
    if (unlabeled) {
      push_warning(DiagnosticCode::UnlabeledFullScan);
    }
  }
  for (const ast::PatternPart& part : match.pattern.parts) {
    for (const ast::PatternStep& step : part.element.chain) {
      const auto& range = step.relationship.range;
      if (range && !range->max) {
        push_warning(DiagnosticCode::UnboundedVarLength);
      }
    }
  }
}

}  // namespace quarlen::validator
