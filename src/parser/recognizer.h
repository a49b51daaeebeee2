#pragma once

// The PEG recognizer: runs a start rule over a query text and hands back either the matched rule
// pairs or the furthest syntax failure.

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "parser/rule.h"

namespace quarlen::parser {

// The deepest structure any stage has to follow: rule nesting in the recognizer, counting every
// further link of an operator chain, a run of NOTs or a postfix chain as one more level, since the
// tree builder folds those into nested nodes. A text deeper than this is refused as a syntax
// failure; the builder, the validator and the name walk rely on it to stay within a 2 MiB stack.
// A parenthesis costs about 15 levels, a list or a map 16, a COUNT subquery 22; no stage takes
// more than 0.25 KiB of stack per level in an optimized build, so the deepest text stays within a
// fifth of the stack. The sanitizers' instrumentation takes several times that per frame, so
// those builds stop at half the depth.
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
#define QUARLEN_INSTRUMENTED_STACK 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer)
#define QUARLEN_INSTRUMENTED_STACK 1
#endif
#endif
inline constexpr std::uint32_t kOptimizedNestingDepth = 2000;
#ifdef QUARLEN_INSTRUMENTED_STACK
inline constexpr std::uint32_t kMaxNestingDepth = kOptimizedNestingDepth / 2;
#else
inline constexpr std::uint32_t kMaxNestingDepth = kOptimizedNestingDepth;
#endif
// Further levels counted on entering the body of a CALL subquery and of a FOREACH: building and
// checking a clause nested there takes several times the stack of the few rules that nest it. The
// nesting tests run the deepest text of each on a pool thread's stack, and check the depths the
// README gives for them.
inline constexpr std::uint32_t kCallSubqueryWeight = 8;
inline constexpr std::uint32_t kForeachWeight = 2;

// One successful match of a rule. Pairs of one parse are stored flat, in pre-order: the inner
// pairs of the pair at index i are the pairs i+1 .. subtree_end-1 taken one subtree at a time.
struct RulePair {
  Rule rule;
  std::uint32_t start;        // byte offset where the rule was entered
  std::uint32_t end;          // byte offset after the rule's body (exclusive)
  std::uint32_t subtree_end;  // index one past this pair's last descendant
};

// The levels an operand passes through on its way down, outermost first: the expression's
// precedence levels, then postfix_expr. Each holds the next as its first inner pair; most hold
// nothing else and share its span.
inline constexpr auto kThroughRules = [] {
  std::array<Rule, std::size(kExpressionLevelRules) + 1> rules{};
  for (std::size_t i = 0; i < std::size(kExpressionLevelRules); ++i) {
    rules[i] = kExpressionLevelRules[i];
  }
  rules.back() = Rule::postfix_expr;
  return rules;
}();
// A rule's place in kThroughRules, or kNotThrough.
inline constexpr std::uint8_t kNotThrough = 0xFF;
inline constexpr auto kThroughIndex = [] {
  std::array<std::uint8_t, kRuleCount> index{};
  index.fill(kNotThrough);
  for (std::size_t i = 0; i < std::size(kThroughRules); ++i) {
    index[static_cast<std::size_t>(kThroughRules[i])] = static_cast<std::uint8_t>(i);
  }
  return index;
}();

// How pairs are held: as RulePair, except that a line of pairs that share one span, each holding
// the next alone, may be one record. Such a line is a run of through levels from the record's
// rule down, then up to two more rules below the last of them (an atom and the literal or name
// it holds). A small list item or argument passes fifteen pairs on its way down; held one by
// one, they would take most of a long list's memory. The views below hand out every pair of a
// record as if it were stored on its own.
struct PairRecord {
  Rule rule;               // the line's outermost rule
  std::uint8_t pairs : 4;  // how many pairs the record holds, 1 to 14
  std::uint8_t below : 4;  // how many of them are `below_rules`, 0 to 2; the others are levels
  Rule below_rules[2];
  std::uint32_t start;
  std::uint32_t end;
  std::uint32_t subtree_end;  // index one past the record of this line's last descendant

