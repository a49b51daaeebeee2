#include "validator/item_expressions.h"

#include <algorithm>
#include <bit>
#include <cstdint>
#include <string_view>
#include <tuple>
#include <type_traits>
#include <unordered_map>
#include <unordered_set>
#include <variant>
#include <vector>

#include "entropy.h"
#include "parser/expr_children.h"
#include "parser/name_forms.h"
#include "validator/functions.h"

namespace quarlen::validator {

namespace {

using E = ast::Expr;
using parser::BareName, parser::same_name;

// Kinds whose node holds a pattern or a query: never the same as anything.
template <class T>
inline constexpr bool kHoldsPatternOrQuery =
    ast::kIsOneOf<T, E::ShortestPath, E::PatternComprehension, E::Exists, E::CountSubquery,
                  E::CollectSubquery>;

// A function call names a known function by its table row, whatever the letter case; any other
// name only by itself.
bool same_function(std::string_view a, std::string_view b) {
  const FunctionSpec* fa = find_function(a);
  const FunctionSpec* fb = find_function(b);
  if (fa != nullptr || fb != nullptr) return fa == fb;
  return a == b;
}

// A node's own values (those that are not children) as same_node compares them and hash_node
// hashes them. A name compares bare; a function's name compares by its table row.
struct Name {
  std::string_view written;
  friend bool operator==(Name a, Name b) { return same_name(a.written, b.written); }
};
struct Function {
  std::string_view name;
  friend bool operator==(Function a, Function b) { return same_function(a.name, b.name); }
};

// The one list of what each kind holds besides its children, so that two nodes found the same
// cannot differ in what their hashes take in.
template <class T>
auto own_values(const T& x) {
  if constexpr (ast::kIsBinary<T> || ast::kIsUnary<T> ||
                ast::kIsOneOf<T, E::Null, E::CountStar, E::List, E::Map, E::Subscript, E::Slice,
                              E::Case>) {
    return std::tuple<>();  // children only
  } else if constexpr (ast::kIsQuantifier<T> || std::is_same_v<T, E::ListComprehension>) {
    return std::tuple(Name{x.variable});
  } else if constexpr (ast::kIsOneOf<T, E::Integer, E::Float, E::Boolean>) {
    return std::tuple(x.value);
  } else if constexpr (std::is_same_v<T, E::String>) {
    return std::tuple(std::string_view(x.value));
  } else if constexpr (ast::kIsOneOf<T, E::Variable, E::Parameter>) {
    return std::tuple(Name{x.name});
  } else if constexpr (std::is_same_v<T, E::Property>) {
    return std::tuple(Name{x.key});
  } else if constexpr (std::is_same_v<T, E::FunctionCall>) {
    return std::tuple(Function{x.name}, x.distinct);
  } else if constexpr (std::is_same_v<T, E::Reduce>) {
    return std::tuple(Name{x.accumulator}, Name{x.variable});
  } else {
    static_assert(ast::kUnhandledKind<T>, "own_values does not say what this kind holds");
  }
}

// Whether two nodes of one kind are the same: their own values first, then their children.
template <class T>
bool same_node(const T& x, const T& y) {
  if constexpr (kHoldsPatternOrQuery<T>) {
    return false;
  } else {
    return own_values(x) == own_values(y) && ast::all_child_pairs(x, y, same_expression);
  }
}

// Visits the first of two expressions of one kind, with the second at hand.
struct SameAs {
  const E& other;
  template <class T>
  bool operator()(const T& x) const {
    return same_node(x, *std::get_if<T>(&other.node));
  }
};

// What one hash walk carries: the hasher for texts, the items hashed so far to look each part up
// among, and where to record the parts found (null while the items themselves are hashed).
struct HashWalk {
  const SeededHash& text_hash;
  const std::unordered_multimap<std::uint64_t, const E*>& items;
  std::unordered_set<const E*>* found;
};

// Accumulates one node's hash from its kind, its own values and its children's hashes.
struct Shape {
  Shape(ast::ExprKind kind, const SeededHash& text_hash)
      : value(splitmix64_mix(static_cast<std::uint64_t>(kind) + 1)), text_hash(text_hash) {}
  void add(std::uint64_t part) { value = splitmix64_mix(value ^ (part + kGoldenGamma)); }
  void add_text(std::string_view text) { add(text_hash(text)); }
  void add_name(std::string_view written) { add_text(BareName(written).view()); }
  // One of own_values' values, hashed alike wherever its operator== finds two the same.
  void add_value(Name name) { add_name(name.written); }
  void add_value(Function function) {
    const FunctionSpec* spec = find_function(function.name);
    add_text(spec != nullptr ? spec->name : function.name);
  }
  void add_value(std::string_view text) { add_text(text); }
  void add_value(bool flag) { add(flag ? 1 : 0); }
  void add_value(std::int64_t number) { add(static_cast<std::uint64_t>(number)); }
  // 0.0 and -0.0 are equal values, so they hash alike.
  void add_value(double number) { add(number == 0 ? 0 : std::bit_cast<std::uint64_t>(number)); }
  // A value of any other type must say how it hashes, rather than take one of the above.
  template <class V>
  void add_value(V) = delete;
  std::uint64_t value;
  const SeededHash& text_hash;
};

// An expression's hash, and whether it can be the same as anything at all: not when it holds a
// pattern or a query outside any such part of its own, since same_expression never pairs one.
// Such an expression is neither kept among the items nor looked up, so that however many there
// are, they never crowd one bucket.
struct Hashed {
  std::uint64_t value;
  bool matchable;
};

Hashed shape_hash(const E& expr, HashWalk& walk);

// Adds the hashes of the children in one slot of a node to the node's hash, and notes a child
// that can never be the same as anything.
struct AddChildren {
  Shape& shape;
  HashWalk& walk;
  bool& matchable;
  std::uint64_t child(const E& expr) const {
    Hashed hashed = shape_hash(expr, walk);
    matchable = matchable && hashed.matchable;
    return hashed.value;
  }
  void operator()(const ast::Box<E>& slot) const { shape.add(slot ? child(*slot) : 0); }
  void operator()(const std::vector<E>& children) const {
    for (const E& expr : children) shape.add(child(expr));
  }
  void operator()(const ast::ExprMap& entries) const {
    // The entries' order is the map's own, so they are combined in a way that ignores it.
    std::uint64_t combined = 0;
    for (const auto& [key, value] : entries) {
      combined += splitmix64_mix(shape.text_hash(BareName(key).view()) ^ child(value));
    }
    shape.add(combined);
  }
  void operator()(const std::vector<ast::CaseAlternative>& alternatives) const {
    for (const ast::CaseAlternative& alternative : alternatives) {
      shape.add(child(alternative.when));
      shape.add(child(alternative.then));
    }
  }
};

// Adds one node's own values and then its children to its hash; whether the node can be the same
// as anything. The kinds that never are have their parts left unsearched.
template <class T>
bool hash_node(const T& x, Shape& shape, HashWalk& walk) {
  if constexpr (kHoldsPatternOrQuery<T>) {
    return false;
  } else {
    std::apply([&shape](const auto&... value) { (shape.add_value(value), ...); }, own_values(x));
    bool matchable = true;
    ast::for_each_slot(x, AddChildren{shape, walk, matchable});
    return matchable;
  }
}

// Visits one node for shape_hash.
struct HashNode {
  Shape& shape;
  HashWalk& walk;
  template <class T>
  bool operator()(const T& x) const {
    return hash_node(x, shape, walk);
  }
};

// The hash of an expression's shape, equal for any two expressions that same_expression finds
// the same. With `walk.found`, also records each part of `expr` that is one of the items.
Hashed shape_hash(const E& expr, HashWalk& walk) {
  Shape shape(expr.kind(), walk.text_hash);
  bool matchable = std::visit(HashNode{shape, walk}, expr.node);
  if (walk.found != nullptr && matchable) {
    auto [first, last] = walk.items.equal_range(shape.value);
    for (auto it = first; it != last; ++it) {
      if (same_expression(expr, *it->second)) {
        walk.found->insert(&expr);
        break;
      }
    }
  }
  return {shape.value, matchable};
}

}  // namespace

bool same_expression(const ast::Expr& a, const ast::Expr& b) {
  if (a.kind() != b.kind()) return false;
  return std::visit(SameAs{b}, a.node);
}

ItemExpressions::ItemExpressions(const ast::ReturnItems& items) {
  by_hash_.reserve(items.size());
  HashWalk walk{text_hash_, by_hash_, nullptr};
  for (const ast::ReturnItem& item : items) {
    Hashed hashed = shape_hash(item.expr, walk);
    if (!hashed.matchable) continue;
    // Each tree is kept once, so that a key's entries are distinct trees (rarely more than one)
    // however often a projection repeats an item, and a look-up never walks the repetitions.
    auto [first, last] = by_hash_.equal_range(hashed.value);
    auto same_as_item = [&item](const auto& entry) {
      return same_expression(item.expr, *entry.second);
    };
    if (std::none_of(first, last, same_as_item)) by_hash_.emplace(hashed.value, &item.expr);
  }
}

std::unordered_set<const ast::Expr*> ItemExpressions::written_as_items(
    const ast::Expr& expr) const {
  std::unordered_set<const ast::Expr*> found;
  HashWalk walk{text_hash_, by_hash_, &found};
  shape_hash(expr, walk);
  return found;
}

}  // namespace quarlen::validator
