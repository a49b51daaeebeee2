// Recognizer throughput over a corpus of realistic queries: megabytes per second and time per
// query, with the retry cache on (the shipped setting) and off.
//
//   bench_recognizer [corpus-file] [seconds-per-setting]
//
// Queries in the corpus are separated by blank lines.

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <variant>
#include <vector>

#include "parser/grammar.h"

using quarlen::parser::PairList;
using quarlen::parser::Rule;
using quarlen::parser::detail::parse_with_options;
using quarlen::parser::detail::RunOptions;

namespace {

std::vector<std::string> load(const std::string& path) {
  std::ifstream in(path);
  if (!in) {
    std::fprintf(stderr, "cannot read %s\n", path.c_str());
    std::exit(2);
  }
  std::vector<std::string> queries;
  std::string line, current;
  while (std::getline(in, line)) {
    if (line.empty()) {
      if (!current.empty()) queries.push_back(current);
      current.clear();
    } else {
      if (!current.empty()) current += '\n';
      current += line;
    }
  }
  if (!current.empty()) queries.push_back(current);
  return queries;
}

struct Figures {
  double mb_per_s;
  double us_per_query;
};

Figures measure(const std::vector<std::string>& queries, RunOptions options, double seconds) {
  std::size_t bytes = 0, parsed = 0;
  auto start = std::chrono::steady_clock::now();
  double elapsed = 0;
  while (elapsed < seconds) {
    for (const auto& q : queries) {
      auto result = parse_with_options(Rule::cypher, q, options);
      if (!std::holds_alternative<PairList>(result)) {
        std::fprintf(stderr, "corpus query refused:\n%s\n", q.c_str());
        std::exit(1);
      }
      bytes += q.size();
      ++parsed;
    }
    elapsed = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  }
  return {bytes / elapsed / 1e6, elapsed / parsed * 1e6};
}

}  // namespace

int main(int argc, char** argv) {
  std::string path = argc > 1 ? argv[1] : QUARLEN_BENCH_CORPUS;
  double seconds = argc > 2 ? std::atof(argv[2]) : 2.0;
  auto queries = load(path);
  std::size_t total = 0;
  for (const auto& q : queries) total += q.size();
  std::printf("corpus: %zu queries, %zu bytes, mean %.0f bytes/query\n", queries.size(), total,
              static_cast<double>(total) / queries.size());
  measure(queries, RunOptions{}, seconds / 4);  // warm-up
  Figures cached = measure(queries, RunOptions{}, seconds);
  Figures plain = measure(queries, RunOptions{.memoise = false}, seconds);
  std::printf("retry cache on : %7.2f MB/s  %7.2f us/query\n", cached.mb_per_s,
              cached.us_per_query);
  std::printf("retry cache off: %7.2f MB/s  %7.2f us/query\n", plain.mb_per_s, plain.us_per_query);
  std::printf("on/off throughput ratio: %.3f\n", cached.mb_per_s / plain.mb_per_s);
  return 0;
}
