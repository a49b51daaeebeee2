#pragma once

// Room on the calling thread's stack for the deepest text a parse accepts, made available before
// the parse needs it.

#include <cstddef>

namespace quarlen::parser {

// The stack that the deepest accepted text takes through every stage that recurses over it (the
// recognizer, the tree builder, the validator, the name walk): a pool thread's 2 MiB, which the
// nesting limit is set for.
inline constexpr std::size_t kDeepestTextStack = std::size_t{2} << 20;

// Makes sure that kDeepestTextStack of stack below the caller is mapped, or throws
// std::bad_alloc. Only the main thread's stack grows on demand: the kernel maps a page of it
// when the page is first touched, and under an address-space limit (RLIMIT_AS) it may refuse,
// which ends the process with a signal deep inside a parse. Other threads' stacks are mapped
// whole when the thread starts, so there this does nothing.
void reserve_stack();

// Whether the system may refuse to grow the main thread's stack for want of memory: under an
// address-space limit or strict overcommit accounting. Elsewhere a refusal to map the pages
// ahead says nothing about memory, and reserve_stack throws only where this holds.
bool stack_growth_may_be_refused();

}  // namespace quarlen::parser
