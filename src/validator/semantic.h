#pragma once

// The semantic pass: walks one syntax tree against the schema with scoped variable bindings and
// records its findings in the order the walk meets them. Lives for one validation only and is
// used by one thread.

#include <initializer_list>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <unordered_set>
#include <vector>

#include "diagnostics.h"
#include "parser/ast.h"
#include "validator/scope.h"
#include "validator/suggest.h"

namespace quarlen::validator {

namespace ast = parser::ast;

class SemanticValidator {
 public:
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

  // The findings so far, settled; the caller takes the lists over once the walk is done.
  Findings& findings() {
    findings_.settle();
    return findings_;
  }

  // False when a corrected query whose renames are all property keys read through a variable
  // (`v.key`, suggested by those findings) is known to report nothing new: each renamed key is
  // read through names that all declare its new name, and no ORDER BY or WHERE of an aggregating
  // or DISTINCT projection was checked (whether a part of one is written as an item depends on
  // the keys it reads). True means only that the corrected query must be validated to know.
  bool renamed_keys_may_report() const { return renamed_keys_may_report_; }

 private:
  using NamedLists = Scope::NamedLists;
  // What a CALL subquery hands to the part it stands in: the columns its single queries return,
  // and what they import.
  struct CallOutcome {
    NamedLists columns;
    Scope::CallImports imports;
  };

  // Clause walk.
  // Each single query is checked in a frame of its own (the top level's first aside), of the kind
  // `kind` says. A CALL subquery's single queries (`call`) also leave their outcome there.
  void validate_regular_query(const ast::RegularQuery& query, Scope::Query kind, CallOutcome* call);
  void validate_single_query(const ast::SingleQuery& query);
  void validate_multi_part(const ast::MultiPartQuery& query);
  void validate_part_clauses(const std::vector<ast::ReadingClause>& reading,
                             const std::vector<ast::UpdatingClause>& updating);
  void validate_reading_clause(const ast::ReadingClause& clause);
  // Checks the subquery in frames of its own, which it leaves as it found them; the part then sees
  // the lists its imported variables end with (as Scope::CallImports says). Returns its columns.
  NamedLists validate_call_subquery(const ast::ReadingClause::CallSubquery& call);
  void keep_call_outcome(const ast::SingleQuery& query, bool first, CallOutcome& call);
  void validate_updating_clause(const ast::UpdatingClause& clause);
  // E602 for an aggregate in a procedure call's arguments, which are not otherwise checked.
  void refuse_aggregates_in_arguments(const ast::ProcedureCall& call);
  void validate_set_item(const ast::SetItem& item);
  void validate_remove_item(const ast::RemoveItem& item);
  // A RETURN or a WITH: its items and their names (E502), then its ORDER BY, SKIP and LIMIT and a
  // WITH's WHERE, each in the scope the projection gives it. A WITH's SKIP and LIMIT see its
  // projected names, a RETURN's do not; the projection of a WITH stays open as the scope of the
  // clauses after it.
  enum class Clause { Return, With };
  void validate_projection(Clause clause, const ast::ReturnItems& items, bool distinct,
                           const std::optional<std::vector<ast::SortItem>>& order_by,
                           const std::optional<ast::Expr>& skip,
                           const std::optional<ast::Expr>& limit, const ast::Expr* where);
  void check_alias_uniqueness(const ast::ReturnItems& items);
  // The names a RETURN or WITH projects: an item's alias, else the name of its bare variable, with
  // that variable's list (empty for other items), in item order. Empty for `*`. With `aliased`,
  // the bound variables projected under an alias are added there under their own names.
  NamedLists projection(const ast::ReturnItems& items, NamedLists* aliased = nullptr) const;
  // Checks a projection's ORDER BY expressions, or a WITH's WHERE, with the projection's frame
  // (opened at `projection`) on top. An aggregating or DISTINCT projection (`projected_only`) shows
  // its projected names and `aliased` (from `projection`) alone, and what was bound before it only
  // inside a part written as one of its items. With a context, an expression that contains an
  // aggregate is refused first (E602).
  void validate_after_projection(std::span<const ast::SortItem> sort_items, const ast::Expr* where,
                                 std::string_view aggregate_context, const ast::ReturnItems& items,
                                 bool projected_only, Scope::Mark projection,
                                 const NamedLists& aliased);

