#pragma once

// The semantic pass: walks one syntax tree against the schema with scoped variable bindings and
// records its findings in the order the walk meets them. Lives for one validation only and is
// used by one thread.

#include <initializer_list>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "diagnostics.h"
#include "parser/ast.h"
#include "validator/suggest.h"

namespace quarlen::validator {

namespace ast = parser::ast;

class SemanticValidator {
 public:
  // Variable name -> the labels (node) or types (relationship) it is known to carry, in written
  // order; other kinds of variable have an empty list.
  using Bindings =
      std::unordered_map<std::string, std::vector<std::string>, SeededHash, std::equal_to<>>;

  // The index (the validator's schema, prepared once) must outlive this object.
  explicit SemanticValidator(const SchemaIndex& index);

  void validate_regular_query(const ast::RegularQuery& query);

  // The message is the code's template filled with `values`.
  void push_error(DiagnosticCode code, std::initializer_list<std::string_view> values = {},
                  std::optional<Suggestion> suggestion = std::nullopt) {
    findings_.push_error(code, format_message(code, values), std::move(suggestion));
  }
  void push_warning(DiagnosticCode code, std::initializer_list<std::string_view> values = {}) {
    findings_.push_warning(code, format_message(code, values));
  }

  // Expression checks, also usable on their own.
  void validate_expr(const ast::Expr& expr);
  void validate_pagination_expr(const ast::Expr& expr, std::string_view context);
  static bool contains_aggregate(const ast::Expr& expr);

  // The findings so far; the caller takes the lists over once the walk is done.
  Findings& findings() { return findings_; }

 private:
  // Clause walk.
  void validate_single_query(const ast::SingleQuery& query);
  void validate_single_part(const ast::SinglePartQuery& query);
  void validate_multi_part(const ast::MultiPartQuery& query);
  void validate_part_clauses(const std::vector<ast::ReadingClause>& reading,
                             const std::vector<ast::UpdatingClause>& updating);
  void validate_reading_clause(const ast::ReadingClause& clause);
  // Checks the subquery and puts the scope back as it was before it, save for what its patterns
  // added to the variables; returns its columns.
  Bindings validate_call_subquery(const ast::ReadingClause::CallSubquery& call);
  void validate_updating_clause(const ast::UpdatingClause& clause);
  void validate_set_item(const ast::SetItem& item);
  void validate_return_clause(const ast::ReturnClause& clause);
  void check_alias_uniqueness(const ast::ReturnItems& items);
  // The names a RETURN or WITH projects: an item's alias, else the name of its bare variable, with
  // that variable's list (empty for other items); a later item replaces an earlier one of the
  // same name. Empty for `*`.
  Bindings projection(const ast::ReturnItems& items) const;
  // Lays `projected` over the scope: each projected name hides a variable of the same name, and
  // `projected` holds the hidden lists meanwhile. Returns the names that were not bound before,
  // which lift_projection needs to put the scope back as it was.
  std::vector<std::string> lay_over_projection(Bindings& projected);
  void lift_projection(Bindings& projected, const std::vector<std::string>& added);
  // Checks a projection's ORDER BY expressions, or a WITH's WHERE, in the scope the projection
  // gives them (`narrow` for an aggregating or DISTINCT projection, `projected` its names). With
  // a context, an expression that contains an aggregate is refused first (E602).
  void validate_after_projection(std::span<const ast::SortItem> sort_items, const ast::Expr* where,
                                 std::string_view aggregate_context, const ast::ReturnItems& items,
                                 bool narrow, Bindings& projected);