  static PairRecord single(Rule rule, std::uint32_t start, std::uint32_t end,
                           std::uint32_t subtree_end) {
    return PairRecord{rule, 1, 0, {}, start, end, subtree_end};
  }
  std::uint32_t pair_count() const { return pairs; }
  // 1, or the length of the run of kThroughRules from `rule` down.
  std::uint32_t levels() const { return pairs - below; }
};
static_assert(sizeof(PairRecord) == 16);

class PairList;

// A view of one pair. Cheap to copy; valid while its PairList lives (and with it the text).
class Pair {
 public:
  Pair(const PairList* list, std::uint32_t index, std::uint32_t level = 0)
      : list_(list), index_(index), level_(level) {}
  Rule rule() const;
  std::uint32_t start() const;
  std::uint32_t end() const;
  std::string_view text() const;
  class Inner inner() const;
  // The pair `levels` below this one, when every pair on the way down holds a single inner pair,
  // the next one.
  std::optional<Pair> only_descendant(std::uint32_t levels) const;

 private:
  const PairList* list_;
  std::uint32_t index_;  // the record
  std::uint32_t level_;  // the pair's place within the record's line
};

// The inner pairs of one pair, walked one at a time with a look at the next before taking it.
class Inner {
 public:
  Inner(const PairList* list, std::uint32_t next, std::uint32_t stop, std::uint32_t level = 0)
      : list_(list), next_(next), stop_(stop), level_(level) {}
  bool done() const { return next_ >= stop_; }
  std::optional<Pair> peek() const;
  std::optional<Pair> next();

  // Range-for support.
  struct iterator {
    const PairList* list;
    std::uint32_t index;
    std::uint32_t level;
    Pair operator*() const { return Pair(list, index, level); }
    iterator& operator++();
    bool operator!=(const iterator& other) const { return index != other.index; }
  };
  iterator begin() const { return {list_, next_, level_}; }
  iterator end() const { return {list_, stop_, 0}; }

 private:
  const PairList* list_;
  std::uint32_t next_;
  std::uint32_t stop_;
  std::uint32_t level_;  // of the next pair within its record's line
};

// A stretch of a text written anew in a copy of it: bytes [start, end) of the text stand at
// [new_start, new_end) of the copy.
struct Rewritten {
  std::uint32_t start;
  std::uint32_t end;
  std::uint32_t new_start;
  std::uint32_t new_end;
};

// All pairs of one successful parse. Refers into the caller's text, which must outlive it.
class PairList {
 public:
  // `joined`: whether some record holds more than one pair.
  PairList(std::string_view text, std::vector<PairRecord> records, bool joined = true)
      : text_(text), records_(std::move(records)), joined_(joined) {}
  // Pairs given one by one.
  PairList(std::string_view text, const std::vector<RulePair>& pairs);
  // The storage goes back to this thread's recognizer for its next run.
  ~PairList();
  PairList(PairList&&) = default;
  PairList& operator=(PairList&&) = default;
  std::string_view source() const { return text_; }
  // These pairs over `text`, a copy of this list's text with the stretches `rewritten` (in text
  // order, none overlapping) written anew: each pair keeps its rule and its place in the tree, and
  // its bounds move with the text around them. A run over `text` gives exactly these pairs when
  // each rewritten stretch is a whole name token written again as a token of the same kind.
  PairList moved_to(std::string_view text, std::span<const Rewritten> rewritten) &&;
  // Every pair on its own, in pre-order, with subtree_end counted in pairs.
  std::vector<RulePair> raw() const;
  // Every pair in pre-order, as views; unlike raw(), nothing is copied.
  class AllPairs {
   public:
    struct iterator {
      const PairList* list;
      std::uint32_t index;
      std::uint32_t level;
      Pair operator*() const { return Pair(list, index, level); }
      iterator& operator++() {
        if (++level == list->records_[index].pair_count()) {
          ++index;
          level = 0;
        }
        return *this;
      }
      bool operator!=(const iterator& other) const {
        return index != other.index || level != other.level;
      }
    };
    explicit AllPairs(const PairList* list, std::uint32_t first = 0) : list_(list), first_(first) {}
    iterator begin() const { return {list_, first_, 0}; }
    iterator end() const { return {list_, static_cast<std::uint32_t>(list_->records_.size()), 0}; }

