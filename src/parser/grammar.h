#pragma once

// The recognizer's machinery, shared by the grammar files. Each grammar rule is one member function
// of `Recognizer`, written with the parsing expressions of combinators.h so that its body reads
// like the rule's definition; here are the class, its rule entry (depth, pairs, failure
// bookkeeping) and the runs of cached rules, whose tables are in retry_cache.h. Not part of the
// parser's public interface.

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <iterator>
#include <memory>
#include <string_view>
#include <tuple>
#include <type_traits>
#include <utility>
#include <vector>

#include "parser/blanks.h"
#include "parser/combinators.h"
#include "parser/recognizer.h"
#include "parser/retry_cache.h"

// QUARLEN_INLINE (combinators.h) for a mutable lambda's call operator. Clang accepts no attribute
// after `mutable`, so there (the fuzzing build) the lambda is left to the optimizer.
#if defined(__clang__)
#define QUARLEN_MUTABLE_INLINE mutable
#else
#define QUARLEN_MUTABLE_INLINE mutable __attribute__((always_inline))
#endif

namespace quarlen::parser::detail {

enum class RuleKind : std::uint8_t { Normal, Atomic, Silent };

inline constexpr RuleKind kRuleKinds[] = {
#define X(name) RuleKind::Normal,
#define ATOMIC(name) RuleKind::Atomic,
#define SILENT(name) RuleKind::Silent,
#include "parser/rules.def"
#undef X
};
static_assert(std::size(kRuleKinds) == kRuleCount);

constexpr RuleKind rule_kind(Rule rule) {
  return kRuleKinds[static_cast<int>(rule)];
}

// Options of one run. Each shortcut can be switched off to compare against the plain recognizer;
// none of them changes a result.
struct RunOptions {
  bool memoise = true;
  // A result is stored only when its rule did at least this much work (rule calls); re-reading a
  // cheaper result costs little more than copying it.
  std::uint32_t memo_min_work = 48;
  // A rule call that the start table shows to fail at the next byte is not made.
  bool pass_over = true;
  // The first run goes without failure bookkeeping; a text that fails is run again with it.
  bool untracked_first = true;
  // In a run without bookkeeping, an operand's descent through the expression levels (expression
  // down to unary_expr) is made in one loop rather than one call per level.
  bool fold_levels = true;
  // In a run without bookkeeping, a function call is not tried where no "(" can follow its name.
  bool call_lookahead = true;
  // A stored result of at most this many records that holds no stored result is copied into the
  // cache and back; any other moves into the cache and stands in the pair list as one record until
  // the run ends (see memo_store). Copying a small result costs less than writing it out at the
  // end; moving keeps each record in the cache once, however deep stored results nest.
  std::uint32_t copy_results_up_to = 128;
  // In a text at least this long, a folded operand's levels are held as few records as their
  // spans allow (see PairRecord). A short text leaves few pairs, and joining them would cost more
  // time than the memory it saves.
  std::size_t join_from = std::size_t{1} << 16;
};

// For each rule and next byte (slot 256 stands for the end of the text): 0 when the rule has to
// be run there, else the number of rule levels that a run enters before it fails without having
// consumed anything: 1 when the rule's own start test rejects the byte, more when every way into
// its body is a rule that fails there in turn.
struct StartTable {
  std::uint8_t fails[kRuleCount][257];
  int depth(Rule r, int slot) const { return fails[static_cast<int>(r)][slot]; }
};
// Every rule has to be run everywhere.
inline constexpr StartTable kNoStarts{};

// The position of `rule` in kExpressionLevelRules; no constant for any other rule.
constexpr int level_of(Rule rule) {
  for (std::size_t i = 0; i < std::size(kExpressionLevelRules); ++i) {
    if (kExpressionLevelRules[i] == rule) return static_cast<int>(i);
  }
  throw "not an expression level";
}

class Recognizer {
 public:
  Recognizer(std::string_view text, RunOptions options)
      : text_(text),
        options_(options),
        starts_(options.pass_over ? &start_table() : &kNoStarts),
        link_starts_(&link_starts(starts_)) {}
  ~Recognizer() {
    memo_end();
    keep_pair_storage(std::move(pairs_));
  }
  Recognizer(const Recognizer&) = delete;
  Recognizer& operator=(const Recognizer&) = delete;

  // Read off the rules' start tests once per process, by entering each rule in a probing state
  // that stops right after the test, until the depths of rules that start with rules settle.
  static const StartTable& start_table();

  // Runs `start` from offset 0. True when it matched; when it did not, failure() tells why.
  bool run(Rule start);

  std::vector<PairRecord>& pairs() { return pairs_; }
  // Whether some pair record holds more than one pair.
  bool joined() const { return joined_; }
  // The failure of a run that did not match.
  SyntaxFailure failure() const;
  // The deepest rule level the run reached, further links of chains counted as levels.
  std::uint32_t deepest_level() const { return depth_.high_water(); }

  // The rule levels a function call attempt reaches where no "(" follows the name:
  // function_invocation, function_name, namespace, identifier and keyword, each entered or passed
  // over at its start test. The call lookahead counts them for the attempt it does not make.
  static constexpr std::uint32_t kCallAttemptLevels = 5;

