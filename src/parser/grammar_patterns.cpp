// Graph patterns: rules 41 to 53.

#include "parser/grammar.h"

namespace quarlen::parser::detail {

// pattern: pattern_part ("," pattern_part)*
bool Recognizer::pattern() {
  return rule(Rule::pattern, seq(QR(pattern_part), star(seq(L(","), QR(pattern_part)))));
}

// pattern_part: (variable "=")? pattern_element
bool Recognizer::pattern_part() {
  return rule(Rule::pattern_part, seq(opt(seq(QR(variable), L("="))), QR(pattern_element)));
}

// pattern_element: shortest_path_call / node_pattern (relationship_pattern node_pattern)*
bool Recognizer::pattern_element() {
  return rule(Rule::pattern_element,
              alt(QR(shortest_path_call),
                  seq(QR(node_pattern), star(seq(QR(relationship_pattern), QR(node_pattern))))));
}

// node_pattern: "(" variable? node_labels? properties? ")"
bool Recognizer::node_pattern() {
  return rule(Rule::node_pattern,
              seq(L("("), opt(QR(variable)), opt(QR(node_labels)), opt(QR(properties)), L(")")));
}

// node_labels: ":" label_name (":" label_name)*
bool Recognizer::node_labels() {
  return rule(Rule::node_labels, seq(L(":"), QR(label_name), star(seq(L(":"), QR(label_name)))));
}

// label_name (atomic): (LETTER / "_") IDCHAR* / backtick_identifier
// No keyword can stand here, so reserved words are ordinary names.
bool Recognizer::label_name() {
  return rule(Rule::label_name, any_name());
}

// relationship_pattern: left_arrow? ("-" "[" variable? rel_types? range_literal? properties? "]"
//                       "-" right_arrow? / "--" right_arrow?)
bool Recognizer::relationship_pattern() {
  return rule(
      Rule::relationship_pattern,
      seq(opt(QR(left_arrow)),
          alt(seq(L("-"), L("["), opt(QR(variable)), opt(QR(rel_types)), opt(QR(range_literal)),
                  opt(QR(properties)), L("]"), L("-"), opt(QR(right_arrow))),
              seq(L("--"), opt(QR(right_arrow))))));
}

// left_arrow: "<"
bool Recognizer::left_arrow() {
  return rule(Rule::left_arrow, L("<"));
}

// right_arrow: ">"
bool Recognizer::right_arrow() {
  return rule(Rule::right_arrow, L(">"));
}

// rel_types: ":" rel_type_name ("|" ":"? rel_type_name)*
bool Recognizer::rel_types() {
  return rule(Rule::rel_types,
              seq(L(":"), QR(rel_type_name), star(seq(L("|"), opt(L(":")), QR(rel_type_name)))));
}

// rel_type_name (atomic): (LETTER / "_") IDCHAR* / backtick_identifier
// No keyword can stand here, so reserved words are ordinary names.
bool Recognizer::rel_type_name() {
  return rule(Rule::rel_type_name, any_name());
}

// range_literal: "*" integer_literal? (".." integer_literal?)?
bool Recognizer::range_literal() {
  return rule(Rule::range_literal,
              seq(L("*"), opt(QR(integer_literal)), opt(seq(L(".."), opt(QR(integer_literal))))));
}

// properties: map_literal / parameter
bool Recognizer::properties() {
  return rule(Rule::properties, alt(QR(map_literal), QR(parameter)));
}

}  // namespace quarlen::parser::detail
