#include "parser/names.h"

#include <algorithm>
#include <compare>
#include <cstdint>
#include <string_view>
#include <type_traits>

#include "parser/expr_children.h"
#include "parser/tree_walk.h"

namespace quarlen::parser {

namespace {

using namespace ast;

// The names found so far, as views into the tree, which outlives the walk, each with its kind:
// one list for all three kinds, which takes a single allocation for most queries. Duplicates are
// removed once, when sorting at the end.
enum class Kind : std::uint8_t { Label, RelType, Property };
struct Name {
  Kind kind;
  std::string_view text;
  auto operator<=>(const Name&) const = default;
};
using Found = std::vector<Name>;

// Where the walk adds names. Labels and relationship types inside a subquery expression are not
// reported: only its property keys count.
struct Sets {
  Found* found;
  bool labels_and_types;
};

void collect_single_query(const SingleQuery& query, const Sets& sets);
void collect_expr(const Expr& expr, Found& properties);

void collect_regular_query(const RegularQuery& query, const Sets& sets);

// A subquery, whose labels and types are not reported: only its property keys count.
void collect_subquery_properties(const RegularQuery& query, Found& properties) {
  collect_regular_query(query, Sets{&properties, false});
}

void collect_node(const NodePattern& node, const Sets& sets) {
  if (sets.labels_and_types) {
    for (const std::string& label : node.labels) sets.found->push_back({Kind::Label, label});
  }
  if (!node.properties) return;
  visit_form(
      *node.properties,
      [&sets](const MapOrParam::Map& map) {
        for (const auto& [key, value] : map.entries) {
          sets.found->push_back({Kind::Property, key});
          collect_expr(value, *sets.found);
        }
      },
      Skip<MapOrParam::Param>{});
}

// A path variable adds nothing, and a relationship's own inline map is not read.
void collect_element(const PatternElement& element, const Sets& sets) {
  walk_pattern_element(
      element, [&sets](const NodePattern& node) { collect_node(node, sets); },
      [&sets](const RelationshipPattern& rel, const NodePattern&, const NodePattern&) {
        if (!sets.labels_and_types) return;
        for (const std::string& type : rel.rel_types) sets.found->push_back({Kind::RelType, type});
      });
}

void collect_pattern(const Pattern& pattern, const Sets& sets) {
  for (const PatternPart& part : pattern.parts) collect_element(part.element, sets);
}

void collect_regular_query(const RegularQuery& query, const Sets& sets) {
  collect_single_query(query.first, sets);
  for (const UnionBranch& branch : query.unions) collect_single_query(branch.query, sets);
}

// UNWIND and procedure calls add nothing.
void collect_reading(const std::vector<ReadingClause>& clauses, const Sets& sets) {
  for (const ReadingClause& clause : clauses) {
    visit_form(
        clause,
        [&sets](const ReadingClause::Match& match) {
          collect_pattern(match.pattern, sets);
          if (match.where) collect_expr(*match.where, *sets.found);
        },
        [&sets](const ReadingClause::CallSubquery& call) {
          collect_regular_query(call.query, sets);
        },
        Skip<ReadingClause::Unwind, ReadingClause::Call>{});
  }
}

// Only CREATE and MERGE patterns; SET, REMOVE, DELETE, FOREACH and MERGE actions add nothing.
void collect_updating(const std::vector<UpdatingClause>& clauses, const Sets& sets) {
  for (const UpdatingClause& clause : clauses) {
    visit_form(
        clause,
        [&sets](const UpdatingClause::Create& create) { collect_pattern(create.pattern, sets); },
        [&sets](const UpdatingClause::Merge& merge) { collect_element(merge.part.element, sets); },
        Skip<UpdatingClause::Set, UpdatingClause::Remove, UpdatingClause::Delete,
             UpdatingClause::Foreach>{});
  }
}

// The returned expressions only; ORDER BY, SKIP and LIMIT are not read.
void collect_return(const std::optional<ReturnClause>& ret, const Sets& sets) {
  if (!ret) return;
  for (const ReturnItem& item : ret->items) collect_expr(item.expr, *sets.found);
}

void collect_single_query(const SingleQuery& query, const Sets& sets) {
  visit_form(
      query,
      [&sets](const SingleQuery::SinglePart& single) {
        collect_reading(single.query.reading, sets);
        collect_updating(single.query.updating, sets);
        collect_return(single.query.ret, sets);
      },
      [&sets](const SingleQuery::MultiPart& multi) {
        for (const QueryPart& part : multi.query.parts) {
          // The WITH itself (items, ORDER BY, SKIP, LIMIT, WHERE) is not read.
          collect_reading(part.reading, sets);
          collect_updating(part.updating, sets);
        }
        collect_reading(multi.query.reading, sets);
        collect_updating(multi.query.updating, sets);
        collect_return(multi.query.ret, sets);
      });
}

void collect_expr(const Expr& expr, Found& properties) {
  std::visit(
      [&properties](const auto& node) {
        using T = std::decay_t<decltype(node)>;
        if constexpr (std::is_same_v<T, Expr::Property>) {
          properties.push_back({Kind::Property, node.key});
          for_each_child(node, collect_expr, properties);
        } else if constexpr (kIsBinary<T> || kIsUnary<T> || kIsQuantifier<T> ||
                             kIsOneOf<T, Expr::Subscript, Expr::Slice, Expr::List, Expr::Map,
                                      Expr::FunctionCall, Expr::Case, Expr::ListComprehension,
                                      Expr::PatternComprehension>) {
          // Map literal keys are not property keys, and a pattern comprehension's pattern is not
          // read.
          for_each_child(node, collect_expr, properties);
        } else if constexpr (kIsOneOf<T, Expr::CountSubquery, Expr::CollectSubquery>) {
          collect_subquery_properties(*node.query, properties);
        } else if constexpr (kIsOneOf<T, Expr::Integer, Expr::Float, Expr::String, Expr::Boolean,
                                      Expr::Null, Expr::Variable, Expr::Parameter, Expr::CountStar,
                                      Expr::Reduce, Expr::ShortestPath, Expr::Exists>) {
          // Literals, variables, parameters, count(*), REDUCE, shortestPath and EXISTS add
          // nothing.
        } else {
          static_assert(kUnhandledKind<T>, "the name walk does not say what this kind adds");
        }
      },
      expr.node);
}

// The names of one kind, from a list sorted by kind and then name without duplicates.
std::vector<std::string> names_of(const Found& sorted, Kind kind) {
  auto by_kind = [](const Name& name, Kind k) { return name.kind < k; };
  auto first = std::lower_bound(sorted.begin(), sorted.end(), kind, by_kind);
  auto last =
      std::find_if(first, sorted.end(), [kind](const Name& name) { return name.kind != kind; });
  std::vector<std::string> out;
  out.reserve(static_cast<std::size_t>(last - first));
  for (auto it = first; it != last; ++it) out.emplace_back(it->text);
  return out;
}

}  // namespace

NamesUsed collect_names(const ast::CypherQuery& query) {
  Found found;
  // A standalone procedure call adds nothing.
  visit_form(
      query,
      [&found](const CypherQuery::Regular& regular) {
        found.reserve(32);
        collect_regular_query(regular.query, Sets{&found, true});
      },
      Skip<CypherQuery::StandaloneCall>{});
  // std::string_view compares by char_traits<char>, which orders bytes as unsigned values.
  std::sort(found.begin(), found.end());
  found.erase(std::unique(found.begin(), found.end()), found.end());
  return NamesUsed{names_of(found, Kind::Label), names_of(found, Kind::RelType),
                   names_of(found, Kind::Property)};
}

}  // namespace quarlen::parser
