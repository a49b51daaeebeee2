// The name search against a plain one: the whole distance table, no skipping, no band, no early
// end. Python sees only the search's winners; this compares every search over random names.

#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <string>
#include <string_view>
#include <vector>

#include "utf8.h"
#include "validator/lowercase.h"
#include "validator/suggest.h"

namespace quarlen::validator {
namespace {

std::size_t full_distance(std::string_view a, std::string_view b) {
  std::vector<std::vector<std::size_t>> d(a.size() + 1, std::vector<std::size_t>(b.size() + 1));
  for (std::size_t i = 0; i <= a.size(); ++i) d[i][0] = i;
  for (std::size_t j = 0; j <= b.size(); ++j) d[0][j] = j;
  for (std::size_t i = 1; i <= a.size(); ++i) {
    for (std::size_t j = 1; j <= b.size(); ++j) {
      std::size_t cost = a[i - 1] == b[j - 1] ? 0 : 1;
      d[i][j] = std::min({d[i - 1][j] + 1, d[i][j - 1] + 1, d[i - 1][j - 1] + cost});
    }
  }
  return d[a.size()][b.size()];
}

// The search as stated: the smallest byte distance between the lowered names, at most 3 and
// below the lowered target's number of characters; the earlier candidate on a tie.
const std::string* reference_match(std::string_view target, const CandidateList& candidates) {
  std::string lowered = unicode_lower(target);
  std::size_t characters = code_point_count(lowered);
  if (characters == 0) return nullptr;
  const std::size_t limit = std::min<std::size_t>(3, characters - 1);
  const std::string* best = nullptr;
  std::size_t best_distance = limit + 1;
  for (std::size_t i = 0; i < candidates.names.size(); ++i) {
    std::size_t d = full_distance(lowered, candidates.lowered[i]);
    if (d < best_distance) {
      best = &candidates.names[i];
      best_distance = d;
    }
  }
  return best;
}

// Characters of one to four bytes, upper and lower case, and some that lower-case to more bytes.
const std::vector<std::string> kPieces = {"a", "b", "c", "A",  "B",  "_", "é",  "É", "ß", "Σ",
                                          "σ", "Д", "д", "犬", "猫", "İ", "😀", "K", "x", "y"};

std::string random_name(std::mt19937& rng, std::size_t max_pieces) {
  std::uniform_int_distribution<std::size_t> length(0, max_pieces);
  std::uniform_int_distribution<std::size_t> piece(0, kPieces.size() - 1);
  std::string name;
  for (std::size_t n = length(rng); n > 0; --n) name += kPieces[piece(rng)];
  return name;
}

// `name` with a few characters inserted, removed or replaced, so that candidates come near it.
std::string near_name(std::mt19937& rng, std::string_view name) {
  std::vector<std::string> chars;
  for (std::size_t i = 0; i < name.size();) {
    std::size_t j = i + 1;
    while (j < name.size() && is_continuation_byte(static_cast<unsigned char>(name[j]))) ++j;
    chars.emplace_back(name.substr(i, j - i));
    i = j;
  }
  std::uniform_int_distribution<std::size_t> piece(0, kPieces.size() - 1);
  for (int edits = std::uniform_int_distribution<int>(0, 4)(rng); edits > 0; --edits) {
    std::size_t at = std::uniform_int_distribution<std::size_t>(0, chars.size())(rng);
    switch (std::uniform_int_distribution<int>(0, 2)(rng)) {
      case 0:
        chars.insert(chars.begin() + static_cast<std::ptrdiff_t>(at), kPieces[piece(rng)]);
        break;
      case 1:
        if (at < chars.size()) chars.erase(chars.begin() + static_cast<std::ptrdiff_t>(at));
        break;
      default:
        if (at < chars.size()) chars[at] = kPieces[piece(rng)];
        break;
    }
  }
  std::string out;
  for (const std::string& c : chars) out += c;
  return out;
}

CandidateList sorted_list(std::vector<std::string>& names) {
  std::sort(names.begin(), names.end());
  names.erase(std::unique(names.begin(), names.end()), names.end());
  return CandidateList(std::vector<std::string_view>(names.begin(), names.end()));
}

TEST(ClosestMatch, SameAsTheFullTableOnRandomNames) {
  std::mt19937 rng(20261215);
  int found = 0;
  for (int round = 0; round < 20000; ++round) {
    // Mostly short names, now and then long ones, where the band matters most.
    std::size_t max_pieces = round % 10 == 0 ? 60 : 8;
    std::string target = random_name(rng, max_pieces);
    std::vector<std::string> names;
    for (int n = std::uniform_int_distribution<int>(0, 6)(rng); n > 0; --n) {
      names.push_back(round % 3 == 0 ? random_name(rng, max_pieces) : near_name(rng, target));
    }
    CandidateList candidates = sorted_list(names);
    const std::string* expected = reference_match(target, candidates);
    ASSERT_EQ(closest_match(target, candidates), expected) << target;
    found += expected != nullptr;
  }
  // The names come near enough for the comparison to mean something.
  EXPECT_GT(found, 5000);
}

TEST(ClosestMatch, LongNameWithItsLastLetterChanged) {
  std::string declared(40000, 'a');
  declared.back() = 'b';
  std::string written(40000, 'a');
  written.back() = 'c';
  std::vector<std::string> names = {declared, std::string(39996, 'a'), "Person"};
  CandidateList candidates = sorted_list(names);
  const std::string* match = closest_match(written, candidates);
  ASSERT_NE(match, nullptr);
  EXPECT_EQ(*match, declared);
}

}  // namespace
}  // namespace quarlen::validator
