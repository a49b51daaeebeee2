#pragma once

// Helpers shared by the C++ tests: a thread with a pool thread's stack, repeated text, a run's
// full result as text, and hand-made pair trees for driving the builder.

#include <gtest/gtest.h>
#include <pthread.h>
#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "parser/recognizer.h"

namespace support {

// The stack size of a worker thread of the module's pool.
inline constexpr std::size_t kPoolStack = 2 * 1024 * 1024;

// Runs `body` on a thread with the stack size of a pool thread and waits for it.
inline void run_on_small_stack(const std::function<void()>& body) {
  pthread_attr_t attr;
  ASSERT_EQ(pthread_attr_init(&attr), 0);
  ASSERT_EQ(pthread_attr_setstacksize(&attr, kPoolStack), 0);
  pthread_t thread;
  auto call = [](void* arg) -> void* {
    (*static_cast<const std::function<void()>*>(arg))();
    return nullptr;
  };
  ASSERT_EQ(pthread_create(&thread, &attr, call, const_cast<std::function<void()>*>(&body)), 0);
  pthread_join(thread, nullptr);
  pthread_attr_destroy(&attr);
}

// Runs `body` on a thread whose pool-sized stack is painted beforehand, and returns how many
// bytes of it were written: the deepest the thread's stack reached, plus the thread's own
// descriptor and thread-local storage, which the C library keeps at the top of a stack it is
// handed. Below the stack lies an inaccessible page, so an overflow stops the process.
inline std::size_t stack_used(const std::function<void()>& body) {
  constexpr unsigned char kPaint = 0xA5;
  const std::size_t page = static_cast<std::size_t>(sysconf(_SC_PAGESIZE));
  void* map = mmap(nullptr, kPoolStack + page, PROT_READ | PROT_WRITE,
                   MAP_PRIVATE | MAP_ANONYMOUS | MAP_STACK, -1, 0);
  if (map == MAP_FAILED) {
    ADD_FAILURE() << "mmap failed";
    return 0;
  }
  auto* base = static_cast<unsigned char*>(map);
  mprotect(base, page, PROT_NONE);
  unsigned char* stack = base + page;
  std::fill(stack, stack + kPoolStack, kPaint);
  pthread_attr_t attr;
  pthread_attr_init(&attr);
  pthread_attr_setstack(&attr, stack, kPoolStack);
  pthread_t thread;
  auto call = [](void* arg) -> void* {
    (*static_cast<const std::function<void()>*>(arg))();
    return nullptr;
  };
  std::size_t used = 0;
  if (pthread_create(&thread, &attr, call, const_cast<std::function<void()>*>(&body)) == 0) {
    pthread_join(thread, nullptr);
    std::size_t untouched = 0;
    while (untouched < kPoolStack && stack[untouched] == kPaint) ++untouched;
    used = kPoolStack - untouched;
  } else {
    ADD_FAILURE() << "pthread_create failed";
  }
  pthread_attr_destroy(&attr);
  munmap(map, kPoolStack + page);
  return used;
}

// `s` written `n` times.
inline std::string repeat(std::string_view s, int n) {
  std::string out;
  out.reserve(s.size() * static_cast<std::size_t>(n > 0 ? n : 0));
  for (int i = 0; i < n; ++i) out += s;
  return out;
}

// The pairs as the views hand them out (Pair and Inner, as the builder reads them), appended in
// pre-order with subtree_end counted in pairs.
inline void view_pairs(quarlen::parser::Inner inner, std::vector<quarlen::parser::RulePair>& out) {
  for (quarlen::parser::Pair p : inner) {
    std::size_t at = out.size();
    out.push_back(quarlen::parser::RulePair{p.rule(), p.start(), p.end(), 0});
    view_pairs(p.inner(), out);
    out[at].subtree_end = static_cast<std::uint32_t>(out.size());
  }
}

// Everything a run hands out, for comparing two runs: every pair with its span and extent, or
// the failure's position and text form. The pairs are read through the views and must agree with
// the flat list.
inline std::string fingerprint(
    const std::variant<quarlen::parser::PairList, quarlen::parser::SyntaxFailure>& result) {
  using quarlen::parser::rule_name;
  std::string out;
  if (const auto* list = std::get_if<quarlen::parser::PairList>(&result)) {
    std::vector<quarlen::parser::RulePair> viewed;
    view_pairs(list->top(), viewed);
    std::vector<quarlen::parser::RulePair> raw = list->raw();
    bool same = viewed.size() == raw.size();
    for (std::size_t i = 0; same && i < raw.size(); ++i) {
      same = viewed[i].rule == raw[i].rule && viewed[i].start == raw[i].start &&
             viewed[i].end == raw[i].end && viewed[i].subtree_end == raw[i].subtree_end;
    }
    if (!same) return "the views and the flat list disagree\n";
    for (const auto& p : viewed) {
      out += std::string(rule_name(p.rule)) + " " + std::to_string(p.start) + " " +
             std::to_string(p.end) + " " + std::to_string(p.subtree_end) + "\n";
    }
    return out;
  }
  const auto& f = std::get<quarlen::parser::SyntaxFailure>(result);
  return "failure at " + std::to_string(f.position) + "\n" + f.render();
}

// A hand-made pair tree; every pair spans [start, end) of the case's text.
struct N {
  quarlen::parser::Rule rule;
  std::vector<N> kids = {};
  std::uint32_t start = 0;
  std::uint32_t end = 0;
};

// Appends `n` and its inner pairs in the order the recognizer writes them.
inline void flatten(const N& n, std::vector<quarlen::parser::RulePair>& out) {
  std::size_t at = out.size();
  out.push_back(quarlen::parser::RulePair{n.rule, n.start, n.end, 0});
  for (const N& kid : n.kids) flatten(kid, out);
  out[at].subtree_end = static_cast<std::uint32_t>(out.size());
}

// The largest n for which accepts(make(n)) holds, by doubling and then halving the gap; make(1)
// must be accepted. Stops doubling past `cap`.
inline int deepest(const std::function<bool(const std::string&)>& accepts,
                   const std::function<std::string(int)>& make, int cap = 1 << 20) {
  int low = 1, high = 2;
  while (accepts(make(high))) {
    low = high;
    high *= 2;
    if (high > cap) return low;
  }
  while (high - low > 1) {
    int mid = low + (high - low) / 2;
    (accepts(make(mid)) ? low : high) = mid;
  }
  return low;
}

// "accepted" when the recognizer takes the whole text, else the failure's last text line.
inline std::string outcome(const std::string& text) {
  auto result = quarlen::parser::CypherParser::parse(quarlen::parser::Rule::cypher, text);
  if (std::holds_alternative<quarlen::parser::PairList>(result)) return "accepted";
  std::string rendered = std::get<quarlen::parser::SyntaxFailure>(result).render();
  return rendered.substr(rendered.rfind(" = ") + 3);
}

}  // namespace support
