#pragma once

// The process-wide worker pool that runs batch validation. Pure C++: the workers never touch a
// Python object, so nothing here needs the interpreter.

#include <pthread.h>

#include <condition_variable>
#include <cstddef>
#include <deque>
#include <exception>
#include <functional>
#include <mutex>
#include <new>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace quarlen {

// Reads a pool size from an environment value: an optional leading "+", then decimal digits only,
// fitting 64 bits. Anything else (blanks, signs, empty, overflow) is no number.
std::optional<unsigned long long> parse_pool_size(const char* value);

// Thread count from the primary variable's value, else the older alternative's, else
// `processors`. A primary of 0 means `processors`; an alternative of 0 is ignored.
std::size_t pool_size(const char* primary, const char* alternative, std::size_t processors);

// Processors available to this process (its CPU affinity), at least 1.
std::size_t available_processors();

// The threads of a new pool could not all be started: the system has no memory for one more
// (its stack), or has reached its limit on threads. A lack of memory to the caller; what() says
// how many threads were asked for and why.
class PoolStartFailure : public std::bad_alloc {
 public:
  explicit PoolStartFailure(std::string message) : message_(std::move(message)) {}
  const char* what() const noexcept override { return message_.c_str(); }

 private:
  std::string message_;
};

class ThreadPool {
 public:
  // Stack size of every worker thread.
  static constexpr std::size_t kStackSize = 2 * 1024 * 1024;
  // The most threads a pool starts, whatever size it is asked for: more would only take memory
  // and the system's threads from the rest of the process and the machine.
  static constexpr std::size_t kMaxThreads = 1024;

  // The process-wide pool, created on the first call with the size read from
  // QUARLEN_NUM_THREADS, else QUARLEN_MAX_THREADS, else the processor count. Concurrent first
  // calls wait for the one creation. Throws like the constructor, with the variables that set
  // the size named in the message; a later call tries again. The
  // pool is never destroyed: its threads live until the process ends. A child process made by
  // fork() gets a new pool on its first call, since it inherits none of the parent's worker
  // threads.
  static ThreadPool& instance();

  // A pool of its own with `threads` workers, at least 1 and at most kMaxThreads, for tests.
  // Where the system refuses one of them (for want of memory for its stack, or past its limit on
  // threads), stops those it has started and throws PoolStartFailure.
  explicit ThreadPool(std::size_t threads);
  ThreadPool(const ThreadPool&) = delete;
  ThreadPool& operator=(const ThreadPool&) = delete;
  // Stops and joins the workers; no run() may be in progress.
  ~ThreadPool();

  std::size_t thread_count() const { return threads_.size(); }

  // Runs job(i) for every i in 0..count on the workers, which take the indices one by one as they
  // become idle; the calling thread only waits. After the first job that throws, no further job
  // of this run starts; once the jobs already running have finished, that first exception is
  // rethrown here. Several threads may call run() at once; their jobs share the workers.
  void run(std::size_t count, const std::function<void(std::size_t)>& job);

 private:
  struct Run;

  static void* worker_main(void* pool);
  void work();
  void stop_and_join();

  std::mutex mutex_;
  std::condition_variable work_ready_;
  std::deque<Run*> pending_;  // runs with indices still to hand out, oldest first
  bool stopping_ = false;
  std::vector<pthread_t> threads_;
};

}  // namespace quarlen
