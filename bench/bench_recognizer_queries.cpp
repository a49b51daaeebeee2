// Recognizer time per query over a corpus that holds broken queries too: each query is parsed
// from the start rule many times, its time is the median over rounds, and the figures are the
// median and 90th percentile over the queries. Also the time of one stack room check, which
// every call from Python makes before it parses. Prints one JSON object; bench/run.py reports
// it.
//
//   bench_recognizer_queries corpus-file [rounds] [repeats-per-round]
//
// Queries in the corpus are separated by blank lines.

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "corpus_file.h"
#include "parser/recognizer.h"
#include "parser/stack_room.h"

using quarlen::parser::CypherParser;
using quarlen::parser::PairList;
using quarlen::parser::Rule;

namespace {

// The value below which a share `q` of the sorted samples lie (nearest rank).
double quantile(std::vector<double> v, double q) {
  std::sort(v.begin(), v.end());
  std::size_t rank = static_cast<std::size_t>(q * static_cast<double>(v.size()) + 0.999999);
  return v[std::min(v.size(), std::max<std::size_t>(rank, 1)) - 1];
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) {
    std::fprintf(stderr, "usage: %s corpus-file [rounds] [repeats-per-round]\n", argv[0]);
    return 2;
  }
  const auto queries = bench::split_on_blank_lines(bench::read_file(argv[1]));
  const int rounds = argc > 2 ? std::atoi(argv[2]) : 7;
  const int repeats = argc > 3 ? std::atoi(argv[3]) : 40;
  if (queries.empty() || rounds < 1 || repeats < 1) {
    std::fprintf(stderr, "nothing to measure\n");
    return 2;
  }
  using Clock = std::chrono::steady_clock;
  std::vector<double> seconds;  // per query
  std::vector<double> mb_per_s;
  std::size_t bytes = 0, refused = 0;
  double total = 0;
  for (const std::string& q : queries) {
    refused += CypherParser::parse(Rule::cypher, q).index() != 0;  // also the warm-up
    std::vector<double> samples;
    for (int r = 0; r < rounds; ++r) {
      auto start = Clock::now();
      for (int k = 0; k < repeats; ++k) {
        auto result = CypherParser::parse(Rule::cypher, q);
        if (result.index() == 0 && std::get<PairList>(result).top().done()) std::abort();
      }
      samples.push_back(std::chrono::duration<double>(Clock::now() - start).count() / repeats);
    }
    double s = quantile(samples, 0.5);
    seconds.push_back(s);
    mb_per_s.push_back(static_cast<double>(q.size()) / s / 1e6);
    bytes += q.size();
    total += s;
  }
  // The check on a thread with room, as a call from Python makes it: each round the window is
  // read again (the barrier keeps the compiler from hoisting it out of the loop).
  constexpr int kChecks = 10'000'000;
  std::vector<double> check_samples;
  std::size_t with_room = 0;
  for (int r = 0; r < rounds; ++r) {
    auto start = Clock::now();
    for (int k = 0; k < kChecks; ++k) {
      asm volatile("" ::: "memory");
      with_room += quarlen::parser::stack_has_room();
    }
    check_samples.push_back(std::chrono::duration<double>(Clock::now() - start).count() / kChecks);
  }
  if (with_room != static_cast<std::size_t>(rounds) * kChecks) std::abort();
  std::printf(
      "{\"queries\": %zu, \"refused\": %zu, \"bytes\": %zu, \"median_us\": %.4f, "
      "\"p90_us\": %.4f, \"median_mb_per_s\": %.2f, \"p10_mb_per_s\": %.2f, "
      "\"overall_mb_per_s\": %.2f, \"stack_check_ns\": %.3f}\n",
      queries.size(), refused, bytes, quantile(seconds, 0.5) * 1e6, quantile(seconds, 0.9) * 1e6,
      quantile(mb_per_s, 0.5), quantile(mb_per_s, 0.1), static_cast<double>(bytes) / total / 1e6,
      quantile(check_samples, 0.5) * 1e9);
  return 0;
}
