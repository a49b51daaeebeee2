/*
 * Tests how the pool size is read from two text settings and a processor count, and how ThreadPool
 * runs jobs. run(count, job) calls job once for each index from 0 to count-1 on worker threads and
 * returns once every job it started has finished, rethrowing the first exception a job threw.
 * Further tests cover the workers' stack size, a slow job not stalling the rest, several callers
 * sharing one pool and instance() handing every thread the same process-wide pool.
 */
#include <gtest/gtest.h>
#include <pthread.h>

#include <atomic>
#include <chrono>
#include <set>
#include <stdexcept>
#include <thread>
#include <vector>

#include "thread_pool.h"

using quarlen::parse_pool_size;
using quarlen::pool_size;
using quarlen::ThreadPool;

// One leading '+' and leading zeros are accepted, and "0" parses to 0, whose meaning pool_size
// decides. Null, empty text, a minus sign, spaces on either side, trailing letters and a doubled
// plus all give nullopt. 2^64-1 is the largest accepted value, and one more overflows and is
// refused.
TEST(PoolSize, ReadsUnsignedDecimalOnly) {
  struct Case {
    const char* text;
    std::optional<unsigned long long> expected;
  };
  const Case cases[] = {
      {nullptr, std::nullopt},
      {"", std::nullopt},
      {"4", 4},
      {"+4", 4},
      {"007", 7},
      {"0", 0},
      {"+", std::nullopt},
      {"-1", std::nullopt},
      {" 4", std::nullopt},
      {"4 ", std::nullopt},
      {"4x", std::nullopt},
      {"++4", std::nullopt},
      {"18446744073709551615", 18446744073709551615ULL},
      {"18446744073709551616", std::nullopt},
      {"99999999999999999999", std::nullopt},
  };
  for (const Case& c : cases) {
    // A null text is printed as "(unset)" because streaming a null char pointer is undefined.
    EXPECT_EQ(parse_pool_size(c.text), c.expected) << (c.text ? c.text : "(unset)");
  }
}

// Precedence traced through the rows: a primary that parses decides, even "0", which means the
// third argument (16 here) and not the alternative. A primary that is unset, empty or not a number
// passes to the alternative. An alternative of 0 or not a number passes to the processor count, so
// {"", "+2"} gives 2.
TEST(PoolSize, PrimaryThenAlternativeThenProcessors) {
  struct Case {
    const char* primary;
    const char* alternative;
    std::size_t expected;
  };
  const Case cases[] = {
      {"3", "5", 3},
      {"0", "5", 16},    // primary 0 means the processor count, not the
                         // alternative
      {"many", "5", 5},  // primary not a number: the alternative decides
      {nullptr, "5", 5},
      {nullptr, "0", 16},  // alternative 0 is ignored
      {nullptr, "x", 16},
      {nullptr, nullptr, 16},
      {"", "+2", 2},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(pool_size(c.primary, c.alternative, 16), c.expected)
        << (c.primary ? c.primary : "(unset)") << " / "
        << (c.alternative ? c.alternative : "(unset)");
  }
}

TEST(ThreadPool, RunsEveryIndexExactlyOnce) {
  ThreadPool pool(4);
  EXPECT_EQ(pool.thread_count(), 4u);
  // Count 0 checks that run returns without calling the job. 1000 is far more than four workers,
  // so each worker takes many indexes.
  for (std::size_t count : {0, 1, 2, 5, 1000}) {
    // Atomics, because workers write the counters while the caller reads them only after run
    // returns.
    std::vector<std::atomic<int>> hits(count);
    pool.run(count, [&](std::size_t i) { hits[i].fetch_add(1); });
    for (std::size_t i = 0; i < count; ++i) EXPECT_EQ(hits[i].load(), 1) << i;
  }
}

TEST(ThreadPool, CallerDoesNotRunJobs) {
  ThreadPool pool(2);
  std::atomic<bool> on_caller{false};
  const auto caller = std::this_thread::get_id();
  // Each job compares its own thread id with the caller's, so a single job run on the caller sets
  // the flag.
  pool.run(50, [&](std::size_t) {
    if (std::this_thread::get_id() == caller) on_caller = true;
  });
  EXPECT_FALSE(on_caller.load());
}

