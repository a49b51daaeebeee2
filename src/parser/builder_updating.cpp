// Builds updating clauses: CREATE, MERGE with its actions, SET, REMOVE, DELETE and FOREACH.

#include <algorithm>
#include <vector>

#include "parser/builder.h"

namespace quarlen::parser::builder {

namespace {

// foreach_clause: ^"FOREACH" "(" variable ^"IN" expression "|" updating_clause+ ")"
ast::UpdatingClause build_foreach(const Pair& pair) {
  // Children come in order: the variable, the list expression, then the body clauses.
  Inner inner = pair.inner();
  std::optional<Pair> variable = inner.next();
  if (!variable) fail("FOREACH missing variable");
  std::optional<Pair> list = inner.next();
  if (!list) fail("FOREACH missing list expression");
  ast::UpdatingClause::Foreach foreach{text_of(*variable), build_expression(*list), {}};
  // Each body clause goes back through build_updating_clause, so a nested FOREACH recurses.
  // Children of other rules are skipped.
  for (Pair clause : inner) {
    if (clause.rule() == Rule::updating_clause) {
      foreach
        .body.push_back(build_updating_clause(clause));
    }
  }
  if (foreach.body.empty()) fail("FOREACH body is empty");
  return ast::UpdatingClause{std::move(foreach)};
}

// remove_clause: ^"REMOVE" remove_item ("," remove_item)*
ast::UpdatingClause build_remove(const Pair& pair) {
  ast::UpdatingClause::Remove remove;
  // A property item becomes Property. A variable becomes Labels, filled by read_names only when a
  // node_labels pair follows, and left with empty lists otherwise.
  for (Pair item : pair.inner()) {
    if (item.rule() != Rule::remove_item) continue;
    Inner parts = item.inner();
    std::optional<Pair> first = parts.next();
    if (!first) fail("Empty remove_item");
    if (first->rule() == Rule::property_expression) {
      remove.items.push_back(
          ast::RemoveItem{ast::RemoveItem::Property{build_property_expression(*first)}});
    } else if (first->rule() == Rule::variable) {
      ast::RemoveItem::Labels labels{text_of(*first), {}, {}};
      std::optional<Pair> second = parts.next();
      if (second && second->rule() == Rule::node_labels) {
        read_names(*second, Rule::label_name, labels.labels, labels.label_starts);
      }
      remove.items.push_back(ast::RemoveItem{std::move(labels)});
    } else {
      fail("Unknown REMOVE item");
    }
  }
  return ast::UpdatingClause{std::move(remove)};
}

// delete_clause: ^"DETACH"? ^"DELETE" expression ("," expression)*
ast::UpdatingClause build_delete(const Pair& pair) {
  ast::UpdatingClause::Delete del;
  // Tests the clause text at offset 0 with no blank skipping, so DETACH counts only as the
  // clause's very first characters.
  del.detach = has_word_at(pair.text(), 0, "DETACH");
  for (Pair inner : pair.inner()) {
    if (inner.rule() == Rule::expression) del.exprs.push_back(build_expression(inner));
  }
  return ast::UpdatingClause{std::move(del)};
}

// set_item: property_expression "=" expression / variable "=" expression
//         / variable ("+=" expression / node_labels)
ast::SetItem build_set_item(const Pair& item) {
  // Only the first two children matter: the target, then the value or the labels.
  Inner parts = item.inner();
  std::optional<Pair> first = parts.next();
  std::optional<Pair> second = parts.next();
  if (first && second) {
    // The operator stands between the two pairs; a "+=" inside a comment there does not count.
    std::string_view between = item.text().substr(
        first->end() - item.start(), second->start() - std::min(second->start(), first->end()));
    // The gap runs from the end of the first pair to the start of the second, with offsets made
    // relative to item.start(). For "n += {a: 1}", the gap is " += ". The min makes the length
    // zero rather than wrap if the second pair starts before the first ends.
    if (word_outside_comments(between, "+=")) {
      // This check runs before any rule test, so a "+=" in the gap wins over every other form.
      return ast::SetItem{ast::SetItem::AddAssign{text_of(*first), build_expression(*second)}};
    }
  }
  if (!first || !second) fail("Invalid SET item");
  if (first->rule() == Rule::property_expression) {
    ast::PropertyExpr target = build_property_expression(*first);
    return ast::SetItem{ast::SetItem::Property{std::move(target), build_expression(*second)}};
  }
  if (first->rule() == Rule::variable) {
    // A variable followed by labels adds labels. A variable followed by an expression is a plain
    // Assign.
    if (second->rule() == Rule::node_labels) {
      ast::SetItem::Labels labels{text_of(*first), {}, {}};
      read_names(*second, Rule::label_name, labels.labels, labels.label_starts);
      return ast::SetItem{std::move(labels)};
    }
    return ast::SetItem{ast::SetItem::Assign{text_of(*first), build_expression(*second)}};
  }
  // fail throws, so control never reaches the end without a return.
  fail("Unknown SET item");
}

}  // namespace

// updating_clause: create_clause / merge_clause / foreach_clause / set_clause / remove_clause
//                / delete_clause
ast::UpdatingClause build_updating_clause(const Pair& pair) {
  // Peeks at the single child without consuming it and dispatches on that child's rule.
  std::optional<Pair> clause = pair.inner().peek();
  if (!clause) fail("Empty updating_clause");
  switch (clause->rule()) {
    case Rule::foreach_clause:
      return build_foreach(*clause);
    case Rule::create_clause: {
      // The first child of create_clause is built as the pattern.
      std::optional<Pair> pattern = clause->inner().peek();
      if (!pattern) fail("CREATE missing pattern");
      return ast::UpdatingClause{ast::UpdatingClause::Create{build_pattern(*pattern)}};
    }
    case Rule::merge_clause:
      return ast::UpdatingClause{build_merge_clause(*clause)};
    case Rule::set_clause:
      return ast::UpdatingClause{ast::UpdatingClause::Set{build_set_clause(*clause)}};
    case Rule::remove_clause:
      return build_remove(*clause);
    case Rule::delete_clause:
      return build_delete(*clause);
    default:
      fail_rule("Unknown updating clause: ", clause->rule());
  }
}

// merge_clause: ^"MERGE" pattern_part on_match_or_create*
ast::UpdatingClause::Merge build_merge_clause(const Pair& pair) {
  ast::UpdatingClause::Merge merge;
  bool has_part = false;
  for (Pair inner : pair.inner()) {
    if (inner.rule() == Rule::pattern_part) {
      // If several pattern_part children appeared, the last one built would be kept.
      merge.part = build_pattern_part(inner);
      has_part = true;
    } else if (inner.rule() == Rule::on_match_or_create) {
      // on_match_or_create: ^"ON" (^"MATCH" set_clause / ^"CREATE" set_clause); MATCH in the
      // words before the SET, outside comments, makes an ON MATCH action.
      for (Pair set : inner.inner()) {
        if (set.rule() != Rule::set_clause) continue;
        // The words are the action's text up to its SET, such as "ON MATCH " or "ON CREATE ".
        // MATCH among them selects on_match, and anything else selects on_create. Actions are
        // appended in written order.
        std::string_view words = inner.text().substr(0, set.start() - inner.start());
        bool on_match = word_outside_comments(words, "MATCH");
        (on_match ? merge.on_match : merge.on_create).push_back(build_set_clause(set));
      }
    }
  }
  if (!has_part) fail("MERGE missing pattern_part");
  return merge;
}

// set_clause: ^"SET" set_item ("," set_item)*
std::vector<ast::SetItem> build_set_clause(const Pair& pair) {
  // Items keep written order. Children that are not set_item, if any, are skipped.
  std::vector<ast::SetItem> items;
  for (Pair item : pair.inner()) {
    if (item.rule() == Rule::set_item) items.push_back(build_set_item(item));
  }
  return items;
}

}  // namespace quarlen::parser::builder
