#include "thread_pool.h"

#include <sched.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <new>
#include <stdexcept>
#include <string>
#include <thread>

namespace quarlen {

std::optional<unsigned long long> parse_pool_size(const char* value) {
  if (value == nullptr) return std::nullopt;
  std::string_view text(value);
  if (!text.empty() && text.front() == '+') text.remove_prefix(1);
  if (text.empty()) return std::nullopt;
  unsigned long long result = 0;
  for (char c : text) {
    if (c < '0' || c > '9') return std::nullopt;
    unsigned long long digit = static_cast<unsigned long long>(c - '0');
    if (result > (~0ULL - digit) / 10) return std::nullopt;
    result = result * 10 + digit;
  }
  return result;
}

std::size_t pool_size(const char* primary, const char* alternative, std::size_t processors) {
  if (auto n = parse_pool_size(primary)) {
    return *n > 0 ? static_cast<std::size_t>(*n) : processors;
  }
  if (auto n = parse_pool_size(alternative); n && *n > 0) return static_cast<std::size_t>(*n);
  return processors;
}

std::size_t available_processors() {
  cpu_set_t set;
  CPU_ZERO(&set);
  if (sched_getaffinity(0, sizeof set, &set) == 0) {
    int count = CPU_COUNT(&set);
    if (count > 0) return static_cast<std::size_t>(count);
  }
  unsigned hardware = std::thread::hardware_concurrency();
  return hardware > 0 ? hardware : 1;
}

// One call of run(): lives on the caller's stack until every worker is done with it. All fields
// are guarded by the pool's mutex.
struct ThreadPool::Run {
  const std::function<void(std::size_t)>* job = nullptr;
  std::size_t count = 0;
  std::size_t next = 0;     // next index to hand out
  std::size_t running = 0;  // jobs started and not yet finished
  std::exception_ptr failure;
  std::condition_variable finished;
};

namespace {

// The process-wide pool, created under `instance_mutex`. A child made by fork() inherits the
// pointer but none of the worker threads, so a batch there would wait forever: the child handler
// forgets the parent's pool, and the child's next batch starts one of its own. The parent's pool
// object is abandoned in the child, never locked or freed there, since its mutex may have been
// held by a thread that does not exist in the child.
std::mutex instance_mutex;
ThreadPool* instance_pool = nullptr;

// Holding `instance_mutex` across fork() keeps a creation in another thread from being cut in
// half, and leaves the child with a mutex its one thread owns and may unlock.
void lock_instance_before_fork() {
  instance_mutex.lock();
}
void unlock_instance_in_parent() {
  instance_mutex.unlock();
}
void forget_instance_in_child() {
  instance_pool = nullptr;
  instance_mutex.unlock();
}

}  // namespace

ThreadPool& ThreadPool::instance() {
  static const int fork_handlers = pthread_atfork(
      &lock_instance_before_fork, &unlock_instance_in_parent, &forget_instance_in_child);
  (void)fork_handlers;  // on failure a child could not batch; nothing better to do here
  // Concurrent first callers wait for the one creation; a throwing creation is retried by the
  // next call. Never deleted, so no worker is joined during process exit.
  std::lock_guard lock(instance_mutex);
  if (instance_pool == nullptr) {
    const char* primary = std::getenv("QUARLEN_NUM_THREADS");
    const char* alternative = std::getenv("QUARLEN_MAX_THREADS");
    try {
      instance_pool = new ThreadPool(pool_size(primary, alternative, available_processors()));
    } catch (const PoolStartFailure& failure) {
      std::string message = failure.what();
      message += " (";
      if (primary != nullptr) message += std::string("QUARLEN_NUM_THREADS=") + primary + ", ";
      if (alternative != nullptr)
        message += std::string("QUARLEN_MAX_THREADS=") + alternative + ", ";
      message += std::to_string(available_processors()) + " processors)";
      throw PoolStartFailure(std::move(message));
    }
  }
  return *instance_pool;
}

ThreadPool::ThreadPool(std::size_t threads) {
  threads = std::clamp<std::size_t>(threads, 1, kMaxThreads);
  threads_.reserve(threads);
  pthread_attr_t attributes;
  if (pthread_attr_init(&attributes) != 0) throw std::bad_alloc();
  const int error = pthread_attr_setstacksize(&attributes, kStackSize);
  if (error != 0) {
    pthread_attr_destroy(&attributes);
    throw std::runtime_error(std::string("thread pool: stack size refused: ") +
                             std::strerror(error));
  }
  int refused = 0;
  for (std::size_t i = 0; i < threads && refused == 0; ++i) {
    pthread_t thread;
    refused = pthread_create(&thread, &attributes, &ThreadPool::worker_main, this);
    if (refused == 0) threads_.push_back(thread);  // within the reserved capacity: cannot throw
  }
  pthread_attr_destroy(&attributes);
  if (refused != 0) {
    // A pool of fewer threads would take what memory is left, or what threads the system has
    // left, from the work it is made for.
    stop_and_join();
    throw PoolStartFailure("cannot start " + std::to_string(threads) +
                           " pool threads: " + std::strerror(refused));
  }
}

ThreadPool::~ThreadPool() {
  stop_and_join();
}

void ThreadPool::stop_and_join() {
  {
    std::lock_guard lock(mutex_);
    stopping_ = true;
  }
  work_ready_.notify_all();
  for (pthread_t thread : threads_) pthread_join(thread, nullptr);
  threads_.clear();
}

void* ThreadPool::worker_main(void* pool) {
  static_cast<ThreadPool*>(pool)->work();
  return nullptr;
}

void ThreadPool::work() {
  std::unique_lock lock(mutex_);
  for (;;) {
    work_ready_.wait(lock, [this] { return stopping_ || !pending_.empty(); });
    if (stopping_) return;
    Run* run = pending_.front();
    std::size_t index = run->next++;
    if (run->next == run->count) pending_.pop_front();
    ++run->running;
    lock.unlock();
    std::exception_ptr failure;
    try {
      (*run->job)(index);
    } catch (...) {
      failure = std::current_exception();
    }
    lock.lock();
    if (failure && !run->failure) {
      run->failure = failure;
      // Hand out nothing more of this run.
      if (run->next < run->count) {
        run->next = run->count;
        std::erase(pending_, run);
      }
    }
    if (--run->running == 0 && run->next == run->count) run->finished.notify_one();
  }
}

void ThreadPool::run(std::size_t count, const std::function<void(std::size_t)>& job) {
  if (count == 0) return;
  Run run;
  run.job = &job;
  run.count = count;
  std::unique_lock lock(mutex_);
  pending_.push_back(&run);
  if (count == 1) {
    work_ready_.notify_one();
  } else {
    work_ready_.notify_all();
  }
  run.finished.wait(lock, [&run] { return run.running == 0 && run.next == run.count; });
  lock.unlock();
  if (run.failure) std::rethrow_exception(run.failure);
}

}  // namespace quarlen
