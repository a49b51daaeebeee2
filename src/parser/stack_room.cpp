#include "parser/stack_room.h"

#include <fcntl.h>
#include <linux/futex.h>
#include <pthread.h>
#include <sys/resource.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <ctime>
#include <new>
#include <optional>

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

namespace {

// The main thread's stack, which the kernel grows as it is touched, from its top down to what
// the stack limit (RLIMIT_STACK) allows. Sets `found` and answers when `frame` lies on it;
// returns nullopt for a frame elsewhere (the main thread runs on a stack of the program's own, or
// this process was forked from another thread, whose stack it kept).
std::optional<bool> main_stack_room(std::uintptr_t frame, stack_room_detail::Window& found) {
  if (syscall(SYS_gettid) != getpid()) return std::nullopt;
  const auto top = reinterpret_cast<std::uintptr_t>(__libc_stack_end);
  rlimit limit{};
  const bool limited = getrlimit(RLIMIT_STACK, &limit) == 0 && limit.rlim_cur != RLIM_INFINITY;
  const std::uintptr_t span = limited ? limit.rlim_cur : kUnlimitedStackSpan;
  if (frame > top || top - frame > span) return std::nullopt;
  std::uintptr_t floor = top - span;
  if (limited) {
    floor = limit.rlim_cur > kArgumentRoom && top > limit.rlim_cur
                ? top - limit.rlim_cur + kArgumentRoom
                : top;
  }
  if (frame < floor || frame - floor < kStackRoom) return false;
  // Touching the pages one by one from the parse would fault where the kernel refuses; asking
  // for the lowest one in a system call first maps the whole room at once (a stack mapping grows
  // as one piece) or fails cleanly. Once mapped, the stack never shrinks.
  const std::uintptr_t target = (frame - kStackRoom) & ~(kPage - 1);
  if (!map_stack_down_to(target)) {
    if (stack_growth_may_be_refused()) throw std::bad_alloc();
    // The kernel would grow the stack on a fault, but this answer came from something that keeps
    // the stack in its own hands (a machine emulator such as valgrind answers EFAULT for a page
    // it has not grown yet): the room is there, and it is asked for again next time.
    return true;
  }
  found = {target + kStackRoom, top - (target + kStackRoom)};
  return true;
}

// Any other thread's stack, mapped whole when the thread started.
bool thread_stack_room(std::uintptr_t frame, stack_room_detail::Window& found) {
  pthread_attr_t attributes;
  if (pthread_getattr_np(pthread_self(), &attributes) != 0) return false;
  void* base = nullptr;
  std::size_t size = 0;
  const bool known = pthread_attr_getstack(&attributes, &base, &size) == 0;
  pthread_attr_destroy(&attributes);
  if (!known) return false;
  const auto low = reinterpret_cast<std::uintptr_t>(base);
  // A frame off the thread's stack runs on one the program made itself, of unknown extent.
  if (frame < low || frame - low > size || frame - low < kStackRoom) return false;
  found = {low + kStackRoom, size - kStackRoom};
  return true;
}

}  // namespace

namespace stack_room_detail {

thread_local constinit Window window{0, 0};

bool check_outside_window(std::uintptr_t frame) {
  Window found = window;
  std::optional<bool> on_main = main_stack_room(frame, found);
  const bool room = on_main ? *on_main : thread_stack_room(frame, found);
  window = found;
  return room;
}

}  // namespace stack_room_detail

}  // namespace quarlen::parser
