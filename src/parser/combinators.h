#pragma once

// The parsing expressions the grammar's rules are written with: literals, words, character
// classes, sequence, ordered choice, e?, e+, !e, rule calls, chains of operator links and bodies
// entered further levels deep, each a callable that returns whether it matched and consumes
// nothing and leaves no pair when it fails. Besides running, each answers whether it may start at
// a given next byte (`may_start`) or how many rule levels it enters before it surely fails there
// (`fail_depth`), which the recognizer reads off into its start table. They are written against
// the recognizer of grammar.h (`P`), whose rule entry, depth and pair handling they call; its
// factories (`seq`, `alt`, `QR` ...) build them.

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <string_view>
#include <tuple>
#include <type_traits>
#include <utility>

#include "parser/blanks.h"
#include "parser/rule.h"

// The combinators and the rule-entry code are folded into each rule's function, so that a rule
// costs one call however many parsing expressions its body is made of.
#define QUARLEN_INLINE [[gnu::always_inline]] inline

namespace quarlen::parser::detail::peg {

// Expressions that begin with a literal or a character class carry `may_start(c)`, false when
// they cannot match at a text whose next byte is c (-1 at the end). A rule whose body cannot
// start there fails at once, without entering its body.
template <class F>
inline constexpr bool kHasStartTest = requires(const F& f) { f.may_start(0); };
// `fail_depth(c)`, on expressions that begin with rule calls: the rule levels entered before
// the expression fails at a text whose next byte is c without consuming anything, or -1 when
// it may get further.
template <class F>
inline constexpr bool kHasFailDepth = requires(const F& f) { f.fail_depth(0); };
template <class F>
int fail_depth_of(const F& f, int c) {
  if constexpr (kHasStartTest<F>) {
    return f.may_start(c) ? -1 : 0;
  } else if constexpr (kHasFailDepth<F>) {
    return f.fail_depth(c);
  } else {
    return -1;
  }
}
// Bytes at which the implicit skip may move.
inline bool may_skip(int c) {
  return c == '/' || (c >= 0 && is_blank(static_cast<unsigned char>(c)));
}
// Whether c can begin ^"x" (upper-case letters match in either case).
inline bool starts_word(std::string_view s, int c) {
  if (s.empty()) return true;
  unsigned char w = static_cast<unsigned char>(s[0]);
  return c >= 0 && (w >= 'A' && w <= 'Z' ? (c & 0xDF) == w : c == w);
}

template <class P>
struct Lit {
  P* self;
  std::string_view s;
  QUARLEN_INLINE bool operator()() const { return self->lit(s); }
  bool may_start(int c) const { return s.empty() || c == static_cast<unsigned char>(s[0]); }
};
template <class P>
struct Word {
  P* self;
  std::string_view s;
  bool bounded;  // followed by !IDCHAR, tested right after the word
  QUARLEN_INLINE bool operator()() const {
    std::uint32_t p = self->pos_;
    if (self->kw(s) && (!bounded || self->no_idchar())) return true;
    self->pos_ = p;
    return false;
  }
  bool may_start(int c) const { return starts_word(s, c); }
};
template <class P, class Pred>
struct Cls {
  P* self;
  Pred pred;
  QUARLEN_INLINE bool operator()() const { return self->cls(pred); }
  bool may_start(int c) const { return c >= 0 && pred(static_cast<unsigned char>(c)); }
};
// e?: never fails, so it has no start test; a sequence that begins with it uses the inner one.
template <class F>
struct Opt {
  F e;
  QUARLEN_INLINE bool operator()() {
    e();
    return true;
  }
  bool may_start_inner(int c) const {
    if constexpr (kHasStartTest<F>) {
      return e.may_start(c);
    } else {
      return true;
    }
  }
};
template <class P, class F>
struct Notp {
  P* self;
  F e;
  QUARLEN_INLINE bool operator()() {
    std::uint32_t p = self->pos_;
    bool matched = e();
    self->pos_ = p;
    return !matched;
  }
  // Where e surely fails, the lookahead passes without consuming anything.
  int inner_fail_depth(int c) const { return fail_depth_of(e, c); }
};
template <class F>
inline constexpr bool kIsNotp = requires(const F& f) { f.inner_fail_depth(0); };
template <class F>
inline constexpr bool kIsCall = requires(F& f) { f.at(0); };
template <class F>
inline constexpr bool kIsOpt = requires(const F& f) { f.may_start_inner(0); };

template <class P, class F, class... Fs>
struct Seq {
  P* self;
  F first;
  std::tuple<Fs...> rest;
  QUARLEN_INLINE bool operator()() {
    std::uint32_t p = self->pos_;
    std::size_t n = self->pairs_.size();
    // A first element that fails has taken nothing back that needs restoring.
    if (!first()) return false;
    if (run_rest(std::index_sequence_for<Fs...>{})) return true;
    self->pos_ = p;
    self->drop_pairs(n);
    return false;
  }
  bool may_start(int c) const
    requires kHasStartTest<F>
  {
    return first.may_start(c);
  }
  // e? e2 ...: when e cannot start, the skip runs and e2 is tried at the same byte.
  bool may_start(int c) const
    requires(kIsOpt<F> && sizeof...(Fs) > 0 &&
             kHasStartTest<std::tuple_element_t<0, std::tuple<Fs...>>>)
  {
    return first.may_start_inner(c) || may_skip(c) || std::get<0>(rest).may_start(c);
  }
  int fail_depth(int c) const {
    if constexpr (kIsOpt<F>) {
      if constexpr (sizeof...(Fs) > 0) {
        if (first.may_start_inner(c) || may_skip(c)) return -1;
        return fail_depth_of(std::get<0>(rest), c);
      } else {
        return -1;
      }
    } else if constexpr (kIsNotp<F>) {
      // !e e2 ...: e fails, the skip runs, and e2 is tried at the same byte.
      if constexpr (sizeof...(Fs) > 0) {
        int inner = first.inner_fail_depth(c);
        int next = fail_depth_of(std::get<0>(rest), c);
        if (inner < 0 || next < 0 || may_skip(c)) return -1;
        return std::max(inner, next);
      } else {
        return -1;
      }
    } else {
      return fail_depth_of(first, c);
    }
  }
  template <std::size_t... I>
  QUARLEN_INLINE bool run_rest(std::index_sequence<I...>) {
    return ((self->skip(), std::get<I>(rest)()) && ...);
  }
};
template <class... Fs>
struct Alt {
  std::tuple<Fs...> alternatives;
  QUARLEN_INLINE bool operator()() { return run(std::index_sequence_for<Fs...>{}); }
  template <std::size_t... I>
  QUARLEN_INLINE bool run(std::index_sequence<I...>) {
    if constexpr ((kIsCall<Fs> && ...)) {
      // A failed alternative consumes nothing, so every call is made at the same byte.
      int slot = std::get<0>(alternatives).self->next_slot();
      return (std::get<I>(alternatives).at(slot) || ...);
    } else {
      return (std::get<I>(alternatives)() || ...);
    }
  }
  bool may_start(int c) const
    requires(kHasStartTest<Fs> && ...)
  {
    return std::apply([c](const Fs&... e) { return (e.may_start(c) || ...); }, alternatives);
  }
  int fail_depth(int c) const {
    int deepest = 0;
    bool known = std::apply(
        [c, &deepest](const Fs&... e) {
          return ((deepest = std::max(deepest, fail_depth_of(e, c)), fail_depth_of(e, c) >= 0) &&
                  ...);
        },
        alternatives);
    return known ? deepest : -1;
  }
};
template <class P, class F>
struct Plus {
  P* self;
  F e;
  QUARLEN_INLINE bool operator()() {
    if (!e()) return false;
    self->skip();
    self->repeat(e);
    return true;
  }
  bool may_start(int c) const
    requires kHasStartTest<F>
  {
    return e.may_start(c);
  }
  int fail_depth(int c) const { return fail_depth_of(e, c); }
};
// A rule call as an element of a parsing expression. It has no start test of its own: a rule
// whose body starts with further rule calls goes deeper than one level before it fails, and
// that depth counts towards the nesting limit.
template <class P, Rule R, bool (P::*Fn)()>
struct Call {
  P* self;
  QUARLEN_INLINE bool operator()() const { return self->template call<R, Fn>(self->next_slot()); }
  // The call at a text whose next byte is in `slot` (see next_slot).
  QUARLEN_INLINE bool at(int slot) const { return self->template call<R, Fn>(slot); }
  int fail_depth(int c) const {
    int d = self->starts_->depth(R, c < 0 ? 256 : c);
    return d == 0 ? -1 : d;
  }
};
// A body written as code rather than with the combinators, with the start test `pred` on its
// first byte; `f` must fail where `pred` rejects the byte.
template <class Pred, class F>
struct Guarded {
  Pred pred;
  F f;
  QUARLEN_INLINE bool operator()() { return f(); }
  bool may_start(int c) const { return c >= 0 && pred(static_cast<unsigned char>(c)); }
};
// e, entered `levels` further levels deep before its rules: for the nesting whose stages take
// more stack per level than its rule calls count (see kCallSubqueryWeight). Only ever used after
// text was consumed, so no start test ever stops short of it.
template <class P, class F>
struct Deeper {
  P* self;
  std::uint32_t levels;
  F e;
  QUARLEN_INLINE bool operator()() { return self->run_deeper(levels, e); }
};
// first (more)*, where every `more` is one further link of a chain that the tree builder folds
// into nested nodes. The deepest operand plus the number of links must stay within the limit.
template <class P, class First, class More>
struct Chain {
  P* self;
  First first;
  More more;
  bool prefix_form;
  QUARLEN_INLINE bool operator()() { return self->run_chain(first, more, prefix_form); }
  int fail_depth(int c) const {
    if (!prefix_form) return fail_depth_of(first, c);
    // prefix* operand: the prefix fails, the skip runs, and the operand is tried.
    int prefix = fail_depth_of(first, c);
    int operand = fail_depth_of(more, c);
    if (prefix < 0 || operand < 0 || may_skip(c)) return -1;
    return std::max(prefix, operand);
  }
};

}  // namespace quarlen::parser::detail::peg

namespace quarlen::parser::detail {
using peg::fail_depth_of;
using peg::kHasFailDepth;
using peg::kHasStartTest;
using peg::may_skip;
}  // namespace quarlen::parser::detail