  // Rules, one per grammar row, in rule order (`namespace_` is the rule `namespace`).
#define X(name) bool name();
#include "parser/rules.def"
#undef X

  // The expression levels, outermost first, as `fold_levels` walks them: positions in
  // kExpressionLevelRules, named for the levels the folding code treats apart.
  enum Level : int {
    kExpressionLevel = level_of(Rule::expression),
    kOrLevel = level_of(Rule::or_expr),
    kXorLevel = level_of(Rule::xor_expr),
    kAndLevel = level_of(Rule::and_expr),
    kNotLevel = level_of(Rule::not_expr),
    kComparisonLevel = level_of(Rule::comparison_expr),
    kAddSubLevel = level_of(Rule::add_sub_expr),
    kMulDivLevel = level_of(Rule::mul_div_expr),
    kModLevel = level_of(Rule::mod_expr),
    kPowerLevel = level_of(Rule::power_expr),
    kUnaryLevel = level_of(Rule::unary_expr),
    kLevelCount = static_cast<int>(std::size(kExpressionLevelRules))
  };
  // fold_levels runs postfix_expr inside the last level and reads links from the one above it.
  static_assert(kUnaryLevel == kLevelCount - 1 && kPowerLevel == kUnaryLevel - 1);

 private:
  Recognizer(std::string_view text, RunOptions options, const StartTable* starts)
      : text_(text), options_(options), starts_(starts) {}

  // ---- Matching primitives. Each consumes nothing when it fails.

  bool at_end() const { return pos_ >= text_.size(); }
  unsigned char peek_byte() const { return static_cast<unsigned char>(text_[pos_]); }

  // "x": exact bytes.
  QUARLEN_INLINE bool lit(std::string_view s) {
    if (text_.size() - pos_ < s.size()) return false;
    for (std::size_t i = 0; i < s.size(); ++i) {
      if (text_[pos_ + i] != s[i]) return false;
    }
    pos_ += static_cast<std::uint32_t>(s.size());
    return true;
  }
  // ^"x": ASCII letters folded on both sides, nothing else. `s` is written in upper case.
  QUARLEN_INLINE bool kw(std::string_view s) {
    if (text_.size() - pos_ < s.size()) return false;
    for (std::size_t i = 0; i < s.size(); ++i) {
      unsigned char c = static_cast<unsigned char>(text_[pos_ + i]);
      unsigned char w = static_cast<unsigned char>(s[i]);
      // For an upper-case letter w, c & 0xDF equals w only when c is w in either case.
      if (w >= 'A' && w <= 'Z' ? (c & 0xDF) != w : c != w) return false;
    }
    pos_ += static_cast<std::uint32_t>(s.size());
    return true;
  }
  // Character classes are function objects rather than functions, so that C(is_digit) and the
  // loops over it are compiled for that one class instead of calling through a pointer.
  struct IsLetter {
    bool operator()(unsigned char c) const { return (c | 0x20) >= 'a' && (c | 0x20) <= 'z'; }
  };
  struct IsDigit {
    bool operator()(unsigned char c) const { return c >= '0' && c <= '9'; }
  };
  struct IsHexdigit {
    bool operator()(unsigned char c) const {
      return IsDigit{}(c) || ((c | 0x20) >= 'a' && (c | 0x20) <= 'f');
    }
  };
  struct IsOctdigit {
    bool operator()(unsigned char c) const { return c >= '0' && c <= '7'; }
  };
  struct IsIdchar {
    bool operator()(unsigned char c) const { return IsLetter{}(c) || IsDigit{}(c) || c == '_'; }
  };
  struct IsBlank {
    bool operator()(unsigned char c) const { return is_blank(c); }
  };
  static constexpr IsLetter is_letter{};
  static constexpr IsDigit is_digit{};
  static constexpr IsHexdigit is_hexdigit{};
  static constexpr IsOctdigit is_octdigit{};
  static constexpr IsIdchar is_idchar{};
  static constexpr IsBlank is_ws{};
  // One byte of a class.
  template <class Pred>
  QUARLEN_INLINE bool cls(Pred pred) {
    if (at_end() || !pred(peek_byte())) return false;
    ++pos_;
    return true;
  }
  // One whole UTF-8 character.
  QUARLEN_INLINE bool ANY() {
    if (at_end()) return false;
    unsigned char c = peek_byte();
    std::uint32_t len = c < 0x80 ? 1 : c >= 0xF0 ? 4 : c >= 0xE0 ? 3 : c >= 0xC0 ? 2 : 1;
    pos_ = static_cast<std::uint32_t>(std::min<std::size_t>(pos_ + std::size_t{len}, text_.size()));
    return true;
  }
  bool SOI() const { return pos_ == 0; }
  // !IDCHAR: the very next character is not a name character (or the text ends).
  bool no_idchar() const { return at_end() || !is_idchar(peek_byte()); }

