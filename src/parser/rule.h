#pragma once

#include <cstdint>
#include <string_view>

namespace quarlen::parser {

enum class Rule : std::uint8_t {
#define X(name) name,
#include "parser/rules.def"
#undef X
};

inline constexpr int kRuleCount = 0
#define X(name) +1
#include "parser/rules.def"
#undef X
    ;
static_assert(kRuleCount == 109);

// An enumerator that would clash with a C++ keyword carries a trailing "_", which is not part of
// the rule's text form.
constexpr std::string_view rule_text_form(std::string_view name) {
  return name.ends_with('_') ? name.substr(0, name.size() - 1) : name;
}

inline constexpr std::string_view kRuleNames[] = {
#define X(name) rule_text_form(#name),
#include "parser/rules.def"
#undef X
};

constexpr std::string_view rule_name(Rule rule) {
  return kRuleNames[static_cast<int>(rule)];
}

// The expression's precedence levels, outermost first: each holds the next, down to unary_expr.
inline constexpr Rule kExpressionLevelRules[] = {
    Rule::expression, Rule::or_expr,         Rule::xor_expr,     Rule::and_expr,
    Rule::not_expr,   Rule::comparison_expr, Rule::add_sub_expr, Rule::mul_div_expr,
    Rule::mod_expr,   Rule::power_expr,      Rule::unary_expr,
};

}  // namespace quarlen::parser