   private:
    const PairList* list_;
    std::uint32_t first_;
  };
  AllPairs all() const { return AllPairs(this); }
  // The same from the first pair that starts at `start` or later: starts never decrease in
  // pre-order, so it is found without walking the pairs before it.
  AllPairs all_from(std::uint32_t start) const;
  // The pairs left by the start rule itself.
  Inner top() const { return Inner(this, 0, static_cast<std::uint32_t>(records_.size())); }

 private:
  friend class Pair;
  friend class Inner;
  std::string_view text_;
  std::vector<PairRecord> records_;
  bool joined_ = false;
};

inline Rule Pair::rule() const {
  const PairRecord& p = list_->records_[index_];
  if (level_ == 0) return p.rule;
  const std::uint32_t levels = p.levels();
  if (level_ < levels)
    return kThroughRules[kThroughIndex[static_cast<std::size_t>(p.rule)] + level_];
  return p.below_rules[level_ - levels];
}
inline std::uint32_t Pair::start() const {
  return list_->records_[index_].start;
}
inline std::uint32_t Pair::end() const {
  return list_->records_[index_].end;
}
inline std::string_view Pair::text() const {
  const PairRecord& p = list_->records_[index_];
  return list_->text_.substr(p.start, p.end - p.start);
}
inline Inner Pair::inner() const {
  const PairRecord& p = list_->records_[index_];
  if (level_ + 1 < p.pair_count()) return Inner(list_, index_, p.subtree_end, level_ + 1);
  return Inner(list_, index_ + 1, p.subtree_end);
}
inline std::optional<Pair> Pair::only_descendant(std::uint32_t levels) const {
  const PairRecord* records = list_->records_.data();
  // Every record on the way holds the rest of the subtree, so it ends where this one ends; within
  // a record each pair holds the next alone.
  const std::uint32_t end = records[index_].subtree_end;
  if (!list_->joined_) {
    if (index_ + levels >= end) return std::nullopt;
    for (std::uint32_t k = 1; k <= levels; ++k) {
      if (records[index_ + k].subtree_end != end) return std::nullopt;
    }
    return Pair(list_, index_ + levels);
  }
  std::uint32_t index = index_;
  std::uint32_t left = records[index].pair_count() - 1 - level_;  // pairs below, in the record
  while (levels > left) {
    levels -= left + 1;
    ++index;
    if (index >= end || records[index].subtree_end != end) return std::nullopt;
    left = records[index].pair_count() - 1;
  }
  const std::uint32_t level = index == index_ ? level_ + levels : levels;
  return Pair(list_, index, level);
}
inline std::optional<Pair> Inner::peek() const {
  if (done()) return std::nullopt;
  return Pair(list_, next_, level_);
}
inline std::optional<Pair> Inner::next() {
  if (done()) return std::nullopt;
  Pair p(list_, next_, level_);
  next_ = list_->records_[next_].subtree_end;
  level_ = 0;
  return p;
}
inline Inner::iterator& Inner::iterator::operator++() {
  index = list->records_[index].subtree_end;
  level = 0;
  return *this;
}

// Pair storage kept from one run to the next on a thread, so that a run seldom allocates: `take`
// hands out the kept vector (empty, with its capacity), `keep` stores one unless it is too large
// to be worth keeping.
std::vector<PairRecord> take_pair_storage();
void keep_pair_storage(std::vector<PairRecord>&& pairs);

inline PairList::~PairList() {
  keep_pair_storage(std::move(records_));
}

// The furthest failure of a run that did not match.
struct SyntaxFailure {
  std::uint32_t position = 0;          // byte offset in the text
  std::vector<Rule> expected;          // sorted by rule number, no duplicates
  std::optional<std::string> message;  // fixed message replacing the expected list
  std::uint32_t line = 1;              // 1-based
  std::uint32_t column = 1;            // 1-based, in characters
  std::string line_text;               // the displayed line
  // The six-line text form.
  std::string render() const;
};

class CypherParser {
 public:
  // Runs `start` over `text`. On success the pairs refer into `text`.
  static std::variant<PairList, SyntaxFailure> parse(Rule start, std::string_view text);
};

}  // namespace quarlen::parser