  // The implicit skip: WHITESPACE* (COMMENT WHITESPACE*)*, normal context only. Both rules are
  // silent and leave no pair and no failure behind, so the skip is the plain scan of blanks.h.
  QUARLEN_INLINE void skip() {
    if (atomic_ || at_end()) return;
    // Most skips find a name, a literal or punctuation next; test that before the scan.
    if (!may_skip(peek_byte())) return;
    pos_ = static_cast<std::uint32_t>(skip_blanks(text_, pos_, &comment_ends_));
  }

  // ---- Parsing expressions (combinators.h), on this recognizer, and their factories. Each
  // factory returns a callable that returns whether it matched; every one of them consumes
  // nothing and leaves no pair when it fails.
  using Lit = peg::Lit<Recognizer>;
  using Word = peg::Word<Recognizer>;
  template <class Pred>
  using Cls = peg::Cls<Recognizer, Pred>;
  template <class F>
  using Opt = peg::Opt<F>;
  template <class F>
  using Notp = peg::Notp<Recognizer, F>;
  template <class F, class... Fs>
  using Seq = peg::Seq<Recognizer, F, Fs...>;
  template <class... Fs>
  using Alt = peg::Alt<Fs...>;
  template <class F>
  using Plus = peg::Plus<Recognizer, F>;
  template <Rule R, bool (Recognizer::*Fn)()>
  using Call = peg::Call<Recognizer, R, Fn>;
  template <class Pred, class F>
  using Guarded = peg::Guarded<Pred, F>;
  template <class F>
  using Deeper = peg::Deeper<Recognizer, F>;
  template <class First, class More>
  using Chain = peg::Chain<Recognizer, First, More>;
  template <class>
  friend struct peg::Lit;
  template <class>
  friend struct peg::Word;
  template <class, class>
  friend struct peg::Cls;
  template <class, class>
  friend struct peg::Notp;
  template <class, class, class...>
  friend struct peg::Seq;
  template <class...>
  friend struct peg::Alt;
  template <class, class>
  friend struct peg::Plus;
  template <class P, Rule R, bool (P::*Fn)()>
  friend struct peg::Call;
  template <class, class>
  friend struct peg::Deeper;
  template <class, class, class>
  friend struct peg::Chain;

  template <Rule R, bool (Recognizer::*Fn)()>
  bool call(int slot);
  // The next byte, or 256 at the end of the text.
  int next_slot() const { return at_end() ? 256 : peek_byte(); }

  // "x"
  Lit L(std::string_view s) { return Lit{this, s}; }
  // ^"x"
  Word K(std::string_view s) { return Word{this, s, false}; }
  // ^"x" !IDCHAR with the test made right after the word, never after a skip.
  Word KB(std::string_view s) { return Word{this, s, true}; }
  // One character of a class, e.g. C(is_digit).
  template <class Pred>
  Cls<Pred> C(Pred pred) {
    return Cls<Pred>{this, pred};
  }
  auto ANYC() {
    return [this]() __attribute__((always_inline)) {
      return ANY();
    };
  }
  // Sequence: e1 skip e2 skip ... en; on failure the position and the pairs return.
  template <class F, class... Fs>
  Seq<F, Fs...> seq(F first, Fs... rest) {
    return Seq<F, Fs...>{this, std::move(first), std::tuple<Fs...>(std::move(rest)...)};
  }
  // Ordered choice: the first alternative that matches.
  template <class... Fs>
  Alt<Fs...> alt(Fs... alternatives) {
    return Alt<Fs...>{std::tuple<Fs...>(std::move(alternatives)...)};
  }
  // e?
  template <class F>
  Opt<F> opt(F e) {
    return Opt<F>{std::move(e)};
  }
  // e*: (e (skip e)*)?; a skip before an e that fails is taken back.
  template <class F>
  auto star(F e) {
    return [this, e]() QUARLEN_MUTABLE_INLINE {
      repeat(e);
      return true;
    };
  }
  // e+: e skip e*; the skip after the first e stays consumed.
  template <class F>
  Plus<F> plus(F e) {
    return Plus<F>{this, std::move(e)};
  }
  // !e: succeeds where e fails; consumes nothing either way. Only ever used on literals and on
  // rules run in atomic context, which leave no pairs and record nothing.
  template <class F>
  Notp<F> notp(F e) {
    return Notp<F>{this, std::move(e)};
  }
  template <class Pred, class F>
  Guarded<Pred, F> guarded(Pred pred, F f) {
    return Guarded<Pred, F>{pred, std::move(f)};
  }
  template <class F>
  Deeper<F> deeper(std::uint32_t levels, F e) {
    return Deeper<F>{this, levels, std::move(e)};
  }
  template <class F>
  bool run_deeper(std::uint32_t levels, F& e);
  template <class F>
  QUARLEN_INLINE void repeat(F& e) {
    if (!e()) return;
    for (;;) {
      std::uint32_t p = pos_;
      skip();
      if (!e()) {
        pos_ = p;
        return;
      }
    }
  }
  template <class First, class More>
  Chain<First, More> chain(First first, More more) {
    return Chain<First, More>{this, std::move(first), std::move(more), false};
  }
  // prefix* operand, where every prefix nests the operand one level deeper in the tree.
  template <class Prefix, class Operand>
  Chain<Prefix, Operand> prefixed(Prefix prefix, Operand operand) {
    return Chain<Prefix, Operand>{this, std::move(prefix), std::move(operand), true};
  }
  template <class First, class More>
  bool run_chain(First& first, More& more, bool prefix_form);
  // The links of a chain after its first operand, the skip before them included: how many there
  // are. Stops before a link that would take the chain past the depth limit.
  template <class More>
  std::uint32_t chain_links(More&& more);

