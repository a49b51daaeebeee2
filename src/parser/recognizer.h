#pragma once

// The PEG recognizer: runs a start rule over a query text and hands back either the matched rule
// pairs or the furthest syntax failure.

#include <cstdint>
#include <optional>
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
// checking a clause nested there takes several times the stack of the few rules that nest it.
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

class PairList;

// A view of one pair. Cheap to copy; valid while its PairList lives (and with it the text).
class Pair {
 public:
  Pair(const PairList* list, std::uint32_t index) : list_(list), index_(index) {}
  Rule rule() const;
  std::uint32_t start() const;
  std::uint32_t end() const;
  std::string_view text() const;
  class Inner inner() const;
  std::uint32_t index() const { return index_; }
  // The pair `levels` below this one, when every pair on the way down holds a single inner pair,
  // the next one.
  std::optional<Pair> only_descendant(std::uint32_t levels) const;

 private:
  const PairList* list_;
  std::uint32_t index_;
};

// The inner pairs of one pair, walked one at a time with a look at the next before taking it.
class Inner {
 public:
  Inner(const PairList* list, std::uint32_t next, std::uint32_t stop)
      : list_(list), next_(next), stop_(stop) {}
  bool done() const { return next_ >= stop_; }
  std::optional<Pair> peek() const;
  std::optional<Pair> next();

  // Range-for support.
  struct iterator {
    const PairList* list;
    std::uint32_t index;
    Pair operator*() const { return Pair(list, index); }
    iterator& operator++();
    bool operator!=(const iterator& other) const { return index != other.index; }
  };
  iterator begin() const { return {list_, next_}; }
  iterator end() const { return {list_, stop_}; }

 private:
  const PairList* list_;
  std::uint32_t next_;
  std::uint32_t stop_;
};

// All pairs of one successful parse. Refers into the caller's text, which must outlive it.
class PairList {
 public:
  PairList(std::string_view text, std::vector<RulePair> pairs)
      : text_(text), pairs_(std::move(pairs)) {}
  // The storage goes back to this thread's recognizer for its next run.
  ~PairList();
  PairList(PairList&&) = default;
  PairList& operator=(PairList&&) = default;
  std::string_view source() const { return text_; }
  const std::vector<RulePair>& raw() const { return pairs_; }
  // The pairs left by the start rule itself.
  Inner top() const { return Inner(this, 0, static_cast<std::uint32_t>(pairs_.size())); }

 private:
  friend class Pair;
  friend class Inner;
  std::string_view text_;
  std::vector<RulePair> pairs_;
};

inline Rule Pair::rule() const {
  return list_->pairs_[index_].rule;
}
inline std::uint32_t Pair::start() const {
  return list_->pairs_[index_].start;
}
inline std::uint32_t Pair::end() const {
  return list_->pairs_[index_].end;
}
inline std::string_view Pair::text() const {
  const RulePair& p = list_->pairs_[index_];
  return list_->text_.substr(p.start, p.end - p.start);
}
inline Inner Pair::inner() const {
  return Inner(list_, index_ + 1, list_->pairs_[index_].subtree_end);
}
inline std::optional<Pair> Pair::only_descendant(std::uint32_t levels) const {
  const std::vector<RulePair>& pairs = list_->pairs_;
  // A pair between this one and the target that ends where this one ends holds the rest of the
  // subtree; when all of them do, each holds just the next.
  std::uint32_t end = pairs[index_].subtree_end;
  if (index_ + levels >= end) return std::nullopt;
  for (std::uint32_t k = 1; k <= levels; ++k) {
    if (pairs[index_ + k].subtree_end != end) return std::nullopt;
  }
  return Pair(list_, index_ + levels);
}
inline std::optional<Pair> Inner::peek() const {
  if (done()) return std::nullopt;
  return Pair(list_, next_);
}
inline std::optional<Pair> Inner::next() {
  if (done()) return std::nullopt;
  Pair p(list_, next_);
  next_ = list_->pairs_[next_].subtree_end;
  return p;
}
inline Inner::iterator& Inner::iterator::operator++() {
  index = list->pairs_[index].subtree_end;
  return *this;
}

// Pair storage kept from one run to the next on a thread, so that a run seldom allocates: `take`
// hands out the kept vector (empty, with its capacity), `keep` stores one unless it is too large
// to be worth keeping.
std::vector<RulePair> take_pair_storage();
void keep_pair_storage(std::vector<RulePair>&& pairs);

inline PairList::~PairList() {
  keep_pair_storage(std::move(pairs_));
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
