// Recognizer throughput over corpora of realistic queries: megabytes per second and time per
// query, with the shipped settings and with each shortcut switched off. A second mode writes a
// digest of everything the recognizer hands out over tens of thousands of derived texts, so that
// two builds can be compared line by line.
//
//   bench_recognizer [corpus-file...] [--seconds S]
//   bench_recognizer --digest OUT [--join-from BYTES] [corpus-file...]
//
// --join-from sets the text length from which an operand's levels are held joined (0: in every
// text; a large figure: in none), so that a digest can be taken both ways.
//
// The digest's nested texts are built from the forms of tests/nesting_forms.txt, which the tests
// read as well.
//
// A corpus file either separates its queries by blank lines or, when it has none, holds one
// query per line, where lines starting with "//" are skipped.

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "../tests/cpp/nesting_forms.h"
#include "corpus_file.h"
#include "parser/grammar.h"

using quarlen::parser::PairList;
using quarlen::parser::Rule;
using quarlen::parser::rule_name;
using quarlen::parser::SyntaxFailure;
using quarlen::parser::detail::parse_with_options;
using quarlen::parser::detail::RunOptions;

namespace {

std::vector<std::string> load(const std::string& path) {
  std::string all = bench::read_file(path);
  if (all.find("\n\n") != std::string::npos) return bench::split_on_blank_lines(all);
  return bench::split_lines(all);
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
      // Refused queries (the realistic corpus has some) count as well; keep the result alive.
      if (result.index() > 1) std::abort();
      bytes += q.size();
      ++parsed;
    }
    elapsed = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  }
  return {bytes / elapsed / 1e6, elapsed / parsed * 1e6};
}

// ---- Digest mode.

// SplitMix64: a fixed sequence, so every build derives the same texts.
struct Random {
  std::uint64_t state;
  std::uint64_t next() {
    std::uint64_t z = (state += 0x9E3779B97F4A7C15ULL);
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ULL;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBULL;
    return z ^ (z >> 31);
  }
  std::size_t below(std::size_t n) { return static_cast<std::size_t>(next() % n); }
};

std::uint64_t fnv1a(std::string_view s) {
  std::uint64_t h = 0xCBF29CE484222325ULL;
  for (unsigned char c : s) h = (h ^ c) * 0x100000001B3ULL;
  return h;
}

// Everything a run hands out: every pair with its span and extent, or the failure's position,
// expected rules and text form.
std::string fingerprint(std::string_view text, RunOptions options) {
  auto result = parse_with_options(Rule::cypher, text, options);
  std::string out;
  if (const auto* list = std::get_if<PairList>(&result)) {
    for (const auto& p : list->raw()) {
      out.append(rule_name(p.rule)).append(" ").append(std::to_string(p.start)).append(" ");
      out.append(std::to_string(p.end)).append(" ").append(std::to_string(p.subtree_end));
      out += '\n';
    }
    return out;
  }
  const auto& f = std::get<SyntaxFailure>(result);
  out.append("failure at ").append(std::to_string(f.position)).append(" expected");
  for (Rule r : f.expected) out.append(" ").append(rule_name(r));
  return out + "\n" + f.render();
}

const char* const kSoupTokens[] = {
    "MATCH",    "RETURN",
    "WITH",     "WHERE",
    "UNWIND",   "AS",
    "CALL",     "YIELD",
    "CREATE",   "MERGE",
    "ON",       "SET",
    "DELETE",   "DETACH",
    "REMOVE",   "FOREACH",
    "UNION",    "ALL",
    "ORDER",    "BY",
    "SKIP",     "LIMIT",
    "DESC",     "AND",
    "OR",       "XOR",
    "NOT",      "IS",
    "NULL",     "IN",
    "STARTS",   "ENDS",
    "CONTAINS", "CASE",
    "WHEN",     "THEN",
    "ELSE",     "END",
    "COUNT",    "EXISTS",
    "COLLECT",  "reduce",
    "any",      "none",
    "single",   "shortestPath",
    "true",     "false",
    "n",        "m",
    "x",        "`a b`",
    "$p",       "$1",
    "1",        "0x1F",
    "0o7",      "1.5",
    "2.e3",     "'s'",
    "\"t\"",    "(",
    ")",        "[",
    "]",        "{",
    "}",        ",",
    ":",        ";",
    ".",        "..",
    "|",        "=",
    "<>",       "<",
    ">",        "<=",
    ">=",       "=~",
    "+",        "-",
    "*",        "/",
    "%",        "^",
    "+=",       "-->",
    "<--",      "-[",
    "]->",      "<-[",
    "]-",       " ",
    "\n",       "// c\n",
    "/* c */",  "/* open",
    "\t",       "\r\n",
    "é",        "ab.cd",
    "f(",       "a.b.c",
};

