// Making room on the main thread's stack: what a parse on another stack must not be refused for.
#include <gtest/gtest.h>
#include <sys/mman.h>
#include <sys/resource.h>
#include <ucontext.h>

#include <algorithm>
#include <cstddef>
#include <cstdio>
#include <exception>
#include <variant>

#include "parser/parse.h"
#include "parser/stack_room.h"
#include "thread_pool.h"

namespace {

using quarlen::parser::reserve_stack;

// The main thread is given the room a pool thread has, which the nesting limit is set for.
static_assert(quarlen::parser::kDeepestTextStack == quarlen::ThreadPool::kStackSize);

// Only an address-space limit or strict accounting may refuse a stack more pages; an answer of
// EFAULT elsewhere (from an emulator that grows the stack itself) is no lack of memory.
TEST(StackRoom, GrowthMayBeRefusedOnlyUnderALimitOrStrictAccounting) {
  rlimit before{};
  ASSERT_EQ(getrlimit(RLIMIT_AS, &before), 0);
  if (before.rlim_cur == RLIM_INFINITY) {
    FILE* mode = std::fopen("/proc/sys/vm/overcommit_memory", "r");
    const bool strict = mode != nullptr && std::fgetc(mode) == '2';
    if (mode != nullptr) std::fclose(mode);
    EXPECT_EQ(quarlen::parser::stack_growth_may_be_refused(), strict);
  }
  rlimit limited = before;
  limited.rlim_cur = std::min<rlim_t>(before.rlim_max, rlim_t{1} << 46);
  ASSERT_EQ(setrlimit(RLIMIT_AS, &limited), 0);
  EXPECT_TRUE(quarlen::parser::stack_growth_may_be_refused());
  ASSERT_EQ(setrlimit(RLIMIT_AS, &before), 0);
}

TEST(StackRoom, MainThreadStackIsReserved) {
  EXPECT_NO_THROW(reserve_stack());
}

// A program may run the main thread on a stack of its own (a coroutine or fiber library). Below
// such a stack lies whatever the program mapped there, or nothing: that is not a lack of memory,
// so nothing is reserved and nothing is thrown. The test's stack has a hole below it where
// kDeepestTextStack would reach.
constexpr std::size_t kOwnStack = std::size_t{256} << 10;
constexpr std::size_t kHole = quarlen::parser::kDeepestTextStack + (std::size_t{1} << 20);
ucontext_t caller;
ucontext_t fiber;
std::exception_ptr failure;
bool parsed = false;

void on_own_stack() {
  try {
    reserve_stack();
    parsed = std::holds_alternative<quarlen::parser::ast::CypherQuery>(
        quarlen::parser::parse("MATCH (n) RETURN n"));
  } catch (...) {
    failure = std::current_exception();
  }
}

// Runs on_own_stack on a stack mapped by the test, with a hole below it.
void run_on_own_stack() {
  void* region =
      mmap(nullptr, kHole + kOwnStack, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  if (region == MAP_FAILED) return;
  munmap(region, kHole);
  void* stack = static_cast<char*>(region) + kHole;
  getcontext(&fiber);
  fiber.uc_stack.ss_sp = stack;
  fiber.uc_stack.ss_size = kOwnStack;
  fiber.uc_link = &caller;
  makecontext(&fiber, on_own_stack, 0);
  swapcontext(&caller, &fiber);
  munmap(stack, kOwnStack);
}

// Under the process's stack limit and with the highest it may set (none, for root): the limit
// decides how far the main thread's stack may reach, and it is read on each call.
TEST(StackRoom, OwnStackOfTheMainThreadIsLeftAlone) {
#if defined(__SANITIZE_ADDRESS__)
  GTEST_SKIP() << "AddressSanitizer reports every switch to a stack of the program's own";
#endif
  rlimit before{};
  ASSERT_EQ(getrlimit(RLIMIT_STACK, &before), 0);
  for (rlim_t soft : {before.rlim_cur, before.rlim_max}) {
    rlimit limit = before;
    limit.rlim_cur = soft;
    ASSERT_EQ(setrlimit(RLIMIT_STACK, &limit), 0);
    failure = nullptr;
    parsed = false;
    run_on_own_stack();
    EXPECT_FALSE(failure) << "reserve_stack threw on a stack of the program's own, soft limit "
                          << soft;
    EXPECT_TRUE(parsed);
  }
  ASSERT_EQ(setrlimit(RLIMIT_STACK, &before), 0);
}

}  // namespace
