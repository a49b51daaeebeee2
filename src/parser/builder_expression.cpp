// Builds expressions: folds each precedence level's flat operand list from the left, maps the
// comparison operators, applies NOT, unary minus and postfix operators.
//
// A level with a single operand makes no node, so build_expression walks down such levels (and
// through parentheses) in a loop rather than by recursion: the stack grows only where the tree
// itself gains a level. Whatever builds a node is a function of its own, never folded into
// build_expression, whose frame every level of nesting takes.

#include <iterator>

#include "parser/builder.h"

namespace quarlen::parser::builder {

namespace {

// Operands are taken by reference and moved straight into their boxes: one move per operand.
template <class Node>
ast::Expr binary(ast::Expr&& left, ast::Expr&& right) {
  return ast::Expr{Node{ast::box(std::move(left)), ast::box(std::move(right))}};
}

template <class Node>
ast::Expr unary(ast::Expr&& operand) {
  return ast::Expr{Node{ast::box(std::move(operand))}};
}

// or_expr / xor_expr / and_expr: operands with keyword pairs between them.
template <class Node>
[[gnu::noinline]] ast::Expr keyword_chain(const Pair& pair, Rule keyword, const char* empty) {
  std::optional<ast::Expr> acc;
  for (Pair inner : pair.inner()) {
    if (inner.rule() == keyword) continue;
    ast::Expr operand = build_expression(inner);
    acc = acc ? binary<Node>(std::move(*acc), std::move(operand)) : std::move(operand);
  }
  if (!acc) fail(empty);
  return std::move(*acc);
}

// add_sub_expr / mul_div_expr / mod_expr / power_expr: every inner pair is an operand; the
// operator between two of them shows only in the text between their pairs. `pick` maps that
// character (0 when none is found) and a pair of nodes to the combined node.
template <class Pick>
[[gnu::noinline]] ast::Expr symbol_chain(const Pair& pair, const char* empty, Pick pick) {
  Inner inner = pair.inner();
  std::optional<Pair> first = inner.next();
  if (!first) fail(empty);
  ast::Expr acc = build_expression(*first);
  std::string_view text = pair.text();
  const std::uint32_t base = pair.start();
  Pair left = *first;
  for (Pair right : inner) {
    ast::Expr operand = build_expression(right);
    std::string_view between = text.substr(0, right.start() - base);
    std::size_t at = skip_blanks(between, left.end() - base);
    char op = at < between.size() ? between[at] : 0;
    acc = pick(op, std::move(acc), std::move(operand));
    left = right;
  }
  return acc;
}

bool has_second(const Pair& pair) {
  Inner inner = pair.inner();
  inner.next();
  return !inner.done();
}

// The one inner pair of `pair`, when it has exactly one.
std::optional<Pair> only_inner(const Pair& pair) {
  Inner inner = pair.inner();
  std::optional<Pair> first = inner.next();
  if (!inner.done()) return std::nullopt;
  return first;
}

// Each level below answers one question for build_expression's walk: which pair one level down
// stands for the whole level (a level with a single operand makes no node), or, where the level
// makes a node, nothing; the node is then built by the level's build function.

// expression: the pair its operand starts at.
Pair expression_operand(const Pair& pair) {
  // An operand without operators: each level down to unary_expr holds the next alone.
  constexpr auto kLevelsToUnary = static_cast<std::uint32_t>(std::size(kExpressionLevelRules) - 1);
  if (std::optional<Pair> unary = pair.only_descendant(kLevelsToUnary);
      unary && unary->rule() == Rule::unary_expr) {
    return *unary;
  }
  std::optional<Pair> first = pair.inner().peek();
  if (!first) fail("Empty expression");
  return *first;
}

Rule level_keyword(Rule level) {
  return level == Rule::or_expr    ? Rule::or_kw
         : level == Rule::xor_expr ? Rule::xor_kw
                                   : Rule::and_kw;
}

// or_expr / xor_expr / and_expr: the operand, when there is only one.
std::optional<Pair> keyword_level_operand(const Pair& pair) {
  Rule keyword = level_keyword(pair.rule());
  // Most levels hold a single operand: go down without counting.
  if (std::optional<Pair> single = only_inner(pair); single && single->rule() != keyword) {
    return single;
  }
  std::optional<Pair> only;
  int operands = 0;
  for (Pair inner : pair.inner()) {
    if (inner.rule() == keyword) continue;
    if (++operands == 1) only = inner;
  }
  if (operands == 1) return only;
  return std::nullopt;
}

[[gnu::noinline]] ast::Expr build_keyword_level(const Pair& pair) {
  Rule keyword = level_keyword(pair.rule());
  switch (pair.rule()) {
    case Rule::or_expr:
      return keyword_chain<ast::Expr::Or>(pair, keyword, "Empty or_expr");
    case Rule::xor_expr:
      return keyword_chain<ast::Expr::Xor>(pair, keyword, "Empty xor_expr");
    default:
      return keyword_chain<ast::Expr::And>(pair, keyword, "Empty and_expr");
  }
}

// not_expr: its NOT keywords and the comparison chain they apply to.
struct NotLevel {
  int nots = 0;
  Pair comparison;
};

NotLevel read_not_level(const Pair& pair) {
  int nots = 0;
  std::optional<Pair> comparison;
  for (Pair inner : pair.inner()) {
    if (inner.rule() == Rule::not_kw) {
      ++nots;
    } else if (inner.rule() == Rule::comparison_expr && !comparison) {
      comparison = inner;
    }
  }
  if (!comparison) fail("NOT missing comparison_expr");
  return NotLevel{nots, *comparison};
}

// NOT applies to the whole comparison chain after it; each NOT is one level.
[[gnu::noinline]] ast::Expr build_not_level(const NotLevel& level) {
  ast::Expr expr = build_comparison_expr(level.comparison);
  for (int i = 0; i < level.nots; ++i) expr = unary<ast::Expr::Not>(std::move(expr));
  return expr;
}

// comparison_expr and the arithmetic levels: the first operand, when there is no second.
std::optional<Pair> symbol_level_operand(const Pair& pair) {
  if (has_second(pair)) return std::nullopt;
  std::optional<Pair> first = pair.inner().peek();
  if (!first) {
    fail(pair.rule() == Rule::comparison_expr ? "Empty comparison_expr"
         : pair.rule() == Rule::add_sub_expr  ? "Empty add_sub_expr"
         : pair.rule() == Rule::mul_div_expr  ? "Empty mul_div_expr"
         : pair.rule() == Rule::mod_expr      ? "Empty mod_expr"
                                              : "Empty power_expr");
  }
  return first;
}

// comparison_expr and the arithmetic levels with two operands or more.
[[gnu::noinline]] ast::Expr build_symbol_level(const Pair& pair) {
  if (pair.rule() == Rule::comparison_expr) return build_comparison_expr(pair);
  if (pair.rule() == Rule::add_sub_expr) return build_add_sub_expr(pair);
  if (pair.rule() == Rule::mul_div_expr) {
    return symbol_chain(pair, "Empty mul_div_expr", [](char op, ast::Expr&& l, ast::Expr&& r) {
      return op == '/' ? binary<ast::Expr::Div>(std::move(l), std::move(r))
                       : binary<ast::Expr::Mul>(std::move(l), std::move(r));
    });
  }
  if (pair.rule() == Rule::mod_expr) {
    return symbol_chain(pair, "Empty mod_expr", [](char, ast::Expr&& l, ast::Expr&& r) {
      return binary<ast::Expr::Mod>(std::move(l), std::move(r));
    });
  }
  return symbol_chain(pair, "Empty power_expr", [](char, ast::Expr&& l, ast::Expr&& r) {
    return binary<ast::Expr::Pow>(std::move(l), std::move(r));
  });
}

// The levels with operators between their operands: the operand, when there is only one.
bool is_keyword_level(Rule level) {
  return level == Rule::or_expr || level == Rule::xor_expr || level == Rule::and_expr;
}

std::optional<Pair> operator_level_operand(const Pair& pair) {
  return is_keyword_level(pair.rule()) ? keyword_level_operand(pair) : symbol_level_operand(pair);
}

ast::Expr build_operator_level(const Pair& pair) {
  return is_keyword_level(pair.rule()) ? build_keyword_level(pair) : build_symbol_level(pair);
}

// unary_expr: its postfix_expr.
Pair unary_operand(const Pair& pair) {
  for (Pair inner : pair.inner()) {
    if (inner.rule() == Rule::postfix_expr) return inner;
  }
  fail("Unary missing postfix");
}

// postfix_expr: its atom.
Pair postfix_atom(const Pair& pair) {
  std::optional<Pair> first = pair.inner().peek();
  if (!first) fail("Postfix missing atom");
  return *first;
}

bool has_postfix_op(const Pair& pair) {
  Inner inner = pair.inner();
  inner.next();
  bool has_op = false;
  for (Pair rest : inner) has_op = has_op || rest.rule() == Rule::postfix_op;
  return has_op;
}

[[gnu::noinline]] ast::Expr build_negation(const Pair& postfix) {
  return unary<ast::Expr::Neg>(build_postfix_expr(postfix));
}

// atom: the expression inside, when the atom is a parenthesized expression.
std::optional<Pair> parenthesized_operand(const Pair& pair) {
  std::optional<Pair> first = pair.inner().peek();
  if (!first) fail("Empty atom");
  if (first->rule() != Rule::parenthesized_expr) return std::nullopt;
  std::optional<Pair> inside = first->inner().peek();
  if (!inside) fail("Empty paren expr");
  return inside;
}

}  // namespace

ast::Expr build_expression(const Pair& start) {
  Pair pair = start;
  for (;;) {
    std::optional<Pair> down;
    switch (pair.rule()) {
      case Rule::expression:
        down = expression_operand(pair);
        break;
      case Rule::or_expr:
      case Rule::xor_expr:
      case Rule::and_expr:
      case Rule::comparison_expr:
      case Rule::add_sub_expr:
      case Rule::mul_div_expr:
      case Rule::mod_expr:
      case Rule::power_expr:
        down = operator_level_operand(pair);
        if (!down) return build_operator_level(pair);
        break;
      case Rule::not_expr: {
        if (std::optional<Pair> single = only_inner(pair);
            single && single->rule() == Rule::comparison_expr) {
          down = single;
          break;
        }
        NotLevel level = read_not_level(pair);
        if (level.nots > 0) return build_not_level(level);
        down = level.comparison;
        break;
      }
      case Rule::unary_expr: {
        bool minus = !pair.text().empty() && pair.text()[0] == '-';
        Pair postfix = unary_operand(pair);
        if (minus) return build_negation(postfix);
        down = postfix;
        break;
      }
      case Rule::postfix_expr: {
        Pair atom = postfix_atom(pair);
        if (has_postfix_op(pair)) return build_postfix_expr(pair);
        // Only the atom: go on down without a frame of its own.
        if (atom.rule() != Rule::atom) return build_atom(atom);
        down = atom;
        break;
      }
      case Rule::atom:
        down = parenthesized_operand(pair);
        if (!down) return build_atom(pair);
        break;
      default:
        fail_rule("Unexpected rule in expression: ", pair.rule());
    }
    pair = *down;
  }
}

// comparison_expr: add_sub_expr (comparison_op add_sub_expr)*
[[gnu::noinline]] ast::Expr build_comparison_expr(const Pair& pair) {
  Inner inner = pair.inner();
  std::optional<Pair> first = inner.next();
  if (!first) fail("Empty comparison_expr");
  ast::Expr acc = build_expression(*first);
  for (;;) {
    std::optional<Pair> op = inner.next();
    if (!op) break;
    std::optional<Pair> right_pair = inner.next();
    if (!right_pair) break;
    ast::Expr right = build_expression(*right_pair);
    std::string word = keyword_text(*op);
    if (word.size() == 1 && word[0] == '=') {
      acc = binary<ast::Expr::Eq>(std::move(acc), std::move(right));
    } else if (word.size() == 1 && word[0] == '<') {
      acc = binary<ast::Expr::Lt>(std::move(acc), std::move(right));
    } else if (word.size() == 1 && word[0] == '>') {
      acc = binary<ast::Expr::Gt>(std::move(acc), std::move(right));
    } else if (word == "<>") {
      acc = binary<ast::Expr::Neq>(std::move(acc), std::move(right));
    } else if (word == "<=") {
      acc = binary<ast::Expr::Lte>(std::move(acc), std::move(right));
    } else if (word == ">=") {
      acc = binary<ast::Expr::Gte>(std::move(acc), std::move(right));
    } else if (word == "=~") {
      acc = binary<ast::Expr::RegexMatch>(std::move(acc), std::move(right));
    } else if (word == "IN") {
      acc = binary<ast::Expr::In>(std::move(acc), std::move(right));
    } else if (word.size() >= 6 && word.compare(0, 6, "STARTS") == 0) {
      acc = binary<ast::Expr::StartsWith>(std::move(acc), std::move(right));
    } else if (word.size() >= 4 && word.compare(0, 4, "ENDS") == 0) {
      acc = binary<ast::Expr::EndsWith>(std::move(acc), std::move(right));
    } else if (word == "CONTAINS") {
      acc = binary<ast::Expr::Contains>(std::move(acc), std::move(right));
    } else {
      fail("Unknown comparison op: " + word);
    }
  }
  return acc;
}

// add_sub_expr: mul_div_expr (("+" / "-") mul_div_expr)*
[[gnu::noinline]] ast::Expr build_add_sub_expr(const Pair& pair) {
  return symbol_chain(pair, "Empty add_sub_expr", [](char op, ast::Expr&& l, ast::Expr&& r) {
    return op == '-' ? binary<ast::Expr::Sub>(std::move(l), std::move(r))
                     : binary<ast::Expr::Add>(std::move(l), std::move(r));
  });
}

// postfix_expr: atom postfix_op*
[[gnu::noinline]] ast::Expr build_postfix_expr(const Pair& pair) {
  Inner inner = pair.inner();
  std::optional<Pair> atom = inner.next();
  if (!atom) fail("Postfix missing atom");
  ast::Expr acc = build_atom(*atom);
  for (Pair op_pair : inner) {
    if (op_pair.rule() != Rule::postfix_op) continue;
    std::optional<Pair> op = op_pair.inner().peek();
    if (!op) fail("Empty postfix_op");
    switch (op->rule()) {
      case Rule::null_check_op:
        if (keyword_text(*op).find("NOT") != std::string::npos) {
          acc = unary<ast::Expr::IsNotNull>(std::move(acc));
        } else {
          acc = unary<ast::Expr::IsNull>(std::move(acc));
        }
        break;
      case Rule::property_lookup: {
        std::optional<Pair> key = op->inner().peek();
        if (!key) fail("Property lookup missing key");
        // Built in place: the key is copied from the text once, not moved through temporaries.
        ast::Box<ast::Expr> base = ast::box(std::move(acc));
        auto& property = acc.node.emplace<ast::Expr::Property>();
        property.expr = std::move(base);
        property.key.assign(key->text());
        property.key_start = key->start();
        break;
      }
      case Rule::subscript_op: {
        std::optional<Pair> index = op->inner().peek();
        if (!index) fail("Subscript missing index");
        ast::Expr built = build_expression(*index);
        acc = ast::Expr{ast::Expr::Subscript{ast::box(std::move(acc)), ast::box(std::move(built))}};
        break;
      }
      case Rule::list_slice_op: {
        ast::Box<ast::Expr> bounds[2];
        int count = 0;
        for (Pair bound : op->inner()) {
          if (count < 2) bounds[count++] = ast::box(build_expression(bound));
        }
        ast::Expr::Slice slice{ast::box(std::move(acc)), nullptr, nullptr};
        if (count == 2) {
          slice.from = std::move(bounds[0]);
          slice.to = std::move(bounds[1]);
        } else if (count == 1) {
          // A lone bound is the upper one when ".." comes first inside the bracket.
          bool upper = op->text().compare(skip_blanks(op->text(), 1), 2, "..") == 0;
          (upper ? slice.to : slice.from) = std::move(bounds[0]);
        }
        acc = ast::Expr{std::move(slice)};
        break;
      }
      default:
        break;
    }
  }
  return acc;
}

// filter_expression: id_in_coll (^"WHERE" expression)?
FilterExpression parse_filter_expression(const Pair& pair) {
  FilterExpression filter{std::string(), ast::Expr{ast::Expr::Null{}}, nullptr};
  for (Pair inner : pair.inner()) {
    if (inner.rule() == Rule::id_in_coll) {
      Inner parts = inner.inner();
      std::optional<Pair> variable = parts.next();
      filter.variable = variable ? text_of(*variable) : std::string();
      if (std::optional<Pair> list = parts.next()) filter.list = build_expression(*list);
    } else if (inner.rule() == Rule::expression) {
      filter.where = ast::box(build_expression(inner));
    }
  }
  return filter;
}

// property_expression: variable property_lookup+
ast::PropertyExpr build_property_expression(const Pair& pair) {
  ast::PropertyExpr target;
  for (Pair inner : pair.inner()) {
    if (inner.rule() == Rule::variable) {
      target.variable = text_of(inner);
    } else if (inner.rule() == Rule::property_lookup) {
      std::optional<Pair> key = inner.inner().peek();
      if (!key) fail("Property lookup missing key");
      target.keys.emplace_back(key->text());
      target.key_starts.push_back(key->start());
    }
  }
  return target;
}

}  // namespace quarlen::parser::builder