  // Bindings.
  // Binds what the part's clauses bind; with `record`, also notes each binding there.
  void collect_part_bindings(const std::vector<ast::ReadingClause>& reading,
                             const std::vector<ast::UpdatingClause>& updating,
                             Scope::PartBindings* record);
  void collect_reading_bindings(const ast::ReadingClause& clause);
  void collect_updating_bindings(const ast::UpdatingClause& clause);
  void collect_pattern_bindings(const std::vector<ast::PatternPart>& parts);
  void collect_pattern_part_bindings(const ast::PatternPart& part);
  void collect_node_bindings(const ast::NodePattern& node);
  void collect_rel_bindings(const ast::RelationshipPattern& rel);
  void merge_binding(const std::string& variable, const std::vector<std::string>& names);
  void bind_fresh(const std::string& variable);
  // Binds a scoped variable (of a comprehension, a quantifier, REDUCE or FOREACH) afresh, with no
  // list, in the top frame, which its caller opened for it: it hides an outer variable of the same
  // name, which is as it was once the frame closes.
  void bind_scoped(const std::string& variable);
  // E501 for a variable written where it is not bound.
  void check_bound(const std::string& variable);

  // Pattern and property checks. `context` names the clause or form the pattern stands in, for
  // an aggregate in the value of a property map (E602).
  void validate_pattern_element(const ast::PatternElement& element, std::string_view context);
  void validate_node_pattern(const ast::NodePattern& node, std::string_view context);
  void validate_rel_pattern_with_endpoints(const ast::RelationshipPattern& rel,
                                           const std::vector<std::string>& before,
                                           const std::vector<std::string>& after,
                                           std::string_view context);
  // The values of an inline property map, each checked as an expression that must not aggregate.
  void validate_property_values(const ast::MapOrParam::Map& map, std::string_view context);
  void check_endpoint_label(const std::vector<std::string>& labels, const std::string& expected,
                            std::string_view role, const std::string& rel_type);
  // `key_starts` says where each key is written; it may be shorter (a tree not built from text).
  void validate_property_access(const std::string& variable, std::span<const std::string> keys,
                                std::span<const std::uint32_t> key_starts);
  // A property key that `properties` (those of `owner`, a label or a relationship type) lacks
  // gets `code`; `variable`, when given, is the variable read through.
  void check_property_key(DiagnosticCode code, const std::string& key, const std::string* variable,
                          const std::string& owner, const CandidateList& properties,
                          std::optional<SuggestionPlace> place);
  // Each of `labels` not declared, with `starts` as for validate_property_access.
  void check_labels(DiagnosticCode code, const std::vector<std::string>& labels,
                    const std::vector<std::uint32_t>& starts);
  void check_cartesian_product(const std::vector<ast::PatternPart>& parts);
  void check_match_complexity(const ast::ReadingClause::Match& match);

  // Aggregates. The expression walk notes every aggregate it meets at the innermost site open: a
  // clause's expression or a part evaluated per list element refuses it (E602 with the site's
  // context, once per site, before the site's other findings); a projection's items take it,
  // noting that they aggregate. No site is open outside an expression's check and inside a
  // subquery expression until its own clauses open theirs.
  struct AggregateSite {
    std::string_view context;  // empty where aggregates are allowed
    Findings::Place place;
    bool found = false;
  };
  // Runs `check` with `site` as the innermost site.
  template <class Check>
  void at_aggregate_site(AggregateSite* site, Check&& check) {
    AggregateSite* outer = aggregate_site_;
    aggregate_site_ = site;
    check();
    aggregate_site_ = outer;
  }
  // Checks an expression in which an aggregate is refused with `context`.
  void validate_refusing_aggregates(const ast::Expr& expr, std::string_view context) {
    AggregateSite site{context, findings_.place()};
    at_aggregate_site(&site, [&] { validate_expr(expr); });
  }
  void note_aggregate() {
    if (aggregate_site_ != nullptr && !aggregate_site_->found) note_first_aggregate();
  }
  void note_first_aggregate();

  // Expression walk: one visitor over the expression kinds.
  struct ExprChecker;
  // The aggregate sites of an expression that is not otherwise checked.
  struct AggregateFinder;
  void validate_function_call(const ast::Expr::FunctionCall& call);

  const SchemaIndex& index_;
  Findings findings_;
  Scope scope_;
  // While an ORDER BY or WHERE of an aggregating or DISTINCT projection is checked: the parts of
  // the checked expression written as one of the projection's items, which are checked in the
  // scope's item view. Null otherwise.
  const std::unordered_set<const ast::Expr*>* written_as_items_ = nullptr;
  bool renamed_keys_may_report_ = false;
  AggregateSite* aggregate_site_ = nullptr;
};

}  // namespace quarlen::validator
