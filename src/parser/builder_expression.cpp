// Builds expressions: folds each precedence level's flat operand list from the left, maps the
// comparison operators, applies NOT, unary minus and postfix operators.
//
// A level with a single operand makes no node, so build_expression walks down such levels (and
// through parentheses) in a loop rather than by recursion: the stack grows only where the tree
// itself gains a level.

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
ast::Expr keyword_chain(const Pair& pair, Rule keyword, const char* empty) {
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
ast::Expr symbol_chain(const Pair& pair, const char* empty, Pick pick) {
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

}  // namespace

ast::Expr build_expression(const Pair& start) {
  Pair pair = start;
  for (;;) {
    switch (pair.rule()) {
      case Rule::expression: {
        // An operand without operators: each level down to unary_expr holds the next alone.
        constexpr auto kLevelsToUnary =
            static_cast<std::uint32_t>(std::size(kExpressionLevelRules) - 1);
        if (std::optional<Pair> unary = pair.only_descendant(kLevelsToUnary);
            unary && unary->rule() == Rule::unary_expr) {
          pair = *unary;
          continue;
        }
        std::optional<Pair> first = pair.inner().peek();
        if (!first) fail("Empty expression");
        pair = *first;
        continue;
      }
      case Rule::or_expr:
      case Rule::xor_expr:
      case Rule::and_expr: {
        Rule keyword = pair.rule() == Rule::or_expr    ? Rule::or_kw
                       : pair.rule() == Rule::xor_expr ? Rule::xor_kw
                                                       : Rule::and_kw;
        // Most levels hold a single operand: go down without counting.
        if (std::optional<Pair> single = only_inner(pair); single && single->rule() != keyword) {
          pair = *single;
          continue;
        }
        std::optional<Pair> only;
        int operands = 0;
        for (Pair inner : pair.inner()) {
          if (inner.rule() == keyword) continue;
          if (++operands == 1) only = inner;
        }
        if (operands == 1) {
          pair = *only;
          continue;
        }
        switch (pair.rule()) {
          case Rule::or_expr:
            return keyword_chain<ast::Expr::Or>(pair, keyword, "Empty or_expr");
          case Rule::xor_expr:
            return keyword_chain<ast::Expr::Xor>(pair, keyword, "Empty xor_expr");
          default:
            return keyword_chain<ast::Expr::And>(pair, keyword, "Empty and_expr");
        }
      }
      case Rule::not_expr: {
        // NOT applies to the whole comparison chain after it; each NOT is one level.
        if (std::optional<Pair> single = only_inner(pair);
            single && single->rule() == Rule::comparison_expr) {
          pair = *single;
          continue;
        }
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
        if (nots == 0) {
          pair = *comparison;
          continue;
        }
        ast::Expr expr = build_comparison_expr(*comparison);
        for (int i = 0; i < nots; ++i) expr = unary<ast::Expr::Not>(std::move(expr));
        return expr;
      }
      case Rule::comparison_expr:
        if (!has_second(pair)) {
          std::optional<Pair> first = pair.inner().peek();
          if (!first) fail("Empty comparison_expr");
          pair = *first;
          continue;
        }
        return build_comparison_expr(pair);
      case Rule::add_sub_expr:
      case Rule::mul_div_expr:
      case Rule::mod_expr:
      case Rule::power_expr: {
        if (!has_second(pair)) {
          std::optional<Pair> first = pair.inner().peek();
          if (!first) {
            fail(pair.rule() == Rule::add_sub_expr   ? "Empty add_sub_expr"
                 : pair.rule() == Rule::mul_div_expr ? "Empty mul_div_expr"
                 : pair.rule() == Rule::mod_expr     ? "Empty mod_expr"
                                                     : "Empty power_expr");
          }
          pair = *first;
          continue;
        }
        if (pair.rule() == Rule::add_sub_expr) return build_add_sub_expr(pair);
        if (pair.rule() == Rule::mul_div_expr) {
          return symbol_chain(
              pair, "Empty mul_div_expr", [](char op, ast::Expr&& l, ast::Expr&& r) {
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
      case Rule::unary_expr: {
        bool minus = !pair.text().empty() && pair.text()[0] == '-';
        std::optional<Pair> postfix;
        for (Pair inner : pair.inner()) {
          if (inner.rule() == Rule::postfix_expr) {
            postfix = inner;
            break;
          }
        }
        if (!postfix) fail("Unary missing postfix");
        if (!minus) {
          pair = *postfix;
          continue;
        }
        return unary<ast::Expr::Neg>(build_postfix_expr(*postfix));
      }
      case Rule::postfix_expr: {
        Inner inner = pair.inner();
        std::optional<Pair> first = inner.next();
        if (!first) fail("Postfix missing atom");
        bool has_op = false;
        for (Pair rest : inner) has_op = has_op || rest.rule() == Rule::postfix_op;
        if (has_op) return build_postfix_expr(pair);
        // Only the atom: go on down without a frame of its own.
        if (first->rule() != Rule::atom) return build_atom(*first);
        pair = *first;
        continue;
      }
      case Rule::atom: {
        std::optional<Pair> first = pair.inner().peek();
        if (!first) fail("Empty atom");
        if (first->rule() == Rule::parenthesized_expr) {
          std::optional<Pair> inside = first->inner().peek();
          if (!inside) fail("Empty paren expr");
          pair = *inside;
          continue;
        }
        return build_atom(pair);
      }
      default:
        fail_rule("Unexpected rule in expression: ", pair.rule());
    }
  }
}

// comparison_expr: add_sub_expr (comparison_op add_sub_expr)*
ast::Expr build_comparison_expr(const Pair& pair) {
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
ast::Expr build_add_sub_expr(const Pair& pair) {
  return symbol_chain(pair, "Empty add_sub_expr", [](char op, ast::Expr&& l, ast::Expr&& r) {
    return op == '-' ? binary<ast::Expr::Sub>(std::move(l), std::move(r))
                     : binary<ast::Expr::Add>(std::move(l), std::move(r));
  });
}

// postfix_expr: atom postfix_op*
ast::Expr build_postfix_expr(const Pair& pair) {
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
    }
  }
  return target;
}

}  // namespace quarlen::parser::builder
