// Expressions: rules 54 to 75, one rule per precedence level.

#include "parser/grammar.h"

namespace quarlen::parser::detail {

// expression: or_expr
bool Recognizer::expression() {
  return rule(Rule::expression, QR(or_expr));
}

// or_kw (atomic): ^"OR" !IDCHAR
bool Recognizer::or_kw() {
  return rule(Rule::or_kw, KB("OR"));
}

// xor_kw (atomic): ^"XOR" !IDCHAR
bool Recognizer::xor_kw() {
  return rule(Rule::xor_kw, KB("XOR"));
}

// and_kw (atomic): ^"AND" !IDCHAR
bool Recognizer::and_kw() {
  return rule(Rule::and_kw, KB("AND"));
}

// not_kw (atomic): ^"NOT" !IDCHAR
bool Recognizer::not_kw() {
  return rule(Rule::not_kw, KB("NOT"));
}

// or_expr: xor_expr (or_kw xor_expr)*
bool Recognizer::or_expr() {
  return rule(Rule::or_expr, chain(QR(xor_expr), seq(QR(or_kw), QR(xor_expr))));
}

// xor_expr: and_expr (xor_kw and_expr)*
bool Recognizer::xor_expr() {
  return rule(Rule::xor_expr, chain(QR(and_expr), seq(QR(xor_kw), QR(and_expr))));
}

// and_expr: not_expr (and_kw not_expr)*
bool Recognizer::and_expr() {
  return rule(Rule::and_expr, chain(QR(not_expr), seq(QR(and_kw), QR(not_expr))));
}

// not_expr: not_kw* comparison_expr
bool Recognizer::not_expr() {
  return rule(Rule::not_expr, prefixed(QR(not_kw), QR(comparison_expr)));
}

// comparison_expr: add_sub_expr (comparison_op add_sub_expr)*
bool Recognizer::comparison_expr() {
  return rule(Rule::comparison_expr,
              chain(QR(add_sub_expr), seq(QR(comparison_op), QR(add_sub_expr))));
}

// comparison_op: "<=" / ">=" / "<>" / "<" / ">" / "=~" / "=" / ^"IN" !IDCHAR
//                / ^"STARTS" ^"WITH" !IDCHAR / ^"ENDS" ^"WITH" !IDCHAR / ^"CONTAINS" !IDCHAR
bool Recognizer::comparison_op() {
  return rule(Rule::comparison_op,
              alt(L("<="), L(">="), L("<>"), L("<"), L(">"), L("=~"), L("="), KB("IN"),
                  seq(K("STARTS"), KB("WITH")), seq(K("ENDS"), KB("WITH")), KB("CONTAINS")));
}

// add_sub_expr: mul_div_expr (("+" / "-") mul_div_expr)*
bool Recognizer::add_sub_expr() {
  return rule(Rule::add_sub_expr,
              chain(QR(mul_div_expr), seq(alt(L("+"), L("-")), QR(mul_div_expr))));
}

// mul_div_expr: mod_expr (("*" / "/") mod_expr)*
bool Recognizer::mul_div_expr() {
  return rule(Rule::mul_div_expr, chain(QR(mod_expr), seq(alt(L("*"), L("/")), QR(mod_expr))));
}

// mod_expr: power_expr ("%" power_expr)*
bool Recognizer::mod_expr() {
  return rule(Rule::mod_expr, chain(QR(power_expr), seq(L("%"), QR(power_expr))));
}

// power_expr: unary_expr ("^" unary_expr)*
bool Recognizer::power_expr() {
  return rule(Rule::power_expr, chain(QR(unary_expr), seq(L("^"), QR(unary_expr))));
}

// unary_expr: "-"? postfix_expr
bool Recognizer::unary_expr() {
  return rule(Rule::unary_expr, seq(opt(L("-")), QR(postfix_expr)));
}

// postfix_expr: atom postfix_op*
bool Recognizer::postfix_expr() {
  return rule(Rule::postfix_expr, chain(QR(atom), QR(postfix_op)));
}

// null_check_op (atomic): ^"IS" WS+ (^"NOT" WS+ ^"NULL" !IDCHAR / ^"NULL" !IDCHAR)
bool Recognizer::null_check_op() {
  return rule(Rule::null_check_op, seq(K("IS"), plus(C(is_ws)),
                                       alt(seq(K("NOT"), plus(C(is_ws)), KB("NULL")), KB("NULL"))));
}

// postfix_op: null_check_op / property_lookup / subscript_op / list_slice_op
bool Recognizer::postfix_op() {
  return rule(Rule::postfix_op,
              alt(QR(null_check_op), QR(property_lookup), QR(subscript_op), QR(list_slice_op)));
}

// property_lookup: "." property_key_name
bool Recognizer::property_lookup() {
  return rule(Rule::property_lookup, seq(L("."), QR(property_key_name)));
}

// subscript_op: "[" expression "]"
bool Recognizer::subscript_op() {
  return rule(Rule::subscript_op, seq(L("["), QR(expression), L("]")));
}

// list_slice_op: "[" expression? ".." expression? "]"
bool Recognizer::list_slice_op() {
  return rule(Rule::list_slice_op,
              seq(L("["), opt(QR(expression)), L(".."), opt(QR(expression)), L("]")));
}

}  // namespace quarlen::parser::detail
