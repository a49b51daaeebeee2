// Share of validation time spent in the semantic pass, on bench/corpus.cypher against the movie
// schema below. Times parse_with_detail alone and Quarlen::validate (parse,
// semantic pass, result) per query and prints both and the difference's share.
//
// Built with -DQUARLEN_BUILD_BENCH=ON as build/.../bench_semantic; run as
//   bench_semantic bench/corpus.cypher

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "corpus_file.h"
#include "parser/parse.h"
#include "validator/validate.h"

namespace {

// The schema the corpus is validated against: four labels with their keys and six relationship
// types, each with its start label, end label and keys.
quarlen::Schema movie_schema() {
  quarlen::Schema s;
  s.add_node("Person", {"name", "born", "rating", "active"});
  s.add_node("Movie", {"title", "released", "tagline", "rating", "votes", "runtime", "revenue",
                       "genres", "languages", "ratings"});
  s.add_node("Genre", {"name", "created"});
  s.add_node("User", {"id", "name", "lastSeen"});
  s.add_relationship("ACTED_IN", "Person", "Movie", {"roles"});
  s.add_relationship("DIRECTED", "Person", "Movie", {});
  s.add_relationship("REVIEWED", "Person", "Movie", {"rating", "summary"});
  s.add_relationship("FOLLOWS", "Person", "Person", {});
  s.add_relationship("RATED", "User", "Movie", {"rating", "timestamp"});
  s.add_relationship("IN_GENRE", "Movie", "Genre", {});
  return s;
}

// Runs body `rounds` times and returns the shortest wall time in seconds, so that one slow run
// does not count; with zero rounds it returns 1e300.
template <class F>
double best_of(int rounds, F&& body) {
  double best = 1e300;
  for (int r = 0; r < rounds; ++r) {
    auto start = std::chrono::steady_clock::now();
    body();
    std::chrono::duration<double> d = std::chrono::steady_clock::now() - start;
    best = std::min(best, d.count());
  }
  return best;
}

}  // namespace

int main(int argc, char** argv) {
  const char* path = argc > 1 ? argv[1] : "bench/corpus.cypher";
  std::ifstream in(path);
  std::stringstream text;
  text << in.rdbuf();
  // An unreadable file leaves the text empty, so it also ends at the check below with status 1.
  const std::vector<std::string> queries = bench::split_lines(text.str());
  if (queries.empty()) {
    std::fprintf(stderr, "no queries in %s\n", path);
    return 1;
  }
  quarlen::validator::Quarlen validator(movie_schema());
  // Each timed run makes 50 passes over the corpus; with 100 queries, one run's time is divided by
  // n = 5000 below.
  const int rounds = 20, repeat = 50;
  // Results are summed here so that the timed calls have an effect that is used at the end.
  std::size_t sink = 0;
  double parse = best_of(rounds, [&] {
    for (int k = 0; k < repeat; ++k) {
      for (const std::string& q : queries) sink += quarlen::parser::parse_with_detail(q).index();
    }
  });
  // validate parses as well, so validate minus parse is the time of the semantic pass and of
  // building the result.
  double validate = best_of(rounds, [&] {
    for (int k = 0; k < repeat; ++k) {
      for (const std::string& q : queries) sink += validator.validate(q).diagnostics.size();
    }
  });
  double n = static_cast<double>(queries.size()) * repeat;
  std::printf("queries: %zu\n", queries.size());
  std::printf("parse_with_detail: %.2f us/query\n", parse / n * 1e6);
  std::printf("validate:          %.2f us/query\n", validate / n * 1e6);
  std::printf("semantic pass and result: %.1f%% of validate\n",
              100.0 * (validate - parse) / validate);
  // Status 2 when nothing was summed, that is, when every parse gave index 0 and no query drew a
  // diagnostic.
  return sink == 0 ? 2 : 0;
}