  // Bindings.
  // One binding a clause of a part makes: merging `names`, binding afresh, or a column of a CALL
  // subquery (a projected name of its RETURN); `clause` counts the part's reading clauses, then
  // its updating clauses.
  struct RecordedBinding {
    std::size_t clause;
    enum Kind { Merge, Fresh, Column } kind;
    const std::vector<std::string>* names;  // for Merge
  };
  // Every binding the clauses of a part make, by bare name, in the order collection makes them.
  using PartBindings =
      std::unordered_map<std::string, std::vector<RecordedBinding>, SeededHash, std::equal_to<>>;
  PartBindings record_part_bindings(const std::vector<ast::ReadingClause>& reading,
                                    const std::vector<ast::UpdatingClause>& updating);
  void collect_reading_bindings(const ast::ReadingClause& clause);
  void collect_updating_bindings(const ast::UpdatingClause& clause);
  void collect_pattern_bindings(const std::vector<ast::PatternPart>& parts);
  void collect_pattern_part_bindings(const ast::PatternPart& part);
  void collect_node_bindings(const ast::NodePattern& node);
  void collect_rel_bindings(const ast::RelationshipPattern& rel);
  void merge_binding(const std::string& variable, const std::vector<std::string>& names);
  void bind_fresh(const std::string& variable);
  // Binds `variable` to `names`, replacing what it was bound to.
  void assign_binding(std::string variable, std::vector<std::string> names);
  // Replaces the whole scope, as a WITH does.
  void replace_scope(Bindings scope);
  bool bind_scoped(const std::string& variable);  // true when bound here
  void release_scoped(const std::string& variable, bool bound_here);

  // Scopes of subqueries. While one is open, every change to the bindings is written to an undo
  // log, so that leaving it costs what the subquery changed, not the size of the enclosing scope.
  struct Undo {
    enum Kind { Inserted, Grown, Reassigned, ScopeReplaced } kind;
    std::string name;               // all but ScopeReplaced
    std::size_t size = 0;           // Grown: the list's length before
    std::vector<std::string> list;  // Reassigned: the list before
    std::optional<Bindings> scope;  // ScopeReplaced: the scope before
  };
  std::size_t open_scope();  // returns the mark to leave it with
  // Puts the bindings back exactly as they were at `mark`.
  void close_scope(std::size_t mark);
  // Drops what was logged since `mark` without undoing it: for changes made to a scope that is
  // thrown away (a UNION branch's, a projection's).
  void forget_since(std::size_t mark);
  void undo(Undo& entry);
  void note(Undo entry) {
    if (open_scopes_ > 0) undo_log_.push_back(std::move(entry));
  }

  // Pattern and property checks.
  void validate_pattern_element(const ast::PatternElement& element);
  void validate_node_pattern(const ast::NodePattern& node);
  void validate_rel_pattern_with_endpoints(const ast::RelationshipPattern& rel,
                                           const std::vector<std::string>& before,
                                           const std::vector<std::string>& after);
  void check_endpoint_label(const std::vector<std::string>& labels, const std::string& expected,
                            std::string_view role, const std::string& rel_type);
  // `key_starts` says where each key is written; it may be shorter (a tree not built from text).
  void validate_property_access(const std::string& variable, std::span<const std::string> keys,
                                std::span<const std::uint32_t> key_starts);
  // Each of `labels` not declared, with `starts` as for validate_property_access.
  void check_labels(DiagnosticCode code, const std::vector<std::string>& labels,
                    const std::vector<std::uint32_t>& starts);
  void check_cartesian_product(const std::vector<ast::PatternPart>& parts);
  void check_match_complexity(const ast::ReadingClause::Match& match);
  void push_aggregate_context(std::string_view context);

  // Expression walk: one visitor over the expression kinds.
  struct ExprChecker;
  void validate_function_call(const ast::Expr::FunctionCall& call);

  const SchemaIndex& index_;
  Findings findings_;
  Bindings bindings_;
  std::vector<Undo> undo_log_;
  std::size_t open_scopes_ = 0;
  // While an ORDER BY or WHERE of an aggregating or DISTINCT projection is checked: the parts of
  // the checked expression written as one of the projection's items, which are checked in the
  // scope from before the projection, kept in `before_projection_`. Null otherwise.
  const std::unordered_set<const ast::Expr*>* written_as_items_ = nullptr;
  Bindings* before_projection_ = nullptr;
  // While record_part_bindings runs: where merge_binding and bind_fresh record what they would do
  // instead of doing it.
  std::vector<std::pair<std::string, RecordedBinding>>* recorded_ = nullptr;
};

}  // namespace quarlen::validator
