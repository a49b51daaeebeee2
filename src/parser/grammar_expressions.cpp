// Expressions: rules 54 to 75, one rule per precedence level.

#include "parser/grammar.h"

namespace quarlen::parser::detail {

// expression: or_expr
bool Recognizer::expression() {
  if (can_fold(kExpressionLevel)) return fold_levels(kExpressionLevel);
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

namespace {

// Every rule's function, in rule order.
constexpr bool (Recognizer::*kRuleFunctions[])() = {
#define X(name) &Recognizer::name,
#include "parser/rules.def"
#undef X
};

}  // namespace

template <Recognizer::Level level>
QUARLEN_INLINE auto Recognizer::operand() {
  constexpr Rule next = kExpressionLevelRules[level + 1];
  return Call<next, kRuleFunctions[static_cast<int>(next)]>{this};
}

// The operators, as the rules below write them.
template <Recognizer::Level level>
QUARLEN_INLINE auto Recognizer::level_operator() {
  if constexpr (level == kOrLevel) {
    return QR(or_kw);
  } else if constexpr (level == kXorLevel) {
    return QR(xor_kw);
  } else if constexpr (level == kAndLevel) {
    return QR(and_kw);
  } else if constexpr (level == kComparisonLevel) {
    return QR(comparison_op);
  } else if constexpr (level == kAddSubLevel) {
    return alt(L("+"), L("-"));
  } else if constexpr (level == kMulDivLevel) {
    return alt(L("*"), L("/"));
  } else if constexpr (level == kModLevel) {
    return L("%");
  } else {
    static_assert(level == kPowerLevel, "not a chain level");
    return L("^");
  }
}

template <Recognizer::Level level>
QUARLEN_INLINE auto Recognizer::link() {
  return seq(level_operator<level>(), operand<level>());
}

template <Recognizer::Level level>
QUARLEN_INLINE bool Recognizer::chain_level() {
  if (can_fold(level)) return fold_levels(level);
  return rule(kExpressionLevelRules[level], chain(operand<level>(), link<level>()));
}

// or_expr: xor_expr (or_kw xor_expr)*
bool Recognizer::or_expr() {
  return chain_level<kOrLevel>();
}

// xor_expr: and_expr (xor_kw and_expr)*
bool Recognizer::xor_expr() {
  return chain_level<kXorLevel>();
}

// and_expr: not_expr (and_kw not_expr)*
bool Recognizer::and_expr() {
  return chain_level<kAndLevel>();
}

// not_expr: not_kw* comparison_expr
bool Recognizer::not_expr() {
  if (can_fold(kNotLevel)) return fold_levels(kNotLevel);
  return rule(Rule::not_expr, prefixed(QR(not_kw), QR(comparison_expr)));
}

// comparison_expr: add_sub_expr (comparison_op add_sub_expr)*
bool Recognizer::comparison_expr() {
  return chain_level<kComparisonLevel>();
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
  return chain_level<kAddSubLevel>();
}

// mul_div_expr: mod_expr (("*" / "/") mod_expr)*
bool Recognizer::mul_div_expr() {
  return chain_level<kMulDivLevel>();
}

// mod_expr: power_expr ("%" power_expr)*
bool Recognizer::mod_expr() {
  return chain_level<kModLevel>();
}

// power_expr: unary_expr ("^" unary_expr)*
bool Recognizer::power_expr() {
  return chain_level<kPowerLevel>();
}

// unary_expr: "-"? postfix_expr
bool Recognizer::unary_expr() {
  if (can_fold(kUnaryLevel)) return fold_levels(kUnaryLevel);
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

// ---- The levels of one operand in a loop.

QUARLEN_INLINE bool Recognizer::can_fold(Level from) const {
  if (!options_.fold_levels || track_ || atomic_ || aborted_ || at_end()) return false;
  // Every level on the way down enters within the limit; postfix_expr checks its own entry.
  if (!depth_.fits(static_cast<std::uint32_t>(kLevelCount - from))) return false;
  unsigned char c = peek_byte();
  // At a byte where postfix_expr is entered, so is every level above it, unless the byte may
  // start a NOT, a unary minus, or a skip (which the levels would make between their parts).
  if (c == '-' || c == 'n' || c == 'N' || may_skip(c)) return false;
  return starts_->depth(Rule::postfix_expr, c) == 0;
}

template <class Use, class Result>
Result Recognizer::with_link(Level level, Use use, Result none) {
  switch (level) {
    case kOrLevel:
      return use(link<kOrLevel>());
    case kXorLevel:
      return use(link<kXorLevel>());
    case kAndLevel:
      return use(link<kAndLevel>());
    case kComparisonLevel:
      return use(link<kComparisonLevel>());
    case kAddSubLevel:
      return use(link<kAddSubLevel>());
    case kMulDivLevel:
      return use(link<kMulDivLevel>());
    case kModLevel:
      return use(link<kModLevel>());
    case kPowerLevel:
      return use(link<kPowerLevel>());
    default:
      return none;
  }
}

bool Recognizer::link_may_start(Level level, int c) {
  return with_link(
      level, [c](auto link) { return fail_depth_of(link, c) < 0; }, false);
}

const Recognizer::LinkStarts& Recognizer::link_starts(const StartTable* starts) {
  auto read_off = [](const StartTable* table) {
    LinkStarts bits{};
    Recognizer probe(std::string_view(), RunOptions{}, table);
    for (int slot = 0; slot <= 256; ++slot) {
      for (int level = 0; level < kLevelCount; ++level) {
        if (probe.link_may_start(static_cast<Level>(level), slot == 256 ? -1 : slot)) {
          bits.levels[slot] |= static_cast<std::uint16_t>(1u << level);
        }
      }
    }
    return bits;
  };
  if (starts == &kNoStarts) {
    static const LinkStarts plain = read_off(&kNoStarts);
    return plain;
  }
  static const LinkStarts shipped = read_off(&start_table());
  return shipped;
}

std::uint32_t Recognizer::level_links(Level level) {
  return with_link(
      level, [this](auto link) { return chain_links(std::move(link)); }, std::uint32_t{0});
}

bool Recognizer::fold_levels(Level from) {
  const std::uint32_t start = pos_;
  const auto count = static_cast<std::uint32_t>(kLevelCount - from);
  const bool chained = from <= kPowerLevel;
  const std::size_t first_pair = pairs_.size();
  for (int level = from; level < kLevelCount; ++level) {
    pairs_.push_back(PairRecord::single(kExpressionLevelRules[level], start, start, 0));
  }
  // Entering the levels as plain_rule enters rules. Each chain level measures from its depth a
  // high-water mark of its own, which its links are counted above; the marks of the levels below
  // the outermost lie within its mark, so one mark from the innermost level's depth stands for
  // all of them.
  Depth::Guard levels(depth_, count);
  Depth::Mark mark(depth_);
  // not_kw* is passed over at its start test, one more rule's work.
  work_ += count + (from <= kNotLevel ? 1 : 0);

  // unary_expr: its "-"? takes nothing and the skip after it moves nothing.
  bool ok = call<Rule::postfix_expr, &Recognizer::postfix_expr>(next_slot());
  // The run is over; it is made again from the start with bookkeeping.
  if (aborted_) return false;
  if (!ok) {
    pos_ = start;
    drop_pairs(first_pair);
    return false;
  }
  // Leaving the levels, innermost first. A chain level skips and then takes its links; not_expr
  // (its operand comes last) and expression end where the level below them ended.
  const std::size_t unary_pair = first_pair + count - 1;
  pairs_[unary_pair].end = pos_;
  pairs_[unary_pair].subtree_end = static_cast<std::uint32_t>(pairs_.size());
  if (chained) {
    skip();
    const unsigned in_range = (1u << kLevelCount) - (1u << from);
    if ((link_starts_->levels[next_slot()] & in_range) == 0) {
      // No level takes a link, so none moves on: all end here.
      levels.leave(count);
      if (text_.size() >= options_.join_from && pairs_.size() - unary_pair - 2 <= kJoinedTail) {
        join_levels(first_pair, count);
        return true;
      }
      for (std::size_t i = first_pair; i < unary_pair; ++i) {
        pairs_[i].end = pos_;
        pairs_[i].subtree_end = static_cast<std::uint32_t>(pairs_.size());
      }
      return true;
    }
  }
  for (int level = kLevelCount - 2; level >= from; --level) {
    // A level's links are read inside that level, as its call would: their operands start from
    // its depth, not from the depth of the levels below it, which are left by now.
    levels.leave(1);
    if (level != kExpressionLevel && level != kNotLevel) {
      skip();
      if (link_starts_->levels[next_slot()] >> level & 1) {
        std::uint32_t links = level_links(static_cast<Level>(level));
        if (!aborted_ && !depth_.links_fit(links)) abort_deep();
        if (aborted_) return false;
        mark.add_links(links);
      }
    }
    PairRecord& pair = pairs_[first_pair + (level - from)];
    pair.end = pos_;
    pair.subtree_end = static_cast<std::uint32_t>(pairs_.size());
  }
  return true;
}

void Recognizer::join_levels(std::size_t first, std::uint32_t count) {
  joined_ = true;
  PairRecord* pairs = pairs_.data();
  const auto size = static_cast<std::uint32_t>(pairs_.size());
  const Rule top = pairs[first].rule;
  const std::uint32_t start = pairs[first].start;
  const std::uint32_t inner_end = pairs[first + count].end;  // postfix_expr's
  // Every level holds the next alone and its subtree ends where the operand's does. The levels
  // above unary_expr end after the skip, unary_expr and postfix_expr before it: one run when the
  // skip moved nothing, else two.
  const bool split = pos_ != inner_end;
  // The atom below postfix_expr and what the atom holds join the run when they have its span
  // and hold nothing else.
  std::size_t next = first + count + 1;
  Rule below[2] = {top, top};
  std::uint8_t below_count = 0;
  for (; below_count < 2 && next < size; ++below_count, ++next) {
    const PairRecord& inner = pairs[next];
    if (inner.pair_count() != 1 || inner.start != start || inner.end != inner_end ||
        inner.subtree_end != size) {
      break;
    }
    below[below_count] = inner.rule;
  }
  const std::size_t run = first + (split ? 1 : 0);
  const auto removed = static_cast<std::uint32_t>(next - (run + 1));
  const std::uint32_t subtree_end = size - removed;
  const auto held = static_cast<std::uint8_t>((split ? 2 : count + 1) + below_count);
  const Rule held_rule = split ? Rule::unary_expr : top;
  if (split) {
    pairs[first] =
        PairRecord{top, static_cast<std::uint8_t>(count - 1), 0, {}, start, pos_, subtree_end};
  }
  pairs[run] =
      PairRecord{held_rule, held, below_count, {below[0], below[1]}, start, inner_end, subtree_end};
  for (std::size_t i = next; i < size; ++i) {
    PairRecord moved = pairs[i];
    moved.subtree_end -= removed;
    pairs[i - removed] = moved;
  }
  pairs_.resize(subtree_end);
}

}  // namespace quarlen::parser::detail
