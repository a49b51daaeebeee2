#include "parser/stack_room.h"

#include <fcntl.h>
#include <linux/futex.h>
#include <sys/resource.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <ctime>
#include <new>

// Where glibc noted the top of the main thread's stack at start-up.
extern "C" void* __libc_stack_end;

namespace quarlen::parser {

namespace {

constexpr std::uintptr_t kPage = 4096;
// Between the top of the stack as glibc notes it and the end of the kernel's mapping lie the
// program's arguments and environment; a stack limit is kept this far off to allow for them.
constexpr std::uintptr_t kArgumentRoom = std::uintptr_t{256} << 10;
// With no stack limit, how far below its top the main thread's stack is taken to reach. The
// kernel then places other mappings from the bottom of the address space up, far below this.
constexpr std::uintptr_t kUnlimitedStackSpan = std::uintptr_t{64} << 30;

// The lowest address of the main thread's stack known to be mapped; only that thread uses it.
std::uintptr_t reserved_low = UINTPTR_MAX;

bool on_main_thread() {
  thread_local const bool main = syscall(SYS_gettid) == getpid();
  return main;
}

// Reads the word at `address` in the kernel, which maps a stack page there as a fault in the
// program would, but answers EFAULT instead of raising SIGSEGV when it may not. A futex wait
// that expects a value other than the word's returns at once (EAGAIN), and with a zero timeout
// it returns at once in any case; nothing is written.
bool map_stack_down_to(std::uintptr_t address) {
  const timespec zero{0, 0};
  long rc = syscall(SYS_futex, reinterpret_cast<std::uint32_t*>(address), FUTEX_WAIT_PRIVATE, 1u,
                    &zero, nullptr, 0);
  return rc == 0 || errno != EFAULT;
}

}  // namespace

bool stack_growth_may_be_refused() {
  rlimit limit{};
  if (getrlimit(RLIMIT_AS, &limit) == 0 && limit.rlim_cur != RLIM_INFINITY) return true;
  // Strict accounting (vm.overcommit_memory = 2) charges every page a stack grows by.
  const int fd = open("/proc/sys/vm/overcommit_memory", O_RDONLY | O_CLOEXEC);
  if (fd < 0) return false;
  char mode = 0;
  const bool strict = read(fd, &mode, 1) == 1 && mode == '2';
  close(fd);
  return strict;
}

void reserve_stack() {
  // Touching the pages one by one from the parse would fault where the kernel refuses; asking
  // for the lowest one in a system call first maps the whole range at once (a stack mapping
  // grows as one piece) or fails cleanly. Once mapped, the stack never shrinks, so this costs a
  // system call only when the caller's stack reaches lower than ever before.
  if (!on_main_thread()) return;
  const auto frame = reinterpret_cast<std::uintptr_t>(__builtin_frame_address(0));
  const auto top = reinterpret_cast<std::uintptr_t>(__libc_stack_end);
  if (frame < kDeepestTextStack + kPage) return;
  std::uintptr_t target = (frame - kDeepestTextStack) & ~(kPage - 1);
  // Between what is mapped already and the top, the caller is on the main thread's stack and
  // has its room: the common case, which asks the system nothing.
  if (frame <= top && target >= reserved_low) return;
  rlimit limit{};
  const bool limited = getrlimit(RLIMIT_STACK, &limit) == 0 && limit.rlim_cur != RLIM_INFINITY;
  // Only the stack that the kernel grows for the main thread is mapped here. A program may run
  // the main thread on a stack of its own (a fiber, a coroutine), which it mapped whole; what
  // lies below that one is none of the parse's business, and a hole there is no lack of memory.
  const std::uintptr_t span = limited ? limit.rlim_cur : kUnlimitedStackSpan;
  if (frame > top || top - frame > span) return;
  // The stack's own limit (RLIMIT_STACK) is the program's choice: within it, as much as it
  // allows is asked for, and a refusal there is not taken for a lack of memory.
  bool within_stack_limit = true;
  if (limited) {
    const std::uintptr_t allowed = limit.rlim_cur > kArgumentRoom && top > limit.rlim_cur
                                       ? top - limit.rlim_cur + kArgumentRoom
                                       : top;
    if (target < allowed) {
      target = (allowed + kPage - 1) & ~(kPage - 1);
      within_stack_limit = false;
      if (target >= frame) return;
    }
  }
  if (map_stack_down_to(target)) {
    reserved_low = target;
  } else if (within_stack_limit && stack_growth_may_be_refused()) {
    throw std::bad_alloc();
  }
  // Else the kernel would grow the stack on a fault, but this answer came from something that
  // keeps the stack in its own hands (a machine emulator such as valgrind answers EFAULT for a
  // page it has not grown yet): the parse goes on as it would have without asking.
}

}  // namespace quarlen::parser