TEST(ThreadPool, WorkersHaveTwoMebibyteStacks) {
  ThreadPool pool(2);
  std::atomic<std::size_t> seen{0};
  pool.run(4, [&](std::size_t) {
    pthread_attr_t attributes;
    std::size_t size = 0;
    // The thread's actual attributes are read back. If the call fails, size stays 0 and fails the
    // lower bound below.
    if (pthread_getattr_np(pthread_self(), &attributes) == 0) {
      pthread_attr_getstacksize(&attributes, &size);
      pthread_attr_destroy(&attributes);
    }
    // Only the last job's size survives. All workers are expected to have the same size, so any
    // one will do.
    seen = size;
  });
  EXPECT_GE(seen.load(), ThreadPool::kStackSize);
  // The reported stack may be somewhat larger than kStackSize but must stay under double it.
  EXPECT_LT(seen.load(), 2 * ThreadPool::kStackSize);
}

TEST(ThreadPool, UnevenJobsKeepEveryThreadBusy) {
  // One slow job at the front must not hold back the others: they all finish on other workers.
  ThreadPool pool(3);
  std::atomic<int> quick_done{0};
  std::atomic<bool> slow_saw_all{false};
  pool.run(40, [&](std::size_t i) {
    if (i == 0) {
      auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
      // The 20-second deadline ends the wait if the other 39 jobs never all finish, so a stalled
      // pool fails the check instead of hanging the test.
      while (quick_done.load() < 39 && std::chrono::steady_clock::now() < deadline) {
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
      }
      slow_saw_all = quick_done.load() == 39;
    } else {
      quick_done.fetch_add(1);
    }
  });
  EXPECT_TRUE(slow_saw_all.load());
}

TEST(ThreadPool, FirstFailureRethrownAfterRunningJobsFinish) {
  ThreadPool pool(4);
  std::atomic<int> running{0};
  std::atomic<int> still_running_at_return{0};
  std::atomic<int> started{0};
  try {
    pool.run(10000, [&](std::size_t i) {
      started.fetch_add(1);
      running.fetch_add(1);
      if (i == 3) {
        // The failing job lowers running before it throws, so it never counts as still running
        // when run returns.
        running.fetch_sub(1);
        throw std::runtime_error("job 3 failed");
      }
      // The sleep keeps other jobs in flight while job 3's exception travels back, so returning
      // early would leave running above zero.
      std::this_thread::sleep_for(std::chrono::microseconds(200));
      running.fetch_sub(1);
    });
    FAIL() << "no exception";
  } catch (const std::runtime_error& e) {
    // Read at once on catch: a non-zero value means run returned while jobs were still executing.
    still_running_at_return = running.load();
    EXPECT_STREQ(e.what(), "job 3 failed");
  }
  EXPECT_EQ(still_running_at_return.load(), 0);
  EXPECT_LT(started.load(), 10000);  // jobs after the failure were not started
  // The pool stays usable.
  std::atomic<int> after{0};
  pool.run(8, [&](std::size_t) { after.fetch_add(1); });
  EXPECT_EQ(after.load(), 8);
}

TEST(ThreadPool, SeveralCallersShareThePool) {
  ThreadPool pool(3);
  constexpr int kCallers = 6;
  constexpr std::size_t kJobs = 500;
  std::vector<std::vector<int>> results(kCallers, std::vector<int>(kJobs, 0));
  std::vector<std::thread> callers;
  for (int c = 0; c < kCallers; ++c) {
    // c is captured by value because the loop variable changes; results and pool are shared by
    // reference.
    callers.emplace_back([&, c] {
      for (int round = 0; round < 5; ++round) {
        // In each round every cell is written by exactly one job of its own caller's run, so no
        // lock is needed. After five rounds cell [c][i] holds 5*(i+c); a job run for the wrong
        // caller or twice would change that sum.
        pool.run(kJobs, [&](std::size_t i) { results[c][i] += static_cast<int>(i) + c; });
      }
    });
  }
  for (auto& t : callers) t.join();
  for (int c = 0; c < kCallers; ++c) {
    for (std::size_t i = 0; i < kJobs; ++i) {
      ASSERT_EQ(results[c][i], 5 * (static_cast<int>(i) + c));
    }
  }
}

// first is taken before the threads start. Four threads then race on instance() and record its
// address under the mutex, so a set of size one that equals first shows that a single pool was
// made.
TEST(ThreadPool, ProcessPoolIsCreatedOnce) {
  ThreadPool& first = ThreadPool::instance();
  std::set<ThreadPool*> seen;
  std::vector<std::thread> threads;
  std::mutex guard;
  for (int i = 0; i < 4; ++i) {
    threads.emplace_back([&] {
      ThreadPool* p = &ThreadPool::instance();
      std::lock_guard lock(guard);
      seen.insert(p);
    });
  }
  for (auto& t : threads) t.join();
  EXPECT_EQ(seen.size(), 1u);
  EXPECT_EQ(*seen.begin(), &first);
  EXPECT_GE(first.thread_count(), 1u);
}
