#pragma once

// The typed syntax tree of one query.
//
// Representation:
// - Every node owns its children outright; nothing refers back to a parent or into the query
//   text. Destroying a node destroys its subtree.
// - An enumeration is a struct whose single member `node` is a std::variant of nested structs
//   named after the variants (`ReadingClause::Match`, `Expr::Add`, ...), in declared order, so
//   `node.index()` is the variant's number.
// - `Expr` is fixed-size: every child expression, and the pattern element, EXISTS pattern and
//   subquery an expression holds, sits behind a `Box` (a std::unique_ptr that copies deeply).
//   A field documented as "never null" always holds a value; other `Box` fields may be null.
// - Lists are std::vector in written order; absent optional values are std::optional (or a null
//   `Box`). Optional lists are std::optional<std::vector<...>>, so absent differs from empty.
// - Maps are hash maps whose hasher draws a fresh key for every new map; a copy keeps its
//   source's hasher and bucket layout, and so its iteration order.
// - Every type is copyable (deep copy) and movable; a move takes the subtree by pointer.
// - The names the validator reports with a suggestion keep where they are written: byte offsets
//   into the query text (`*_start`, `*_starts`, in step with the names), so that a correction
//   can rename exactly the writing it reports. A tree not built from a text leaves them empty.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>
#include <unordered_map>
#include <utility>
#include <variant>
#include <vector>

#include "seeded_hash.h"

namespace quarlen::parser::ast {

// An owning pointer that copies its pointee. Reads like std::unique_ptr (`*b`, `b->`, `b.get()`).
template <class T>
class Box : public std::unique_ptr<T> {
 public:
  using std::unique_ptr<T>::unique_ptr;
  Box() = default;
  Box(std::unique_ptr<T> p) noexcept : std::unique_ptr<T>(std::move(p)) {}
  Box(const Box& other) : std::unique_ptr<T>(other ? new T(*other) : nullptr) {}
  Box(Box&&) noexcept = default;
  Box& operator=(const Box& other) {
    if (this != &other) this->reset(other ? new T(*other) : nullptr);
    return *this;
  }
  Box& operator=(Box&&) noexcept = default;
  ~Box() = default;
};

template <class T>
Box<T> box(T&& value) {
  return Box<T>(new T(std::forward<T>(value)));
}

struct Expr;
struct PatternElement;
struct Pattern;
struct RegularQuery;
struct CaseAlternative;

using ExprMap = std::unordered_map<std::string, Expr, SeededHash, std::equal_to<>>;

// The kinds of expression; the numbers are the positions in `Expr::Node`.
enum class ExprKind : std::uint8_t {
#define X(name) name,
#include "parser/expr_kinds.def"
#undef X
};
inline constexpr std::size_t kExprKindCount = 0
#define X(name) +1
#include "parser/expr_kinds.def"
#undef X
    ;
static_assert(kExprKindCount == 50);

// std::variant of every type but the first, so that a list can put a comma before each entry.
template <class First, class... Types>
struct VariantOfRest {
  using type = std::variant<Types...>;
};

// Operators with two operands; the kind only tells the types apart.
template <ExprKind K>
struct BinaryExpr {
  Box<Expr> left;   // never null
  Box<Expr> right;  // never null
};

// Operators with one operand.
template <ExprKind K>
struct UnaryExpr {
  Box<Expr> operand;  // never null
};

// ALL / ANY / NONE / SINGLE (variable IN list WHERE cond).
template <ExprKind K>
struct QuantifierExpr {
  std::string variable;
  Box<Expr> list;   // never null
  Box<Expr> where;  // optional
};

// Whether a node type is one of the families above, for walks that treat a family alike.
template <template <ExprKind> class Family, class T>
inline constexpr bool kIsOfFamily = false;
template <template <ExprKind> class Family, ExprKind K>
inline constexpr bool kIsOfFamily<Family, Family<K>> = true;
template <class T>
inline constexpr bool kIsBinary = kIsOfFamily<BinaryExpr, T>;
template <class T>
inline constexpr bool kIsUnary = kIsOfFamily<UnaryExpr, T>;
template <class T>
inline constexpr bool kIsQuantifier = kIsOfFamily<QuantifierExpr, T>;

struct Expr {
  struct Integer {
    std::int64_t value;
  };
  struct Float {
    double value;
  };
  struct String {
    std::string value;  // without quotes, escapes as written
  };
  struct Boolean {
    bool value;
  };
  struct Null {};
  struct List {
    std::vector<Expr> items;
  };
  struct Map {
    ExprMap entries;
  };
  struct Variable {
    std::string name;
  };
  struct Property {
    Box<Expr> expr;  // never null
    std::string key;
    std::uint32_t key_start = 0;
  };
  struct Subscript {
    Box<Expr> expr;   // never null
    Box<Expr> index;  // never null
  };
  struct Slice {
    Box<Expr> expr;  // never null
    Box<Expr> from;  // optional
    Box<Expr> to;    // optional
  };
  struct Parameter {
    std::string name;  // without the leading '$'
  };
  using Or = BinaryExpr<ExprKind::Or>;
  using Xor = BinaryExpr<ExprKind::Xor>;
  using And = BinaryExpr<ExprKind::And>;
  using Not = UnaryExpr<ExprKind::Not>;
  using Eq = BinaryExpr<ExprKind::Eq>;
  using Neq = BinaryExpr<ExprKind::Neq>;
  using Lt = BinaryExpr<ExprKind::Lt>;
  using Lte = BinaryExpr<ExprKind::Lte>;
  using Gt = BinaryExpr<ExprKind::Gt>;
  using Gte = BinaryExpr<ExprKind::Gte>;
  using RegexMatch = BinaryExpr<ExprKind::RegexMatch>;
  using IsNull = UnaryExpr<ExprKind::IsNull>;
  using IsNotNull = UnaryExpr<ExprKind::IsNotNull>;
  using In = BinaryExpr<ExprKind::In>;
  using StartsWith = BinaryExpr<ExprKind::StartsWith>;
  using EndsWith = BinaryExpr<ExprKind::EndsWith>;
  using Contains = BinaryExpr<ExprKind::Contains>;
  using Add = BinaryExpr<ExprKind::Add>;
  using Sub = BinaryExpr<ExprKind::Sub>;
  using Mul = BinaryExpr<ExprKind::Mul>;
  using Div = BinaryExpr<ExprKind::Div>;
  using Mod = BinaryExpr<ExprKind::Mod>;
  using Pow = BinaryExpr<ExprKind::Pow>;
  using Neg = UnaryExpr<ExprKind::Neg>;
  struct FunctionCall {
    std::string name;  // with any namespace prefix, as written
    std::vector<Expr> args;
    bool distinct = false;
  };
  struct CountStar {};
  struct Case {
    Box<Expr> subject;  // optional
    std::vector<CaseAlternative> whens;
    Box<Expr> else_expr;  // optional
  };
  struct ListComprehension {
    std::string variable;
    Box<Expr> list;        // never null
    Box<Expr> where;       // optional
    Box<Expr> projection;  // optional
  };
  using All = QuantifierExpr<ExprKind::All>;
  using Any = QuantifierExpr<ExprKind::Any>;
  using NoneOf = QuantifierExpr<ExprKind::NoneOf>;
  using Single = QuantifierExpr<ExprKind::Single>;
  struct Reduce {
    std::string accumulator;
    Box<Expr> init;  // never null
    std::string variable;
    Box<Expr> list;  // never null
    Box<Expr> expr;  // never null: the step expression
  };
  struct ShortestPath {
    Box<PatternElement> element;  // never null
    bool all = false;             // allShortestPaths
  };
  struct PatternComprehension {
    Box<PatternElement> element;  // never null
    Box<Expr> where;              // optional
    Box<Expr> projection;         // never null
  };
  struct Exists {
    Box<Pattern> pattern;  // never null
  };
  struct CountSubquery {
    Box<RegularQuery> query;  // never null
  };
  struct CollectSubquery {
    Box<RegularQuery> query;  // never null
  };

