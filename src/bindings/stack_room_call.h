#pragma once

// The core's part of a call, run where the stack has room for the deepest text a parse accepts.

#include <cstddef>
#include <exception>
#include <optional>
#include <utility>

#include "bindings/core.h"
#include "parser/stack_room.h"
#include "thread_pool.h"

namespace quarlen::bindings {

// Runs `work`, which touches no Python object, and returns what it returns: on the calling
// thread when its stack has room for the deepest text (parser::stack_has_room), else on a thread
// of the pool, whose stack the nesting limit is set for, while the calling thread waits with the
// interpreter lock released. The result is the same either way. A failure of `work` is rethrown
// here; one to start the pool is std::bad_alloc. Called with the interpreter lock held.
template <typename Work>
auto with_stack_room(Work&& work) -> decltype(work()) {
  if (parser::stack_has_room()) return work();
  std::optional<decltype(work())> result;
  std::exception_ptr failure;
  PyThreadState* thread_state = PyEval_SaveThread();
  try {
    ThreadPool::instance().run(1, [&](std::size_t) { result.emplace(work()); });
  } catch (...) {
    failure = std::current_exception();
  }
  PyEval_RestoreThread(thread_state);
  if (failure) std::rethrow_exception(failure);
  return std::move(*result);
}

}  // namespace quarlen::bindings
