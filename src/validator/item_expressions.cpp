#include "validator/item_expressions.h"

#include <bit>
#include <functional>
#include <string_view>
#include <type_traits>

#include "entropy.h"
#include "parser/name_forms.h"
#include "validator/functions.h"

namespace quarlen::validator {

namespace {

using E = ast::Expr;
using parser::BareName, parser::same_name;

// Kinds whose node holds a pattern or a query: never the same as anything.
template <class T>
inline constexpr bool kHoldsPatternOrQuery =
    std::is_same_v<T, E::ShortestPath> || std::is_same_v<T, E::PatternComprehension> ||
    std::is_same_v<T, E::Exists> || std::is_same_v<T, E::CountSubquery> ||
    std::is_same_v<T, E::CollectSubquery>;

bool same_bare(std::string_view a, std::string_view b) {
  return same_name(a, b);
}

bool same_optional(const ast::Box<E>& a, const ast::Box<E>& b) {
  if (!a || !b) return !a && !b;
  return same_expression(*a, *b);
}

bool same_list(const std::vector<E>& a, const std::vector<E>& b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    if (!same_expression(a[i], b[i])) return false;
  }
  return true;
}

// A function call names a known function by its table row, whatever the letter case; any other
// name only by itself.
bool same_function(std::string_view a, std::string_view b) {
  const FunctionSpec* fa = find_function(a);
  const FunctionSpec* fb = find_function(b);
  if (fa != nullptr || fb != nullptr) return fa == fb;
  return a == b;
}

std::uint64_t text_hash(std::string_view text) {
  return std::hash<std::string_view>{}(text);
}

// Accumulates one node's hash from its kind, its own values and its children's hashes.
struct Shape {
  explicit Shape(ast::ExprKind kind)
      : value(splitmix64_mix(static_cast<std::uint64_t>(kind) + 1)) {}
  void add(std::uint64_t part) { value = splitmix64_mix(value ^ (part + kGoldenGamma)); }
  std::uint64_t value;
};

}  // namespace

bool same_expression(const ast::Expr& a, const ast::Expr& b) {
  if (a.kind() != b.kind()) return false;
  return std::visit(
      [&b](const auto& x) -> bool {
        using T = std::decay_t<decltype(x)>;
        const T& y = std::get<T>(b.node);
        if constexpr (ast::kIsBinary<T>) {
          return same_expression(*x.left, *y.left) && same_expression(*x.right, *y.right);
        } else if constexpr (ast::kIsUnary<T>) {
          return same_expression(*x.operand, *y.operand);
        } else if constexpr (ast::kIsQuantifier<T>) {
          return same_bare(x.variable, y.variable) && same_expression(*x.list, *y.list) &&
                 same_optional(x.where, y.where);
        } else if constexpr (std::is_same_v<T, E::Integer> || std::is_same_v<T, E::Float> ||
                             std::is_same_v<T, E::String> || std::is_same_v<T, E::Boolean>) {
          return x.value == y.value;
        } else if constexpr (std::is_same_v<T, E::Null> || std::is_same_v<T, E::CountStar>) {
          return true;
        } else if constexpr (std::is_same_v<T, E::List>) {
          return same_list(x.items, y.items);
        } else if constexpr (std::is_same_v<T, E::Map>) {
          if (x.entries.size() != y.entries.size()) return false;
          for (const auto& [key, value] : x.entries) {
            auto it = y.entries.find(key);
            if (it == y.entries.end() || !same_expression(value, it->second)) return false;
          }
          return true;
        } else if constexpr (std::is_same_v<T, E::Variable> || std::is_same_v<T, E::Parameter>) {
          return same_bare(x.name, y.name);
        } else if constexpr (std::is_same_v<T, E::Property>) {
          return same_bare(x.key, y.key) && same_expression(*x.expr, *y.expr);
        } else if constexpr (std::is_same_v<T, E::Subscript>) {
          return same_expression(*x.expr, *y.expr) && same_expression(*x.index, *y.index);
        } else if constexpr (std::is_same_v<T, E::Slice>) {
          return same_expression(*x.expr, *y.expr) && same_optional(x.from, y.from) &&
                 same_optional(x.to, y.to);
        } else if constexpr (std::is_same_v<T, E::FunctionCall>) {
          return x.distinct == y.distinct && same_function(x.name, y.name) &&
                 same_list(x.args, y.args);
        } else if constexpr (std::is_same_v<T, E::Case>) {
          if (!same_optional(x.subject, y.subject) || !same_optional(x.else_expr, y.else_expr) ||
              x.whens.size() != y.whens.size()) {
            return false;
          }
          for (std::size_t i = 0; i < x.whens.size(); ++i) {
            if (!same_expression(x.whens[i].when, y.whens[i].when) ||
                !same_expression(x.whens[i].then, y.whens[i].then)) {
              return false;
            }
          }
          return true;
        } else if constexpr (std::is_same_v<T, E::ListComprehension>) {
          return same_bare(x.variable, y.variable) && same_expression(*x.list, *y.list) &&
                 same_optional(x.where, y.where) && same_optional(x.projection, y.projection);
        } else if constexpr (std::is_same_v<T, E::Reduce>) {
          return same_bare(x.accumulator, y.accumulator) && same_bare(x.variable, y.variable) &&
                 same_expression(*x.init, *y.init) && same_expression(*x.list, *y.list) &&
                 same_expression(*x.expr, *y.expr);
        } else {
          static_assert(kHoldsPatternOrQuery<T>);
          return false;
        }
      },
      a.node);
}