  // A name written without backticks: (LETTER / "_") IDCHAR*. `identifier` puts the reserved-word
  // test in front of it.
  auto plain_name();
  // A name where no reserved word can stand (after the colon of a label or type, after the dot
  // of a property, as a map key): plain_name / backtick_identifier. It reads what `identifier`
  // reads, without the reserved-word test.
  auto any_name();

  // The rule of chain level `level` of expressions, `operand (operator operand)*`: the levels
  // from it down folded where they can be, else its operand and links.
  template <Level level>
  bool chain_level();
  // The operand of chain level `level`: the next level's rule.
  template <Level level>
  auto operand();
  // The operator of chain level `level`.
  template <Level level>
  auto level_operator();
  // The operator and further operand of chain level `level`: what its rule repeats.
  template <Level level>
  auto link();
  // `use` called with the link of chain level `level`, or `none` for a level without links.
  template <class Use, class Result>
  Result with_link(Level level, Use use, Result none);
  // Whether the link of chain level `level` may match at a text whose next byte is c (-1 at the
  // end). Where it cannot, trying it changes nothing but the count of work.
  bool link_may_start(Level level, int c);
  // Per next byte (slot 256 for the end), one bit per level whose link may start there; one table
  // for each start table, since a link whose operator is a rule is passed over by that table.
  struct LinkStarts {
    std::uint16_t levels[257];
  };
  static const LinkStarts& link_starts(const StartTable* starts);
  // chain_links for the link of chain level `level`.
  std::uint32_t level_links(Level level);
  // False where no function call can start: the name characters, dots and backticked names from
  // here on, and the skip after them, are not followed by "(".
  bool call_may_start() const;
  // Whether an operand's levels from `from` down can be folded here: a run without bookkeeping,
  // not near the depth limit, at a byte where every level is entered and neither NOT nor a unary
  // minus can start.
  bool can_fold(Level from) const;
  // The rules from `from` down to unary_expr entered at once, postfix_expr run, and the levels
  // left one by one with their links: the pairs, position, depth and high-water mark that the
  // calls one level at a time leave.
  bool fold_levels(Level from);
  // For a folded operand that took no link, whose `count` levels from `first` on and its
  // postfix_expr are one record each: those records, and the atom below with what it holds, held
  // as few records as their spans allow (see PairRecord). Moves the pairs after them, so it is
  // used only when few follow.
  void join_levels(std::size_t first, std::uint32_t count);
  static constexpr std::size_t kJoinedTail = 32;

  // ---- Rule invocation: pairs, context, failure bookkeeping, depth and the cache.

  template <class F>
  bool rule(Rule r, F&& body);
  template <class F>
  bool plain_rule(Rule r, F&& body);
  // A cached rule: a stored result replayed, or a run that may store its result. Its steps follow.
  template <class F>
  bool memo_rule(Rule r, F&& body);

  // Depth of rule nesting, with the links of folded chains accounted by `chain`, and its
  // high-water mark: the one place that compares either with the limit.
  class Depth {
   public:
    // Whether `levels` more rule levels from the present depth stay within the limit.
    QUARLEN_INLINE bool fits(std::uint32_t levels) const {
      return now_ + levels <= kMaxNestingDepth;
    }
    // Whether `links` further links of a chain stay within the limit: each nests the chain one
    // level deeper than the deepest level its operands reached (the chain's Mark).
    QUARLEN_INLINE bool links_fit(std::uint32_t links) const {
      return high_water_ + links <= kMaxNestingDepth;
    }
    // The high-water mark of entering `levels` rule levels and leaving them at once, as a rule
    // call passed over at its start test does.
    QUARLEN_INLINE void reach(std::uint32_t levels) {
      high_water_ = std::max(high_water_, now_ + levels);
    }
    std::uint32_t high_water() const { return high_water_; }

    // `levels` rule levels, which `fits` allowed, entered for as long as the guard lives: the
    // depth grows by them and the high-water mark follows. `leave(n)` leaves n of them before the
    // guard ends, as a folded operand leaves its levels one by one.
    class Guard {
     public:
      QUARLEN_INLINE Guard(Depth& depth, std::uint32_t levels) : depth_(depth), levels_(levels) {
        depth_.now_ += levels;
        if (depth_.now_ > depth_.high_water_) depth_.high_water_ = depth_.now_;
      }
      QUARLEN_INLINE ~Guard() { depth_.now_ -= levels_; }
      Guard(const Guard&) = delete;
      Guard& operator=(const Guard&) = delete;
      QUARLEN_INLINE void leave(std::uint32_t levels) {
        depth_.now_ -= levels;
        levels_ -= levels;
      }

     private:
      Depth& depth_;
      std::uint32_t levels_;
    };

