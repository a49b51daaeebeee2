#include "parser/names.h"

#include <algorithm>
#include <compare>
#include <cstdint>
#include <string_view>
#include <type_traits>

#include "parser/expr_children.h"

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

// The single queries of a subquery, whose labels and types are not reported: only its property
// keys count.
void collect_subquery_properties(const RegularQuery& query, Found& properties) {
  Sets sets{&properties, false};
  collect_single_query(query.first, sets);
  for (const UnionBranch& branch : query.unions) collect_single_query(branch.query, sets);
}

void collect_node(const NodePattern& node, const Sets& sets) {
  if (sets.labels_and_types) {
    for (const std::string& label : node.labels) sets.found->push_back({Kind::Label, label});
  }
  if (!node.properties) return;
  if (const auto* map = std::get_if<MapOrParam::Map>(&node.properties->node)) {
    for (const auto& [key, value] : map->entries) {
      sets.found->push_back({Kind::Property, key});
      collect_expr(value, *sets.found);
    }
  }
}

// A relationship's own inline map is not read.
void collect_element(const PatternElement& element, const Sets& sets) {
  collect_node(element.start, sets);
  for (const PatternStep& step : element.chain) {
    if (sets.labels_and_types) {
      for (const std::string& type : step.relationship.rel_types) {
        sets.found->push_back({Kind::RelType, type});
      }
    }
    collect_node(step.node, sets);
  }
}

void collect_pattern(const Pattern& pattern, const Sets& sets) {
  for (const PatternPart& part : pattern.parts) collect_element(part.element, sets);
}

void collect_reading(const std::vector<ReadingClause>& clauses, const Sets& sets) {
  for (const ReadingClause& clause : clauses) {
    if (const auto* match = std::get_if<ReadingClause::Match>(&clause.node)) {
      collect_pattern(match->pattern, sets);
      if (match->where) collect_expr(*match->where, *sets.found);
    } else if (const auto* call = std::get_if<ReadingClause::CallSubquery>(&clause.node)) {
      collect_single_query(call->query.first, sets);
      for (const UnionBranch& branch : call->query.unions) {
        collect_single_query(branch.query, sets);
      }
    }
    // UNWIND and procedure calls add nothing.
  }
}

// Only CREATE and MERGE patterns; SET, REMOVE, DELETE, FOREACH and MERGE actions add nothing.
void collect_updating(const std::vector<UpdatingClause>& clauses, const Sets& sets) {
  for (const UpdatingClause& clause : clauses) {
    if (const auto* create = std::get_if<UpdatingClause::Create>(&clause.node)) {
      collect_pattern(create->pattern, sets);
    } else if (const auto* merge = std::get_if<UpdatingClause::Merge>(&clause.node)) {
      collect_element(merge->part.element, sets);
    }
  }
}

// The returned expressions only; ORDER BY, SKIP and LIMIT are not read.
void collect_return(const std::optional<ReturnClause>& ret, const Sets& sets) {
  if (!ret) return;
  for (const ReturnItem& item : ret->items) collect_expr(item.expr, *sets.found);
}

void collect_single_query(const SingleQuery& query, const Sets& sets) {
  if (const auto* single = std::get_if<SingleQuery::SinglePart>(&query.node)) {
    collect_reading(single->query.reading, sets);
    collect_updating(single->query.updating, sets);
    collect_return(single->query.ret, sets);
    return;
  }
  const MultiPartQuery& multi = std::get<SingleQuery::MultiPart>(query.node).query;
  for (const QueryPart& part : multi.parts) {
    // The WITH itself (items, ORDER BY, SKIP, LIMIT, WHERE) is not read.
    collect_reading(part.reading, sets);
    collect_updating(part.updating, sets);
  }
  collect_reading(multi.reading, sets);
  collect_updating(multi.updating, sets);
  collect_return(multi.ret, sets);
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
  if (const auto* regular = std::get_if<CypherQuery::Regular>(&query.node)) {
    found.reserve(32);
    Sets sets{&found, true};
    collect_single_query(regular->query.first, sets);
    for (const UnionBranch& branch : regular->query.unions) {
      collect_single_query(branch.query, sets);
    }
  }
  // std::string_view compares by char_traits<char>, which orders bytes as unsigned values.
  std::sort(found.begin(), found.end());
  found.erase(std::unique(found.begin(), found.end()), found.end());
  return NamesUsed{names_of(found, Kind::Label), names_of(found, Kind::RelType),
                   names_of(found, Kind::Property)};
}

}  // namespace quarlen::parser
