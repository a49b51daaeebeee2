#pragma once

// Whether the calling thread's stack has room for the deepest text a parse accepts. Every way in
// from Python asks this before it parses or validates, and runs the work on a thread with room
// where the answer is no. The answer comes from a window the thread keeps, so that a caller with
// room pays two loads and a comparison.

#include <cstddef>
#include <cstdint>

#include "parser/recognizer.h"

namespace quarlen::parser {

// A pool thread's stack: the smallest a validation runs on, which the nesting limit is set for.
inline constexpr std::size_t kPoolThreadStack = std::size_t{2} << 20;

// The most stack that the deepest accepted text takes in any stage that recurses over it (the
// recognizer, the tree builder, the validator, the name walk), counted from the start of the
// thread that runs it: half a pool thread's stack, three quarters in builds whose instrumentation
// takes several times the stack per frame. test_nesting_stack holds every stage to it.
#ifdef QUARLEN_INSTRUMENTED_STACK
inline constexpr std::size_t kDeepestTextStack = kPoolThreadStack / 4 * 3;
#else
inline constexpr std::size_t kDeepestTextStack = kPoolThreadStack / 2;
#endif

// The room asked for below the caller: the deepest text's stack and the frames between the
// caller and where the stages start.
inline constexpr std::size_t kStackRoom = kDeepestTextStack + (std::size_t{64} << 10);

namespace stack_room_detail {

// Frames from `low` to `low + span` have kStackRoom of this thread's stack below them, mapped.
// Empty (a span that no frame fits) until the thread's first check finds its stack.
struct Window {
  std::uintptr_t low;
  std::uintptr_t span;
};
extern thread_local constinit Window window;

bool check_outside_window(std::uintptr_t frame);

}  // namespace stack_room_detail

// Whether a parse or validation of any text may run from here on the calling thread: true when
// kStackRoom below the caller lies within the thread's stack and is mapped. The first call on a
// thread finds its stack; on the main thread, whose stack the kernel grows page by page as it is
// touched, it also asks the kernel for the pages of the room at once (again only when a caller
// reaches lower than any before), since under an address-space limit (RLIMIT_AS) a page refused
// to a fault ends the process with a signal. Later calls compare with the window they found.
//
// False on a thread whose stack is too small (a small `threading.stack_size`, or a main thread
// under a small `ulimit -s`), and on a stack the program made itself (a fiber), whose extent is
// not known: the work has to run on a thread with room. Throws std::bad_alloc where the system
// refuses the main thread's stack the pages of the room for want of memory.
inline bool stack_has_room() {
  const auto frame = reinterpret_cast<std::uintptr_t>(__builtin_frame_address(0));
  const stack_room_detail::Window& window = stack_room_detail::window;
  if (frame - window.low <= window.span) return true;
  return stack_room_detail::check_outside_window(frame);
}

// Whether the system may refuse to grow the main thread's stack for want of memory: under an
// address-space limit or strict overcommit accounting. Elsewhere a refusal to map the pages
// ahead says nothing about memory, and stack_has_room throws only where this holds.
bool stack_growth_may_be_refused();

}  // namespace quarlen::parser