ItemExpressions::ItemExpressions(const ast::ReturnItems& items) {
  by_hash_.reserve(items.size());
  for (const ast::ReturnItem& item : items)
    by_hash_.emplace(shape_hash(item.expr, nullptr), &item.expr);
}

std::unordered_set<const ast::Expr*> ItemExpressions::written_as_items(
    const ast::Expr& expr) const {
  std::unordered_set<const ast::Expr*> found;
  shape_hash(expr, &found);
  return found;
}

std::uint64_t ItemExpressions::shape_hash(const ast::Expr& expr,
                                          std::unordered_set<const ast::Expr*>* found) const {
  Shape shape(expr.kind());
  auto child = [&](const ast::Expr& c) { shape.add(shape_hash(c, found)); };
  auto optional_child = [&](const ast::Box<E>& c) {
    if (c) {
      child(*c);
    } else {
      shape.add(0);
    }
  };
  auto name = [&](std::string_view written) { shape.add(text_hash(BareName(written).view())); };
  bool matchable = true;
  std::visit(
      [&](const auto& x) {
        using T = std::decay_t<decltype(x)>;
        if constexpr (ast::kIsBinary<T>) {
          child(*x.left);
          child(*x.right);
        } else if constexpr (ast::kIsUnary<T>) {
          child(*x.operand);
        } else if constexpr (ast::kIsQuantifier<T>) {
          name(x.variable);
          child(*x.list);
          optional_child(x.where);
        } else if constexpr (std::is_same_v<T, E::Integer>) {
          shape.add(static_cast<std::uint64_t>(x.value));
        } else if constexpr (std::is_same_v<T, E::Float>) {
          // 0.0 and -0.0 are equal values, so they hash alike.
          shape.add(x.value == 0 ? 0 : std::bit_cast<std::uint64_t>(x.value));
        } else if constexpr (std::is_same_v<T, E::String>) {
          shape.add(text_hash(x.value));
        } else if constexpr (std::is_same_v<T, E::Boolean>) {
          shape.add(x.value ? 1 : 0);
        } else if constexpr (std::is_same_v<T, E::Null> || std::is_same_v<T, E::CountStar>) {
        } else if constexpr (std::is_same_v<T, E::List>) {
          for (const ast::Expr& item : x.items) child(item);
        } else if constexpr (std::is_same_v<T, E::Map>) {
          // The entries' order is the map's own, so they are combined in a way that ignores it.
          std::uint64_t entries = 0;
          for (const auto& [key, value] : x.entries) {
            entries += splitmix64_mix(text_hash(key) ^ shape_hash(value, found));
          }
          shape.add(entries);
        } else if constexpr (std::is_same_v<T, E::Variable> || std::is_same_v<T, E::Parameter>) {
          name(x.name);
        } else if constexpr (std::is_same_v<T, E::Property>) {
          name(x.key);
          child(*x.expr);
        } else if constexpr (std::is_same_v<T, E::Subscript>) {
          child(*x.expr);
          child(*x.index);
        } else if constexpr (std::is_same_v<T, E::Slice>) {
          child(*x.expr);
          optional_child(x.from);
          optional_child(x.to);
        } else if constexpr (std::is_same_v<T, E::FunctionCall>) {
          const FunctionSpec* spec = find_function(x.name);
          shape.add(text_hash(spec != nullptr ? spec->name : std::string_view(x.name)));
          shape.add(x.distinct ? 1 : 0);
          for (const ast::Expr& arg : x.args) child(arg);
        } else if constexpr (std::is_same_v<T, E::Case>) {
          optional_child(x.subject);
          for (const ast::CaseAlternative& alt : x.whens) {
            child(alt.when);
            child(alt.then);
          }
          optional_child(x.else_expr);
        } else if constexpr (std::is_same_v<T, E::ListComprehension>) {
          name(x.variable);
          child(*x.list);
          optional_child(x.where);
          optional_child(x.projection);
        } else if constexpr (std::is_same_v<T, E::Reduce>) {
          name(x.accumulator);
          name(x.variable);
          child(*x.init);
          child(*x.list);
          child(*x.expr);
        } else {
          static_assert(kHoldsPatternOrQuery<T>);
          matchable = false;
        }
      },
      expr.node);
  if (found != nullptr && matchable) {
    auto [first, last] = by_hash_.equal_range(shape.value);
    for (auto it = first; it != last; ++it) {
      if (same_expression(expr, *it->second)) {
        found->insert(&expr);
        break;
      }
    }
  }
  return shape.value;
}

}  // namespace quarlen::validator
