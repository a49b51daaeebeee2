// The stack room check: which stacks have room for the deepest text, that a caller with room asks
// the system nothing, and that a stack the program made itself is not taken for a lack of memory.
#include <dlfcn.h>
#include <gtest/gtest.h>
#include <pthread.h>
#include <sys/mman.h>
#include <sys/resource.h>
#include <ucontext.h>

#include <algorithm>
#include <atomic>
#include <cstddef>
#include <cstdio>
#include <exception>
#include <functional>

#include "parser/stack_room.h"
#include "thread_pool.h"

// The check's looks at the system, counted: the main thread's reads its stack limit, any other
// thread's asks for its stack's extent. The test program's own definitions stand in for the C
// library's, count the call and hand it on.
std::atomic<int> stack_looks{0};

extern "C" int getrlimit(__rlimit_resource_t resource, rlimit* limit) noexcept {
  using Real = int (*)(__rlimit_resource_t, rlimit*);
  static const auto real = reinterpret_cast<Real>(dlsym(RTLD_NEXT, "getrlimit"));
  if (resource == RLIMIT_STACK) ++stack_looks;
  return real(resource, limit);
}

extern "C" int pthread_getattr_np(pthread_t thread, pthread_attr_t* attributes) noexcept {
  using Real = int (*)(pthread_t, pthread_attr_t*);
  static const auto real = reinterpret_cast<Real>(dlsym(RTLD_NEXT, "pthread_getattr_np"));
  ++stack_looks;
  return real(thread, attributes);
}

namespace {

using quarlen::parser::kPoolThreadStack;
using quarlen::parser::stack_has_room;

// The pool's threads are the ones the nesting limit is set for.
static_assert(kPoolThreadStack == quarlen::ThreadPool::kStackSize);

// Runs `body` on a new thread with a stack of exactly `size` bytes, mapped by the test (the C
// library may hand a thread asking for a size a larger stack it keeps from an ended thread), and
// waits for it.
void on_thread_with_stack(std::size_t size, const std::function<void()>& body) {
  void* stack =
      mmap(nullptr, size, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS | MAP_STACK, -1, 0);
  ASSERT_NE(stack, MAP_FAILED);
  pthread_attr_t attributes;
  ASSERT_EQ(pthread_attr_init(&attributes), 0);
  ASSERT_EQ(pthread_attr_setstack(&attributes, stack, size), 0);
  pthread_t thread;
  auto call = [](void* arg) -> void* {
    (*static_cast<const std::function<void()>*>(arg))();
    return nullptr;
  };
  ASSERT_EQ(pthread_create(&thread, &attributes, call, const_cast<std::function<void()>*>(&body)),
            0);
  pthread_join(thread, nullptr);
  pthread_attr_destroy(&attributes);
  munmap(stack, size);
}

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

struct ThreadRow {
  std::size_t stack;
  bool room;
};

class StackRoomOnAThread : public testing::TestWithParam<ThreadRow> {};

// A thread has room when its whole stack, less what the thread has used, holds the deepest
// text's; a pool thread's does.
TEST_P(StackRoomOnAThread, HasRoomAsItsStackAllows) {
  bool room = !GetParam().room;
  on_thread_with_stack(GetParam().stack, [&] { room = stack_has_room(); });
  EXPECT_EQ(room, GetParam().room);
}

INSTANTIATE_TEST_SUITE_P(Stacks, StackRoomOnAThread,
                         testing::Values(ThreadRow{std::size_t{64} << 10, false},
                                         ThreadRow{kPoolThreadStack / 2, false},
                                         ThreadRow{kPoolThreadStack, true},
                                         ThreadRow{8 * kPoolThreadStack, true}));

// The first check on a thread looks at the system; every later one from no deeper a frame is
// answered by the window it found. Both kinds of stack, 1,000 checks each: one look.
TEST(StackRoom, ACallerWithRoomLooksOnceAThread) {
  auto thousand_checks = [](int& looks, bool& room) {
    quarlen::parser::stack_room_detail::window = {0, 0};
    const int before = stack_looks.load();
    room = true;
    for (int i = 0; i < 1000; ++i) room = stack_has_room() && room;
    looks = stack_looks.load() - before;
  };
  int looks = -1;
  bool room = false;
  thousand_checks(looks, room);
  EXPECT_TRUE(room);
  EXPECT_EQ(looks, 1) << "main thread";
  on_thread_with_stack(kPoolThreadStack, [&] { thousand_checks(looks, room); });
  EXPECT_TRUE(room);
  EXPECT_EQ(looks, 1) << "a pool-sized thread";
}

// A program may run the main thread on a stack of its own (a coroutine or fiber library). Below
// such a stack lies whatever the program mapped there, or nothing: that is not a lack of memory,
// so nothing is thrown; as its extent is not known, it is not taken to have room. The test's
// stack has a hole below it where the room would reach.
constexpr std::size_t kOwnStack = std::size_t{256} << 10;
constexpr std::size_t kHole = quarlen::parser::kStackRoom + (std::size_t{1} << 20);
ucontext_t caller;
ucontext_t fiber;
std::exception_ptr failure;
bool room_on_own_stack = true;

void on_own_stack() {
  try {
    room_on_own_stack = stack_has_room();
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
// decides how far the main thread's stack may reach.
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
    room_on_own_stack = true;
    run_on_own_stack();
    EXPECT_FALSE(failure) << "the check threw on a stack of the program's own, soft limit " << soft;
    EXPECT_FALSE(room_on_own_stack);
  }
  ASSERT_EQ(setrlimit(RLIMIT_STACK, &before), 0);
}

}  // namespace