    // A high-water mark of its own from the present depth, for as long as the mark lives, so
    // that the depth reached within is measured apart from what the caller reached: a chain
    // counts its links above it, a stored result the levels it needs. When it ends the caller's
    // mark takes in what this one reached.
    class Mark {
     public:
      QUARLEN_INLINE explicit Mark(Depth& depth) : depth_(depth), outer_(depth.high_water_) {
        depth_.high_water_ = depth_.now_;
      }
      QUARLEN_INLINE ~Mark() { depth_.high_water_ = std::max(outer_, depth_.high_water_); }
      Mark(const Mark&) = delete;
      Mark& operator=(const Mark&) = delete;
      // The levels reached above the present depth.
      QUARLEN_INLINE std::uint32_t above() const { return depth_.high_water_ - depth_.now_; }
      // `links` chain links, which links_fit allowed, counted above the deepest level reached.
      QUARLEN_INLINE void add_links(std::uint32_t links) { depth_.high_water_ += links; }

     private:
      Depth& depth_;
      std::uint32_t outer_;
    };

   private:
    std::uint32_t now_ = 0;
    std::uint32_t high_water_ = 0;
  };
  // Whether `levels` more rule levels stay within the limit; past it the run is aborted.
  bool may_enter(std::uint32_t levels);
  // Drops the pairs from the n-th on, which a failed or finished alternative made; one by one, so
  // that the step stays inline where most alternatives drop a few.
  QUARLEN_INLINE void drop_pairs(std::size_t n) {
    while (pairs_.size() > n) pairs_.pop_back();
  }
  void abort_deep();

  // Failure bookkeeping. The expected entries of the current frame are expected_[exp_base_ ..].
  // An entry is one rule, or a stored group of entries that a cached rule recorded; a group stands
  // for all its entries at once, since ordered choice can record the same group again and again
  // (the list would double per level of nesting if spelled out).
  static constexpr std::uint32_t kSingle = kNoGroup;
  struct Expected {
    Rule rule;            // when group == kSingle
    std::uint32_t group;  // index in groups_, or kSingle
    std::uint64_t count;  // entries this stands for, saturating; never 0
  };
  struct Group {
    std::uint32_t begin, size;  // in group_entries_
    std::uint64_t count;
  };
  // Entries (as stored, not as counted) recorded at `p` in this frame.
  std::size_t recorded_at(std::uint32_t p) const {
    return attempt_ == p ? expected_.size() - exp_base_ : 0;
  }
  void record_failure(Rule r, std::uint32_t start, std::size_t noted);
  // Stores the frame's entries from `from` as a group; returns its index.
  std::uint32_t store_group(std::size_t from);
  void collect_expected(std::uint32_t group, std::vector<bool>& seen, std::vector<Rule>& out) const;

  // 0 when `r` has not run at `p` in this run, kMemoVisited when it ran without its result being
  // stored, else the stored entry's index plus one.
  std::uint32_t memo_get(Rule r, std::uint32_t p) const {
    if (!memo_) return 0;
    std::uint64_t slot = memo_slot(r, p);
    if (!(memo_->visited[slot / 64] >> (slot % 64) & 1)) return 0;
    return memo_->stored == 0 ? kMemoVisited : memo_find(slot);
  }
  void memo_mark(Rule r, std::uint32_t p) {
    if (!memo_) memo_begin();
    std::uint64_t slot = memo_slot(r, p);
    memo_->visited[slot / 64] |= std::uint64_t{1} << (slot % 64);
  }
  // For a marked slot: its stored entry's index plus one, or kMemoVisited.
  std::uint32_t memo_find(std::uint64_t slot) const;
  // Marks the slot and stores entry index + 1 for it.
  void memo_insert(std::uint64_t slot, std::uint32_t value);
  // Takes this thread's spare table (or a new one), emptied and sized for this text.
  void memo_begin();
  // Forgets every slot and entry of this run.
  void memo_forget();
  // Hands the table back as this thread's spare, unless a large text made it too big to keep.
  void memo_end();
  // The table kept for the next run on this thread, or null where the thread can keep none. One
  // is enough: runs on a thread never overlap.
  static std::unique_ptr<MemoTable>* spare_memo();
  // Stores a run's result; a successful one takes the run's records from first_pair on into the
  // cache and leaves one stored-result record in their place.
  void memo_store(Rule r, std::uint32_t start, const MemoEntry& e, std::size_t first_pair);
  // Fills memo_->logical with where each of `count` records from `first` lands, and the end,
  // once the stored-result records among them are expanded; returns the records these stand for
  // beyond their own ones.
  std::uint32_t count_stored(const PairRecord* first, std::uint32_t count);
  // Writes out entry `entry`'s records, stored results expanded, to pairs_[at ..].
  void write_stored(std::uint32_t entry, std::size_t at);
  // Writes every stored-result record of a successful run out as the records it stands for.
  void expand_stored();
  // Whether a stored result may stand for a run from the present depth.
  bool memo_reusable(const MemoEntry& e) const;
  // Hands out a stored result as its run would have: pairs, position and failure entries.
  bool memo_replay(std::uint32_t entry);
  // What a run to be stored starts from: its position, work count and first pair.
  struct MemoRunStart {
    std::uint32_t pos;
    std::uint64_t work;
    std::size_t first_pair;
  };
  MemoRunStart memo_run_open();
  // plain_rule under a high-water mark of its own: `depth_above` receives the levels the run
  // reached above the present depth, which a stored result needs (see memo_reusable).
  template <class F>
  bool measured_rule(Rule r, F& body, std::uint32_t& depth_above);
  // A run without failure bookkeeping, stored when it did enough work.
  template <class F>
  bool memo_run_untracked(Rule r, F&& body);
  // A run with bookkeeping, in a frame of its own so that the stored result carries the failure
  // entries recorded inside it; then merged into the caller's.
  template <class F>
  bool memo_run_tracked(Rule r, F&& body);
  // The caller's bookkeeping, put aside while a frame runs.
  struct Frame {
    std::uint32_t attempt;
    std::size_t base;
  };
  Frame open_frame();
  void close_frame(const Frame& outer, std::uint32_t inner_attempt, std::size_t inner_count);

