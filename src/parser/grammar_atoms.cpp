// Atoms, literals, names and reserved words: rules 76 to 108.

#include <algorithm>
#include <iterator>

#include "parser/blanks.h"
#include "parser/grammar.h"

namespace quarlen::parser::detail {

// atom: reduce_expression / shortest_path_call / literal / parameter / case_expression
//       / pattern_comprehension / list_comprehension / quantifier_expression / exists_subquery
//       / count_subquery / collect_subquery / count_star / function_invocation / variable
//       / parenthesized_expr
bool Recognizer::atom() {
  return rule(
      Rule::atom,
      alt(QR(reduce_expression), QR(shortest_path_call), QR(literal), QR(parameter),
          QR(case_expression), QR(pattern_comprehension), QR(list_comprehension),
          QR(quantifier_expression), QR(exists_subquery), QR(count_subquery), QR(collect_subquery),
          QR(count_star), QR(function_invocation), QR(variable), QR(parenthesized_expr)));
}

// parenthesized_expr: "(" expression ")"
bool Recognizer::parenthesized_expr() {
  return rule(Rule::parenthesized_expr, seq(L("("), QR(expression), L(")")));
}

// count_star: ^"COUNT" "(" "*" ")"
bool Recognizer::count_star() {
  return rule(Rule::count_star, seq(K("COUNT"), L("("), L("*"), L(")")));
}

bool Recognizer::call_may_start() const {
  std::size_t i = pos_;
  while (i < text_.size()) {
    auto c = static_cast<unsigned char>(text_[i]);
    if (is_idchar(c) || c == '.') {
      ++i;
    } else if (c == '`') {
      std::size_t close = text_.find('`', i + 1);
      // An open backtick ends every name before it; "(" cannot come next.
      if (close == std::string_view::npos) return false;
      i = close + 1;
    } else {
      break;
    }
  }
  // The implicit skip between function_name and "(".
  i = skip_blanks(text_, i, &comment_ends_);
  return i < text_.size() && text_[i] == '(';
}

// function_invocation: function_name "(" ^"DISTINCT"? (expression ("," expression)*)? ")"
bool Recognizer::function_invocation() {
  if (options_.call_lookahead && !track_ && !atomic_ && !aborted_ &&
      depth_.fits(kCallAttemptLevels) && !call_may_start()) {
    // function_name ends within the run of name characters, and "(" does not follow it. Of the
    // attempt there remains the depth it reaches on the way (see kCallAttemptLevels).
    depth_.reach(kCallAttemptLevels);
    work_ += kCallAttemptLevels;
    return false;
  }
  return rule(Rule::function_invocation,
              seq(QR(function_name), L("("), opt(K("DISTINCT")),
                  opt(seq(QR(expression), star(seq(L(","), QR(expression))))), L(")")));
}

// function_name (atomic): namespace? (LETTER / "_") IDCHAR*
bool Recognizer::function_name() {
  return rule(Rule::function_name,
              seq(opt(QR(namespace_)), alt(C(is_letter), L("_")), star(C(is_idchar))));
}

// namespace (atomic): (identifier ".")+
bool Recognizer::namespace_() {
  return rule(Rule::namespace_, plus(seq(QR(identifier), L("."))));
}

// reduce_expression: ^"REDUCE" "(" variable "=" expression "," variable ^"IN" expression "|"
//                    expression ")"
bool Recognizer::reduce_expression() {
  return rule(Rule::reduce_expression,
              seq(K("REDUCE"), L("("), QR(variable), L("="), QR(expression), L(","), QR(variable),
                  K("IN"), QR(expression), L("|"), QR(expression), L(")")));
}

// shortest_path_call: (^"allShortestPaths" / ^"shortestPath") "(" node_pattern
//                     (relationship_pattern node_pattern)* ")"
bool Recognizer::shortest_path_call() {
  return rule(Rule::shortest_path_call,
              seq(alt(K("ALLSHORTESTPATHS"), K("SHORTESTPATH")), L("("), QR(node_pattern),
                  star(seq(QR(relationship_pattern), QR(node_pattern))), L(")")));
}

// case_expression: ^"CASE" (^"WHEN" !IDCHAR branches / expression? ^"WHEN" branches), where
//                  branches is expression ^"THEN" expression (^"WHEN" expression ^"THEN"
//                  expression)* (^"ELSE" expression)? ^"END"
// The form without a subject is tried first, so that the condition of `CASE WHEN (a) THEN` is
// not read as a call of a function named WHEN; where that form fails, a subject is tried as
// before (`CASE when(x) WHEN 1 THEN ...`).
bool Recognizer::case_expression() {
  auto branches = [this] {
    return seq(QR(expression), K("THEN"), QR(expression),
               star(seq(K("WHEN"), QR(expression), K("THEN"), QR(expression))),
               opt(seq(K("ELSE"), QR(expression))), K("END"));
  };
  return rule(Rule::case_expression,
              seq(K("CASE"), alt(seq(KB("WHEN"), branches()),
                                 seq(opt(QR(expression)), K("WHEN"), branches()))));
}

// list_comprehension: "[" filter_expression ("|" expression)? "]"
bool Recognizer::list_comprehension() {
  return rule(Rule::list_comprehension,
              seq(L("["), QR(filter_expression), opt(seq(L("|"), QR(expression))), L("]")));
}

// filter_expression: id_in_coll (^"WHERE" expression)?
bool Recognizer::filter_expression() {
  return rule(Rule::filter_expression, seq(QR(id_in_coll), opt(seq(K("WHERE"), QR(expression)))));
}

// id_in_coll: variable ^"IN" expression
bool Recognizer::id_in_coll() {
  return rule(Rule::id_in_coll, seq(QR(variable), K("IN"), QR(expression)));
}

// quantifier_expression: (^"ALL" / ^"ANY" / ^"NONE" / ^"SINGLE") "(" filter_expression ")"
bool Recognizer::quantifier_expression() {
  return rule(Rule::quantifier_expression, seq(alt(K("ALL"), K("ANY"), K("NONE"), K("SINGLE")),
                                               L("("), QR(filter_expression), L(")")));
}

// exists_subquery: ^"EXISTS" "{" pattern "}"
bool Recognizer::exists_subquery() {
  return rule(Rule::exists_subquery, seq(K("EXISTS"), L("{"), QR(pattern), L("}")));
}

// pattern_comprehension: "[" pattern_element (^"WHERE" expression)? "|" expression "]"
bool Recognizer::pattern_comprehension() {
  return rule(Rule::pattern_comprehension,
              seq(L("["), QR(pattern_element), opt(seq(K("WHERE"), QR(expression))), L("|"),
                  QR(expression), L("]")));
}

// count_subquery: ^"COUNT" "{" regular_query "}"
bool Recognizer::count_subquery() {
  return rule(Rule::count_subquery, seq(K("COUNT"), L("{"), QR(regular_query), L("}")));
}

// collect_subquery: ^"COLLECT" "{" regular_query "}"
bool Recognizer::collect_subquery() {
  return rule(Rule::collect_subquery, seq(K("COLLECT"), L("{"), QR(regular_query), L("}")));
}

// literal: float_literal / integer_literal / string_literal / boolean_literal / null_literal
//          / list_literal / map_literal
bool Recognizer::literal() {
  return rule(Rule::literal,
              alt(QR(float_literal), QR(integer_literal), QR(string_literal), QR(boolean_literal),
                  QR(null_literal), QR(list_literal), QR(map_literal)));
}

// integer_literal (atomic): "0x" HEXDIGIT+ / "0o" OCTDIGIT+ / DIGIT+
bool Recognizer::integer_literal() {
  return rule(Rule::integer_literal, alt(seq(L("0x"), plus(C(is_hexdigit))),
                                         seq(L("0o"), plus(C(is_octdigit))), plus(C(is_digit))));
}

// float_literal (atomic): DIGIT+ (!(".." !".") "." DIGIT* EXPONENT? / EXPONENT)
//                         / "." DIGIT+ EXPONENT?,
// where EXPONENT is ("e" / "E") ("+" / "-")? DIGIT+. Digits right before a ".." that is not part
// of "..." are an integer, the lower bound of a slice (`xs[1..3]`); `xs[1...3]` keeps reading as
// the float 1. and then "..3".
bool Recognizer::float_literal() {
  auto exponent = [this] {
    return seq(alt(L("e"), L("E")), opt(alt(L("+"), L("-"))), plus(C(is_digit)));
  };
  return rule(Rule::float_literal,
              alt(seq(plus(C(is_digit)), alt(seq(notp(seq(L(".."), notp(L(".")))), L("."),
                                                 star(C(is_digit)), opt(exponent())),
                                             exponent())),
                  seq(L("."), plus(C(is_digit)), opt(exponent()))));
}

// string_literal (atomic): "\"" (!"\"" ANY)* "\"" / "'" (!"'" ANY)* "'"
bool Recognizer::string_literal() {
  return rule(Rule::string_literal, alt(seq(L("\""), star(seq(notp(L("\"")), ANYC())), L("\"")),
                                        seq(L("'"), star(seq(notp(L("'")), ANYC())), L("'"))));
}

// boolean_literal: ^"TRUE" !IDCHAR / ^"FALSE" !IDCHAR
// A name that only begins with a literal's word (trueCount, nullable) is a name.
bool Recognizer::boolean_literal() {
  return rule(Rule::boolean_literal, alt(KB("TRUE"), KB("FALSE")));
}

// null_literal: ^"NULL" !IDCHAR
bool Recognizer::null_literal() {
  return rule(Rule::null_literal, KB("NULL"));
}

// list_literal: "[" (expression ("," expression)*)? "]"
bool Recognizer::list_literal() {
  return rule(Rule::list_literal,
              seq(L("["), opt(seq(QR(expression), star(seq(L(","), QR(expression))))), L("]")));
}

// map_literal: "{" (property_key_value_pair ("," property_key_value_pair)*)? "}"
bool Recognizer::map_literal() {
  return rule(
      Rule::map_literal,
      seq(L("{"),
          opt(seq(QR(property_key_value_pair), star(seq(L(","), QR(property_key_value_pair))))),
          L("}")));
}

// property_key_value_pair: property_key_name ":" expression
bool Recognizer::property_key_value_pair() {
  return rule(Rule::property_key_value_pair, seq(QR(property_key_name), L(":"), QR(expression)));
}

// property_key_name (atomic): (LETTER / "_") IDCHAR* / backtick_identifier
// Only ever after a dot or before the colon of a map entry, where no keyword can stand: reserved
// words are ordinary keys.
bool Recognizer::property_key_name() {
  return rule(Rule::property_key_name, any_name());
}

// property_expression: variable property_lookup+
bool Recognizer::property_expression() {
  return rule(Rule::property_expression, seq(QR(variable), plus(QR(property_lookup))));
}

// parameter (atomic): "$" ((LETTER / "_") IDCHAR* / DIGIT+)
bool Recognizer::parameter() {
  return rule(Rule::parameter, seq(L("$"), alt(seq(alt(C(is_letter), L("_")), star(C(is_idchar))),
                                               plus(C(is_digit)))));
}

// variable (atomic): identifier
bool Recognizer::variable() {
  return rule(Rule::variable, QR(identifier));
}

// identifier (atomic): !keyword (LETTER / "_") IDCHAR* / backtick_identifier
bool Recognizer::identifier() {
  return rule(Rule::identifier, alt(seq(notp(QR(keyword)), plain_name()), QR(backtick_identifier)));
}

// backtick_identifier (atomic): BQ (!BQ ANY / BQ BQ)* BQ
// A doubled backtick stands for one inside the name.
bool Recognizer::backtick_identifier() {
  return rule(Rule::backtick_identifier,
              seq(L("`"), star(alt(seq(notp(L("`")), ANYC()), L("``"))), L("`")));
}

namespace {
// The reserved words, in the order `keyword` tries them. COUNT, ANY, NONE and SINGLE are names:
// count(*), COUNT { }, count(x) and the quantifiers are atoms tried before a variable.
constexpr std::string_view kReservedWords[] = {
    "ALL",      "AND",    "AS",       "ASC",   "ASCENDING",  "BY",     "CALL",     "CASE",
    "CONTAINS", "CREATE", "DELETE",   "DESC",  "DESCENDING", "DETACH", "DISTINCT", "DO",
    "DROP",     "ELSE",   "END",      "ENDS",  "EXISTS",     "FALSE",  "FOREACH",  "FOR",
    "FROM",     "IN",     "IS",       "LIMIT", "MATCH",      "MERGE",  "NEW",      "NOT",
    "NULL",     "ON",     "OPTIONAL", "OR",    "ORDER",      "REDUCE", "REMOVE",   "RETURN",
    "SET",      "SKIP",   "STARTS",   "THEN",  "TRUE",       "UNION",  "UNWIND",   "WHEN",
    "WHERE",    "WITH",   "XOR",      "YIELD",
};
static_assert(std::size(kReservedWords) == 52);

// The ordered choice takes the first word that the text starts with, and then needs a character
// other than IDCHAR right after it. A name is therefore reserved exactly when it equals a word that
// no earlier word is a proper prefix of: after AS, neither ASC nor ASCENDING is ever reached, and
// ASC as a name fails on the C after AS.
constexpr bool is_reachable(std::size_t i) {
  std::string_view word = kReservedWords[i];
  for (std::size_t j = 0; j < i; ++j) {
    if (kReservedWords[j].size() < word.size() && word.starts_with(kReservedWords[j])) return false;
  }
  return true;
}
struct Reachable {
  bool word[std::size(kReservedWords)]{};
  std::size_t longest = 0;
};
constexpr Reachable make_reachable() {
  Reachable r;
  for (std::size_t i = 0; i < std::size(kReservedWords); ++i) {
    r.word[i] = is_reachable(i);
    if (r.word[i]) r.longest = std::max(r.longest, kReservedWords[i].size());
  }
  return r;
}
constexpr Reachable kReachable = make_reachable();
static_assert(!kReachable.word[3] && !kReachable.word[4], "ASC and ASCENDING follow AS");

// The reachable words by first letter and length: a name is tested against those alone.
constexpr std::size_t kLongestWord = kReachable.longest;
struct WordsByShape {
  static constexpr std::size_t kPerShape = 3;
  std::uint8_t count[26][kLongestWord + 1]{};
  std::uint8_t word[26][kLongestWord + 1][kPerShape]{};
};
constexpr WordsByShape make_words_by_shape() {
  WordsByShape shapes;
  for (std::size_t i = 0; i < std::size(kReservedWords); ++i) {
    if (!kReachable.word[i]) continue;
    std::string_view w = kReservedWords[i];
    auto& n = shapes.count[w[0] - 'A'][w.size()];
    // More words of one shape than the table holds fails the constant evaluation.
    if (n == WordsByShape::kPerShape) throw "too many reserved words of one shape";
    shapes.word[w[0] - 'A'][w.size()][n++] = static_cast<std::uint8_t>(i);
  }
  return shapes;
}
constexpr WordsByShape kWordsByShape = make_words_by_shape();
}  // namespace

// keyword: (^"ALL" / ^"AND" / ... / ^"YIELD") !IDCHAR, the reserved words in the order above.
// The choice is ordered: the first word that matches is taken, and the rule then stands or falls
// with the character after it.
bool Recognizer::keyword() {
  return rule(
      Rule::keyword, guarded(is_letter, [this] {
        if (at_end() || !is_letter(peek_byte())) return false;
        // A name longer than every word matches none of them.
        std::size_t length = 1;
        while (pos_ + length < text_.size() && length <= kLongestWord &&
               is_idchar(static_cast<unsigned char>(text_[pos_ + length]))) {
          ++length;
        }
        if (length > kLongestWord) return false;
        int letter = (peek_byte() & 0xDF) - 'A';
        for (int k = 0; k < kWordsByShape.count[letter][length]; ++k) {
          std::string_view word = kReservedWords[kWordsByShape.word[letter][length][k]];
          std::size_t j = 1;
          // Bytes of the name are IDCHARs, so masking the case bit matches letters only.
          while (j < length && (static_cast<unsigned char>(text_[pos_ + j]) & 0xDF) == word[j]) ++j;
          if (j == length) {
            pos_ += static_cast<std::uint32_t>(length);
            return true;
          }
        }
        return false;
      }));
}

}  // namespace quarlen::parser::detail