void write_digest(const std::string& out_path, const std::vector<std::string>& queries,
                  RunOptions options) {
  std::vector<std::string> texts;
  Random random{20261214};
  const std::string spoilers = " ()[]{},.:;|'\"`$-<>=*+/\\\n\rxQ0#é";
  for (const auto& q : queries) {
    texts.push_back(q);
    for (std::size_t len = 0; len < q.size(); ++len) texts.push_back(q.substr(0, len));
    for (std::size_t i = 0; i < q.size(); ++i) {
      std::string spoiled = q;
      if (random.below(4) == 0) {
        spoiled.erase(i, 1);
      } else {
        spoiled[i] = spoilers[random.below(spoilers.size())];
      }
      texts.push_back(spoiled);
      std::string lower = q;
      for (std::size_t j = i; j < q.size() && j < i + 8; ++j) lower[j] ^= 0x20 * (random.below(2));
      if (random.below(3) == 0) texts.push_back(lower);
    }
    // Splices of two queries.
    const std::string& other = queries[random.below(queries.size())];
    texts.push_back(q.substr(0, random.below(q.size() + 1)) +
                    other.substr(random.below(other.size() + 1)));
  }
  for (int i = 0; i < 20000; ++i) {
    std::string soup;
    std::size_t tokens = 1 + random.below(24);
    for (std::size_t t = 0; t < tokens; ++t) {
      soup += kSoupTokens[random.next() % std::size(kSoupTokens)];
      if (random.below(3) != 0) soup += ' ';
    }
    texts.push_back(soup);
  }
  // Deep texts on both sides of the nesting limit.
  const nesting::Form& parentheses = nesting::form("parentheses");
  const nesting::Form& nots = nesting::form("NOTs in RETURN");
  for (int n : {100, 160, 240, 249, 250, 251, 330, 499, 500, 501, 1000}) {
    texts.push_back(parentheses(n, "1"));
    texts.push_back(nesting::form("lists")(n, "1"));
    texts.push_back(nesting::form("additions")(n, ""));
    texts.push_back(nots(n, "x"));
    texts.push_back(nesting::form("lookups of b")(n, ""));
  }
  // Stored results that hold stored results: nesting around a list, whole and cut short.
  for (int n : {1, 2, 5, 30, 97, 98, 99, 121, 122, 123, 150, 151, 152, 300, 490, 491, 492}) {
    const std::string list = "[1, [2, 3], x.k, f(4)]";
    for (const char* name : {"foreach", "call", "comprehensions", "count"}) {
      const std::string text = nesting::form(name)(n, list);
      texts.push_back(text);
      texts.push_back(text.substr(0, text.size() - 1));
      texts.push_back(text.substr(0, text.size() / 2));
    }
  }
  // Refused texts: each nesting form around a list, at the deepest depth accepted and one level
  // past it, cut short at many places. A text cut short is refused by a second run with
  // bookkeeping and no pairs; one past the depth limit by the first run alone.
  for (const char* name : {"foreach", "call", "comprehensions", "parentheses", "lists",
                           "maps keyed a", "count", "exists", "mixed", "chain", "CASE in THEN"}) {
    const nesting::Form& make = nesting::form(name);
    auto accepted = [&](int n) {
      return std::holds_alternative<PairList>(
          parse_with_options(Rule::cypher, make(n, "[1, 1]"), options));
    };
    int deepest = 1;
    while (accepted(deepest * 2) && deepest < 4096) deepest *= 2;
    for (int step = deepest / 2; step > 0; step /= 2) {
      if (accepted(deepest + step)) deepest += step;
    }
    const std::string list = "[1, [2, 3], x.k, f(4), 5, 6, 7, 8, 9, 10, 11, 12]";
    for (int n : {deepest, deepest + 1}) {
      const std::string text = make(n, list);
      texts.push_back(text);
      for (std::size_t cut = 1; cut <= 24 && cut < text.size(); ++cut) {
        texts.push_back(text.substr(0, text.size() - cut));
      }
      for (std::size_t eighth = 1; eighth < 8; ++eighth) {
        texts.push_back(text.substr(0, text.size() * eighth / 8));
      }
      const std::size_t inner = text.find(list);
      for (std::size_t at = inner; at <= inner + list.size(); at += 3) {
        texts.push_back(text.substr(0, at));
      }
    }
  }
  // Every depth just below, at and above the limit, with operands and tails that fail at
  // different depths.
  for (int n = 470; n <= 505; ++n) {
    for (const char* tail : {"1", ")", "", "-", "[", "{", "x.", "NOT", "a[1]", "$p"}) {
      texts.push_back(parentheses(n, tail));
      texts.push_back(nesting::form("chain")(n, tail));
      texts.push_back(nesting::form("unclosed lists of calls")(n / 3, tail));
      texts.push_back(nots(n, tail));
    }
  }
  std::FILE* out = std::fopen(out_path.c_str(), "w");
  if (!out) {
    std::fprintf(stderr, "cannot write %s\n", out_path.c_str());
    std::exit(2);
  }
  for (std::size_t i = 0; i < texts.size(); ++i) {
    std::string f = fingerprint(texts[i], options);
    std::fprintf(out, "%zu %016llx %016llx %s\n", i,
                 static_cast<unsigned long long>(fnv1a(texts[i])),
                 static_cast<unsigned long long>(fnv1a(f)), f.substr(0, f.find('\n')).c_str());
  }
  std::fclose(out);
  std::printf("%zu texts digested into %s\n", texts.size(), out_path.c_str());
}

}  // namespace