  std::string_view text_;
  // Kept through both runs: it is a property of the text.
  mutable CommentEnds comment_ends_;
  RunOptions options_;
  const StartTable* starts_;
  // Null in the recognizers that read off the start tests, which never fold levels.
  const LinkStarts* link_starts_ = nullptr;
  // Set only while start_table() reads the start tests.
  bool probing_ = false;
  int probe_depth_ = 0;
  std::uint32_t pos_ = 0;
  bool atomic_ = false;
  // Failure bookkeeping on. A first run goes without it, since success never depends on it; only
  // a text that fails is run again with it.
  bool track_ = false;
  std::vector<PairRecord> pairs_;
  // Off in the run again with bookkeeping after a failure: a rule's pair lasts only while the rule
  // runs, so none is kept or stored, and a failure takes no more memory than its bookkeeping and
  // the cache's marks.
  bool keep_pairs_ = true;
  bool joined_ = false;
  // Whether pairs_ may hold a stored-result record.
  bool has_stored_ = false;

  std::uint32_t attempt_ = 0;
  std::vector<Expected> expected_;
  std::size_t exp_base_ = 0;
  std::vector<Group> groups_;
  std::vector<Expected> group_entries_;

  Depth depth_;
  bool aborted_ = false;
  std::uint32_t abort_pos_ = 0;

