// Statements and clauses: rules 3 to 40.

#include "parser/grammar.h"

namespace quarlen::parser::detail {

// cypher: SOI statement ";"? EOI
bool Recognizer::cypher() {
  return rule(Rule::cypher, seq([this] { return SOI(); }, QR(statement), opt(L(";")), QR(EOI)));
}

// statement: regular_query / standalone_call
bool Recognizer::statement() {
  return rule(Rule::statement, alt(QR(regular_query), QR(standalone_call)));
}

// regular_query: single_query union_clause*
bool Recognizer::regular_query() {
  return rule(Rule::regular_query, seq(QR(single_query), star(QR(union_clause))));
}

// union_clause: ^"UNION" ^"ALL"? single_query
bool Recognizer::union_clause() {
  return rule(Rule::union_clause, seq(K("UNION"), opt(K("ALL")), QR(single_query)));
}

// single_query: multi_part_query / single_part_query
bool Recognizer::single_query() {
  return rule(Rule::single_query, alt(QR(multi_part_query), QR(single_part_query)));
}

// single_part_query: reading_clause+ updating_clause* return_clause?
//                    / updating_clause+ return_clause? / return_clause
bool Recognizer::single_part_query() {
  return rule(Rule::single_part_query,
              alt(seq(plus(QR(reading_clause)), star(QR(updating_clause)), opt(QR(return_clause))),
                  seq(plus(QR(updating_clause)), opt(QR(return_clause))), QR(return_clause)));
}

// multi_part_query: (reading_clause* updating_clause* with_clause)+ reading_clause*
//                   updating_clause* return_clause?
bool Recognizer::multi_part_query() {
  return rule(Rule::multi_part_query,
              seq(plus(seq(star(QR(reading_clause)), star(QR(updating_clause)), QR(with_clause))),
                  star(QR(reading_clause)), star(QR(updating_clause)), opt(QR(return_clause))));
}

// reading_clause: match_clause / unwind_clause / call_subquery / in_query_call
bool Recognizer::reading_clause() {
  return rule(Rule::reading_clause,
              alt(QR(match_clause), QR(unwind_clause), QR(call_subquery), QR(in_query_call)));
}

// call_subquery: ^"CALL" "{" regular_query "}"
bool Recognizer::call_subquery() {
  return rule(Rule::call_subquery,
              seq(K("CALL"), L("{"), deeper(kCallSubqueryWeight, QR(regular_query)), L("}")));
}

// match_clause: ^"OPTIONAL"? ^"MATCH" pattern where_clause?
bool Recognizer::match_clause() {
  return rule(Rule::match_clause,
              seq(opt(K("OPTIONAL")), K("MATCH"), QR(pattern), opt(QR(where_clause))));
}

// unwind_clause: ^"UNWIND" expression ^"AS" variable
bool Recognizer::unwind_clause() {
  return rule(Rule::unwind_clause, seq(K("UNWIND"), QR(expression), K("AS"), QR(variable)));
}

// in_query_call: ^"CALL" explicit_procedure_invocation (^"YIELD" yield_items)?
bool Recognizer::in_query_call() {
  return rule(Rule::in_query_call, seq(K("CALL"), QR(explicit_procedure_invocation),
                                       opt(seq(K("YIELD"), QR(yield_items)))));
}

// standalone_call: ^"CALL" explicit_procedure_invocation (^"YIELD" yield_items)?
bool Recognizer::standalone_call() {
  return rule(Rule::standalone_call, seq(K("CALL"), QR(explicit_procedure_invocation),
                                         opt(seq(K("YIELD"), QR(yield_items)))));
}

// explicit_procedure_invocation: procedure_name "(" (expression ("," expression)*)? ")"
bool Recognizer::explicit_procedure_invocation() {
  return rule(Rule::explicit_procedure_invocation,
              seq(QR(procedure_name), L("("),
                  opt(seq(QR(expression), star(seq(L(","), QR(expression))))), L(")")));
}

// procedure_name (atomic): identifier ("." identifier)*
bool Recognizer::procedure_name() {
  return rule(Rule::procedure_name, seq(QR(identifier), star(seq(L("."), QR(identifier)))));
}

// yield_items: yield_item ("," yield_item)*
bool Recognizer::yield_items() {
  return rule(Rule::yield_items, seq(QR(yield_item), star(seq(L(","), QR(yield_item)))));
}

// yield_item: (procedure_result_field ^"AS")? variable
bool Recognizer::yield_item() {
  return rule(Rule::yield_item, seq(opt(seq(QR(procedure_result_field), K("AS"))), QR(variable)));
}

// procedure_result_field (atomic): identifier
bool Recognizer::procedure_result_field() {
  return rule(Rule::procedure_result_field, QR(identifier));
}

// updating_clause: create_clause / merge_clause / foreach_clause / set_clause / remove_clause
//                  / delete_clause
bool Recognizer::updating_clause() {
  return rule(Rule::updating_clause, alt(QR(create_clause), QR(merge_clause), QR(foreach_clause),
                                         QR(set_clause), QR(remove_clause), QR(delete_clause)));
}

// foreach_clause: ^"FOREACH" "(" variable ^"IN" expression "|" updating_clause+ ")"
bool Recognizer::foreach_clause() {
  return rule(Rule::foreach_clause,
              seq(K("FOREACH"), L("("), QR(variable), K("IN"), QR(expression), L("|"),
                  deeper(kForeachWeight, plus(QR(updating_clause))), L(")")));
}

// create_clause: ^"CREATE" pattern
bool Recognizer::create_clause() {
  return rule(Rule::create_clause, seq(K("CREATE"), QR(pattern)));
}

// merge_clause: ^"MERGE" pattern_part on_match_or_create*
bool Recognizer::merge_clause() {
  return rule(Rule::merge_clause, seq(K("MERGE"), QR(pattern_part), star(QR(on_match_or_create))));
}

// on_match_or_create: ^"ON" (^"MATCH" set_clause / ^"CREATE" set_clause)
bool Recognizer::on_match_or_create() {
  return rule(Rule::on_match_or_create,
              seq(K("ON"), alt(seq(K("MATCH"), QR(set_clause)), seq(K("CREATE"), QR(set_clause)))));
}

// set_clause: ^"SET" set_item ("," set_item)*
bool Recognizer::set_clause() {
  return rule(Rule::set_clause, seq(K("SET"), QR(set_item), star(seq(L(","), QR(set_item)))));
}

// set_item: property_expression "=" expression / variable "=" expression
//           / variable ("+=" expression / node_labels)
bool Recognizer::set_item() {
  return rule(Rule::set_item,
              alt(seq(QR(property_expression), L("="), QR(expression)),
                  seq(QR(variable), L("="), QR(expression)),
                  seq(QR(variable), alt(seq(L("+="), QR(expression)), QR(node_labels)))));
}

// remove_clause: ^"REMOVE" remove_item ("," remove_item)*
bool Recognizer::remove_clause() {
  return rule(Rule::remove_clause,
              seq(K("REMOVE"), QR(remove_item), star(seq(L(","), QR(remove_item)))));
}

// remove_item: variable node_labels / property_expression
bool Recognizer::remove_item() {
  return rule(Rule::remove_item, alt(seq(QR(variable), QR(node_labels)), QR(property_expression)));
}

// delete_clause: ^"DETACH"? ^"DELETE" expression ("," expression)*
bool Recognizer::delete_clause() {
  return rule(Rule::delete_clause, seq(opt(K("DETACH")), K("DELETE"), QR(expression),
                                       star(seq(L(","), QR(expression)))));
}

// with_clause: ^"WITH" ^"DISTINCT"? return_body where_clause?
bool Recognizer::with_clause() {
  return rule(Rule::with_clause,
              seq(K("WITH"), opt(K("DISTINCT")), QR(return_body), opt(QR(where_clause))));
}

// return_clause: ^"RETURN" ^"DISTINCT"? return_body
bool Recognizer::return_clause() {
  return rule(Rule::return_clause, seq(K("RETURN"), opt(K("DISTINCT")), QR(return_body)));
}

// return_body: return_items order_clause? skip_clause? limit_clause?
bool Recognizer::return_body() {
  return rule(Rule::return_body, seq(QR(return_items), opt(QR(order_clause)), opt(QR(skip_clause)),
                                     opt(QR(limit_clause))));
}

// return_items: "*" / return_item ("," return_item)*
bool Recognizer::return_items() {
  return rule(Rule::return_items,
              alt(L("*"), seq(QR(return_item), star(seq(L(","), QR(return_item))))));
}

// return_item: expression (^"AS" variable)?
bool Recognizer::return_item() {
  return rule(Rule::return_item, seq(QR(expression), opt(seq(K("AS"), QR(variable)))));
}

// order_clause: ^"ORDER" ^"BY" sort_item ("," sort_item)*
bool Recognizer::order_clause() {
  return rule(Rule::order_clause,
              seq(K("ORDER"), K("BY"), QR(sort_item), star(seq(L(","), QR(sort_item)))));
}

// sort_item: expression (^"ASCENDING" / ^"ASC" / ^"DESCENDING" / ^"DESC")?
bool Recognizer::sort_item() {
  return rule(Rule::sort_item,
              seq(QR(expression), opt(alt(K("ASCENDING"), K("ASC"), K("DESCENDING"), K("DESC")))));
}

// skip_clause: ^"SKIP" expression
bool Recognizer::skip_clause() {
  return rule(Rule::skip_clause, seq(K("SKIP"), QR(expression)));
}

// limit_clause: ^"LIMIT" expression
bool Recognizer::limit_clause() {
  return rule(Rule::limit_clause, seq(K("LIMIT"), QR(expression)));
}

// where_clause: ^"WHERE" expression
bool Recognizer::where_clause() {
  return rule(Rule::where_clause, seq(K("WHERE"), QR(expression)));
}

}  // namespace quarlen::parser::detail