int main(int argc, char** argv) {
  std::vector<std::string> paths;
  std::string digest;
  double seconds = 2.0;
  RunOptions digest_options;
  for (int i = 1; i < argc; ++i) {
    std::string arg = argv[i];
    if (arg == "--seconds" && i + 1 < argc) {
      seconds = std::atof(argv[++i]);
    } else if (arg == "--digest" && i + 1 < argc) {
      digest = argv[++i];
    } else if (arg == "--join-from" && i + 1 < argc) {
      digest_options.join_from = std::strtoull(argv[++i], nullptr, 10);
    } else {
      paths.push_back(arg);
    }
  }
  if (paths.empty()) {
    // The build names one corpus; its neighbour in bench/ is read as well.
    std::string queries = QUARLEN_BENCH_CORPUS;
    paths = {queries, queries.substr(0, queries.rfind('/') + 1) + "corpus.cypher"};
  }
  if (!digest.empty()) {
    std::vector<std::string> all;
    for (const auto& path : paths) {
      auto queries = load(path);
      all.insert(all.end(), queries.begin(), queries.end());
    }
    write_digest(digest, all, digest_options);
    return 0;
  }
  for (const auto& path : paths) {
    auto queries = load(path);
    std::size_t total = 0;
    for (const auto& q : queries) total += q.size();
    std::printf("%s: %zu queries, %zu bytes, mean %.0f bytes/query\n", path.c_str(), queries.size(),
                total, static_cast<double>(total) / queries.size());
    measure(queries, RunOptions{}, seconds / 4);  // warm-up
    const struct {
      const char* name;
      RunOptions options;
    } settings[] = {
        {"shipped          ", RunOptions{}},
        {"retry cache off  ", {.memoise = false}},
        {"no pass-over     ", {.pass_over = false}},
        {"tracked first run", {.untracked_first = false}},
        {"no shortcut      ", {.memoise = false, .pass_over = false, .untracked_first = false}},
    };
    for (const auto& setting : settings) {
      Figures f = measure(queries, setting.options, seconds);
      std::printf("  %s: %7.2f MB/s  %7.2f us/query\n", setting.name, f.mb_per_s, f.us_per_query);
    }
  }
  return 0;
}