  std::uint64_t work_ = 0;
  // Taken on the first use only: most runs never need it.
  std::unique_ptr<MemoTable> memo_;
};

// Runs `start` over `text` with the given options; CypherParser::parse uses the defaults.
std::variant<PairList, SyntaxFailure> parse_with_options(Rule start, std::string_view text,
                                                         RunOptions options);
// Fills the line, column and line text of `f` from its position in `text`.
void locate(std::string_view text, SyntaxFailure& f);

// A rule call as an element of a parsing expression.
#define QR(name)                        \
  Call<Rule::name, &Recognizer::name> { \
    this                                \
  }

// ---- Template definitions.

inline auto Recognizer::plain_name() {
  return seq(alt(C(is_letter), L("_")), star(C(is_idchar)));
}

inline auto Recognizer::any_name() {
  return alt(plain_name(), QR(backtick_identifier));
}

QUARLEN_INLINE bool Recognizer::may_enter(std::uint32_t levels) {
  if (!depth_.fits(levels)) {
    abort_deep();
    return false;
  }
  return true;
}

template <class F>
QUARLEN_INLINE bool Recognizer::run_deeper(std::uint32_t levels, F& e) {
  // As `levels` rule entries that leave no pairs: the limit, the depth and its high-water mark.
  if (!may_enter(levels)) return false;
  Depth::Guard deeper(depth_, levels);
  bool ok = e();
  return ok && !aborted_;
}

[[gnu::noinline]] inline void Recognizer::record_failure(Rule r, std::uint32_t start,
                                                         std::size_t noted) {
  if (start == attempt_) {
    // Exactly one entry recorded inside at `start` stands for this rule.
    std::size_t added = expected_.size() - exp_base_ - noted;
    if (added == 1 && expected_.back().count == 1) return;
    expected_.resize(exp_base_ + noted);
  } else if (start > attempt_) {
    expected_.resize(exp_base_);
    attempt_ = start;
  } else {
    return;
  }
  expected_.push_back(Expected{r, kSingle, 1});
}

[[gnu::noinline]] inline std::uint32_t Recognizer::store_group(std::size_t from) {
  Group g{static_cast<std::uint32_t>(group_entries_.size()),
          static_cast<std::uint32_t>(expected_.size() - from), 0};
  for (std::size_t i = from; i < expected_.size(); ++i) {
    g.count = std::min<std::uint64_t>(g.count + expected_[i].count, UINT64_MAX / 2);
    group_entries_.push_back(expected_[i]);
  }
  groups_.push_back(g);
  return static_cast<std::uint32_t>(groups_.size() - 1);
}

// The outcome of entering R and failing at its start test, without the call.
template <Rule R, bool (Recognizer::*Fn)()>
QUARLEN_INLINE bool Recognizer::call(int slot) {
  auto levels = static_cast<std::uint32_t>(starts_->depth(R, slot));
  // With bookkeeping on, only a rule that fails at its own start test is passed over: one that
  // fails deeper leaves the entries of its inner rules.
  if (levels != 0 && depth_.fits(levels) && (levels == 1 || !track_)) {
    if (aborted_) return false;
    depth_.reach(levels);
    work_ += levels;
    if (track_ && !atomic_) record_failure(R, pos_, recorded_at(pos_));
    return false;
  }
  return (this->*Fn)();
}

template <class F>
QUARLEN_INLINE bool Recognizer::rule(Rule r, F&& body) {
  if (aborted_) {
    if constexpr (kHasStartTest<std::decay_t<F>>) {
      if (probing_) {
        int c = at_end() ? -1 : peek_byte();
        probe_depth_ = body.may_start(c) ? 0 : 1;
      }
    } else if constexpr (kHasFailDepth<std::decay_t<F>>) {
      if (probing_) {
        int d = body.fail_depth(at_end() ? -1 : peek_byte());
        probe_depth_ = d < 0 ? 0 : std::min(d + 1, 255);
      }
    }
    return false;
  }
  if constexpr (kHasStartTest<std::decay_t<F>>) {
    // A body that cannot start here fails without calling any rule: the outcome of entering the
    // rule, failing at once and leaving, without the work.
    if (depth_.fits(1) && !body.may_start(at_end() ? -1 : peek_byte())) {
      depth_.reach(1);
      ++work_;
      if (!atomic_ && track_) record_failure(r, pos_, recorded_at(pos_));
      return false;
    }
  }
  if (atomic_) {
    // Inside an atomic rule: no skip, no pair, no bookkeeping.
    bool ok;
    {
      if (!may_enter(1)) return false;
      Depth::Guard level(depth_, 1);
      ++work_;
      std::uint32_t start = pos_;
      ok = body();
      if (!ok) pos_ = start;
    }
    return ok && !aborted_;
  }
  if (is_memoised(r) && options_.memoise) return memo_rule(r, body);
  return plain_rule(r, body);
}

template <class F>
QUARLEN_INLINE bool Recognizer::plain_rule(Rule r, F&& body) {
  std::uint32_t start;
  std::size_t noted, index;
  bool ok;
  {
    // The rule's level lasts as long as its body.
    if (!may_enter(1)) return false;
    Depth::Guard level(depth_, 1);
    ++work_;
    start = pos_;
    noted = track_ ? recorded_at(start) : 0;
    index = pairs_.size();
    pairs_.push_back(PairRecord::single(r, start, start, 0));
    // Only reached in normal context, which an atomic rule leaves for its body alone.
    const bool atomic_rule = rule_kind(r) == RuleKind::Atomic;
    if (atomic_rule) atomic_ = true;
    ok = body();
    if (atomic_rule) atomic_ = false;
  }
  if (aborted_) return false;
  if (ok) {
    if (keep_pairs_) {
      PairRecord& pair = pairs_[index];
      pair.end = pos_;
      pair.subtree_end = static_cast<std::uint32_t>(pairs_.size());
    } else {
      // A run that keeps no pairs holds those of the rules it is inside, and no more.
      drop_pairs(index);
    }
    return true;
  }
  pos_ = start;
  drop_pairs(index);
  if (track_) record_failure(r, start, noted);
  return false;
}

template <class F>
bool Recognizer::memo_rule(Rule r, F&& body) {
  std::uint32_t slot = memo_get(r, pos_);
  // A run that keeps no pairs stores a result without moving any, so it stores from the first
  // run on: an alternative that reads a long text again then replays it instead.
  if (slot == 0 && !memo_on_first_run(r) && keep_pairs_) {
    // Stored only from the second run at a position on: note the first.
    std::uint32_t start = pos_;
    bool ok = plain_rule(r, body);
    if (!aborted_) memo_mark(r, start);
    return ok;
  }
  if (slot != 0 && slot != kMemoVisited && memo_reusable(memo_->entries[slot - 1])) {
    return memo_replay(slot - 1);
  }
  return track_ ? memo_run_tracked(r, body) : memo_run_untracked(r, body);
}

inline bool Recognizer::memo_reusable(const MemoEntry& e) const {
  // A stored result is reused only where a fresh run could not reach the depth limit; a run that
  // would is repeated, so it fails exactly where it would have.
  return depth_.fits(e.depth_above);
}

inline bool Recognizer::memo_replay(std::uint32_t entry) {
  const MemoEntry& e = memo_->entries[entry];
  work_ += e.records + 1;
  depth_.reach(e.depth_above);
  if (e.ok) {
    const auto base = static_cast<std::uint32_t>(pairs_.size());
    if (!e.holds_stored && e.pair_count <= options_.copy_results_up_to) {
      // A small result that holds no stored one is copied (see copy_results_up_to).
      const PairRecord* cached = memo_->pairs.data() + e.pair_begin;
      for (std::uint32_t i = 0; i < e.pair_count; ++i) {
        PairRecord pair = cached[i];
        pair.subtree_end += base;
        pairs_.push_back(pair);
      }
    } else {
      pairs_.push_back(stored_record(entry, base));
      has_stored_ = true;
    }
    pos_ = e.end;
  }
  if (e.group != kSingle) {
    if (e.attempt > attempt_) {
      expected_.resize(exp_base_);
      attempt_ = e.attempt;
    }
    if (e.attempt == attempt_) {
      expected_.push_back(Expected{Rule::EOI, e.group, groups_[e.group].count});
    }
  }
  return e.ok;
}

QUARLEN_INLINE Recognizer::MemoRunStart Recognizer::memo_run_open() {
  return MemoRunStart{pos_, work_, pairs_.size()};
}

template <class F>
QUARLEN_INLINE bool Recognizer::measured_rule(Rule r, F& body, std::uint32_t& depth_above) {
  Depth::Mark mark(depth_);
  bool ok = plain_rule(r, body);
  depth_above = mark.above();
  return ok;
}

template <class F>
bool Recognizer::memo_run_untracked(Rule r, F&& body) {
  const MemoRunStart s = memo_run_open();

  std::uint32_t depth_above;
  bool ok = measured_rule(r, body, depth_above);

  if (!aborted_ && work_ - s.work >= options_.memo_min_work) {
    std::uint32_t count = ok ? static_cast<std::uint32_t>(pairs_.size() - s.first_pair) : 0;
    memo_store(r, s.pos, MemoEntry{ok, pos_, 0, count, 0, kSingle, depth_above}, s.first_pair);
  }
  return ok;
}

template <class F>
bool Recognizer::memo_run_tracked(Rule r, F&& body) {
  const MemoRunStart s = memo_run_open();
  const Frame outer = open_frame();

  std::uint32_t depth_above;
  bool ok = measured_rule(r, body, depth_above);

  std::uint32_t inner_attempt = attempt_;
  std::size_t inner_count = expected_.size() - exp_base_;
  if (!aborted_ && work_ - s.work >= options_.memo_min_work) {
    MemoEntry e{};
    e.ok = ok;
    e.end = pos_;
    e.pair_count = ok ? static_cast<std::uint32_t>(pairs_.size() - s.first_pair) : 0;
    e.attempt = inner_attempt;
    e.group = kSingle;
    if (inner_count > 0) {
      // The frame's entries become one group, both in the cache and in the caller's list.
      e.group = store_group(exp_base_);
      expected_.resize(exp_base_);
      expected_.push_back(Expected{Rule::EOI, e.group, groups_[e.group].count});
      inner_count = 1;
    }
    e.depth_above = depth_above;
    memo_store(r, s.pos, e, s.first_pair);
  }
  close_frame(outer, inner_attempt, inner_count);
  return ok;
}

// Runs in a bookkeeping frame of its own start from "no failure yet". Every failure inside lies at
// or after the frame's start, so merging the frame's outcome into the caller's bookkeeping gives
// exactly what a run straight on the caller's bookkeeping gives.
inline Recognizer::Frame Recognizer::open_frame() {
  Frame outer{attempt_, exp_base_};
  attempt_ = 0;
  exp_base_ = expected_.size();
  return outer;
}

inline void Recognizer::close_frame(const Frame& outer, std::uint32_t inner_attempt,
                                    std::size_t inner_count) {
  std::size_t frame_base = exp_base_;
  exp_base_ = outer.base;
  if (inner_count == 0 || inner_attempt < outer.attempt) {
    expected_.resize(frame_base);
    attempt_ = outer.attempt;
  } else if (inner_attempt > outer.attempt) {
    expected_.erase(expected_.begin() + static_cast<std::ptrdiff_t>(outer.base),
                    expected_.begin() + static_cast<std::ptrdiff_t>(frame_base));
    attempt_ = inner_attempt;
  } else {
    attempt_ = outer.attempt;
  }
}

template <class First, class More>
QUARLEN_INLINE bool Recognizer::run_chain(First& first, More& more, bool prefix_form) {
  std::uint32_t p = pos_;
  std::size_t n = pairs_.size();
  bool ok;
  {
    Depth::Mark mark(depth_);
    std::uint32_t links = 0;
    if (prefix_form) {
      // prefix* operand
      auto counted = [&] {
        if (!first()) return false;
        ++links;
        return true;
      };
      ok = seq([&] { return star(counted)(); }, [&] { return more(); })();
    } else {
      // first more*, the same as the sequence first skip more* (the skip stays consumed).
      ok = first();
      if (ok) links = chain_links(more);
    }
    if (ok && !depth_.links_fit(links)) abort_deep();
    mark.add_links(links);
  }
  if (aborted_ || !ok) {
    pos_ = p;
    drop_pairs(n);
    return false;
  }
  return true;
}

template <class More>
QUARLEN_INLINE std::uint32_t Recognizer::chain_links(More&& more) {
  skip();
  if (!more()) return 0;
  std::uint32_t links = 1;
  for (;;) {
    if (!depth_.links_fit(links)) break;
    std::uint32_t q = pos_;
    skip();
    if (!more()) {
      pos_ = q;
      break;
    }
    ++links;
  }
  return links;
}

}  // namespace quarlen::parser::detail