  // One alternative per line of expr_kinds.def, in its order, so that `kind()` is the index.
  using Node = VariantOfRest<void
#define X(name) , name
#include "parser/expr_kinds.def"
#undef X
                             >::type;

  Node node;

  Expr() = default;
  // From any one of the variants, e.g. Expr{Expr::Integer{1}}.
  template <class T, class = std::enable_if_t<!std::is_same_v<std::remove_cvref_t<T>, Expr> &&
                                              std::is_constructible_v<Node, T&&>>>
  Expr(T&& variant) : node(std::forward<T>(variant)) {}
  Expr(const Expr&) = default;
  Expr(Expr&&) = default;
  Expr& operator=(const Expr&) = default;
  Expr& operator=(Expr&&) = default;
  // Releases operator chains in a loop rather than one stack frame per level (ast.cpp).
  ~Expr();

  ExprKind kind() const { return static_cast<ExprKind>(node.index()); }
  template <class T>
  const T* as() const {
    return std::get_if<T>(&node);
  }
  template <class T>
  bool is() const {
    return std::holds_alternative<T>(node);
  }
};

static_assert(std::variant_size_v<Expr::Node> == kExprKindCount);

// One WHEN ... THEN ... of a CASE.
struct CaseAlternative {
  Expr when;
  Expr then;
};

// ---- Patterns ----

struct MapOrParam {
  struct Map {
    ExprMap entries;
    // Where the map's "{" stands. Its keys keep no offsets of their own: the map's iteration
    // order is not the written one, and a key written twice is one entry.
    std::uint32_t start = 0;
  };
  struct Param {
    std::string name;  // without the leading '$'
  };
  std::variant<Map, Param> node;
};

struct NodePattern {
  std::optional<std::string> variable;
  std::vector<std::string> labels;
  std::optional<MapOrParam> properties;
  std::vector<std::uint32_t> label_starts;
};

enum class Direction : std::uint8_t { Outgoing, Incoming, Undirected };

// The `*min..max` of a variable-length relationship; either bound may be absent.
struct RangeBounds {
  std::optional<std::int64_t> min;
  std::optional<std::int64_t> max;
};

struct RelationshipPattern {
  std::optional<std::string> variable;
  std::vector<std::string> rel_types;
  std::optional<MapOrParam> properties;
  std::optional<RangeBounds> range;  // absent unless variable-length
  Direction direction = Direction::Undirected;
  std::vector<std::uint32_t> type_starts;
};

// One step of a pattern element: the relationship and the node it leads to.
struct PatternStep {
  RelationshipPattern relationship;
  NodePattern node;
};

struct PatternElement {
  NodePattern start;
  std::vector<PatternStep> chain;
};

struct PatternPart {
  std::optional<std::string> variable;  // path variable of `p = ...`
  PatternElement element;
};

struct Pattern {
  std::vector<PatternPart> parts;
};

// ---- Clause items ----

struct PropertyExpr {
  std::string variable;
  std::vector<std::string> keys;  // `n.a.b` gives a, b
  std::vector<std::uint32_t> key_starts;
};

struct SetItem {
  struct Property {  // n.p = e
    PropertyExpr target;
    Expr value;
  };
  struct Assign {  // n = e
    std::string variable;
    Expr value;
  };
  struct AddAssign {  // n += e
    std::string variable;
    Expr value;
  };
  struct Labels {  // n:A:B
    std::string variable;
    std::vector<std::string> labels;
    std::vector<std::uint32_t> label_starts;
  };
  std::variant<Property, Assign, AddAssign, Labels> node;
};

struct RemoveItem {
  struct Labels {
    std::string variable;
    std::vector<std::string> labels;  // may be empty
    std::vector<std::uint32_t> label_starts;
  };
  struct Property {
    PropertyExpr target;
  };
  std::variant<Labels, Property> node;
};

struct ReturnItem {
  Expr expr;
  std::optional<std::string> alias;
};

// The projection list; empty stands for `*`.
using ReturnItems = std::vector<ReturnItem>;

struct SortItem {
  Expr expr;
  bool descending = false;
};

struct WithClause {
  ReturnItems items;  // empty for WITH *
  std::optional<std::vector<SortItem>> order_by;
  std::optional<Expr> skip;
  std::optional<Expr> limit;
  std::optional<Expr> where;
  bool distinct = false;
};

struct ReturnClause {
  ReturnItems items;  // empty for RETURN *
  std::optional<std::vector<SortItem>> order_by;
  std::optional<Expr> skip;
  std::optional<Expr> limit;
  bool distinct = false;
};

struct YieldItem {
  std::optional<std::string> field;  // present for `field AS alias`
  std::string alias;                 // the variable bound
};

struct ProcedureCall {
  std::string procedure;  // dotted name as written
  std::vector<Expr> args;
  std::vector<YieldItem> yield_items;  // empty without YIELD
};

// ---- Queries ----

struct ReadingClause;
struct UpdatingClause;

struct SinglePartQuery {
  std::vector<ReadingClause> reading;
  std::vector<UpdatingClause> updating;
  std::optional<ReturnClause> ret;
};

// The clauses written before one WITH, and that WITH.
struct QueryPart {
  std::vector<ReadingClause> reading;
  std::vector<UpdatingClause> updating;
  WithClause with;
};

struct MultiPartQuery {
  std::vector<QueryPart> parts;
  // The final part, after the last WITH.
  std::vector<ReadingClause> reading;
  std::vector<UpdatingClause> updating;
  std::optional<ReturnClause> ret;
};

struct SingleQuery {
  struct SinglePart {
    SinglePartQuery query;
  };
  struct MultiPart {
    MultiPartQuery query;
  };
  std::variant<SinglePart, MultiPart> node;
};

struct UnionBranch {
  bool all = false;  // UNION ALL
  SingleQuery query;
};

struct RegularQuery {
  SingleQuery first;
  std::vector<UnionBranch> unions;
};

struct ReadingClause {
  struct Match {
    Pattern pattern;
    std::optional<Expr> where;
    bool optional = false;
  };
  struct Unwind {
    Expr expr;
    std::string variable;
  };
  struct Call {
    ProcedureCall call;
  };
  struct CallSubquery {
    RegularQuery query;
  };
  std::variant<Match, Unwind, Call, CallSubquery> node;
};

struct UpdatingClause {
  struct Create {
    Pattern pattern;
  };
  struct Merge {
    PatternPart part;
    std::vector<std::vector<SetItem>> on_match;   // one list per ON MATCH SET
    std::vector<std::vector<SetItem>> on_create;  // one list per ON CREATE SET
  };
  struct Set {
    std::vector<SetItem> items;
  };
  struct Remove {
    std::vector<RemoveItem> items;
  };
  struct Delete {
    std::vector<Expr> exprs;
    bool detach = false;
  };
  struct Foreach {
    std::string variable;
    Expr list;
    std::vector<UpdatingClause> body;
  };
  std::variant<Create, Merge, Set, Remove, Delete, Foreach> node;
};

struct CypherQuery {
  struct Regular {
    RegularQuery query;
  };
  struct StandaloneCall {
    ProcedureCall call;
  };
  std::variant<Regular, StandaloneCall> node;
};

}  // namespace quarlen::parser::ast
