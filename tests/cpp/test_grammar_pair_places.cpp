// The look-up of the first pair at a place (PairList::all_from).

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <variant>
#include <vector>

#include "parser/recognizer.h"

using quarlen::parser::CypherParser;
using quarlen::parser::Pair;
using quarlen::parser::PairList;
using quarlen::parser::Rule;

namespace {

TEST(PairPlaces, FirstPairAtAPlace) {
  const std::string query =
      "MATCH (a:Person)-[r:KNOWS]->(b) WHERE a.name = 'x' WITH a, count(*) AS n "
      "UNWIND [1, 2] AS i RETURN a.born + i, n ORDER BY n";
  auto run = CypherParser::parse(Rule::cypher, query);
  ASSERT_TRUE(std::holds_alternative<PairList>(run));
  const PairList& pairs = std::get<PairList>(run);
  std::vector<Pair> all;
  for (Pair p : pairs.all()) all.push_back(p);
  for (std::size_t i = 1; i < all.size(); ++i) {
    ASSERT_LE(all[i - 1].start(), all[i].start()) << "pair " << i;
  }
  // From every place, the pairs from the first that starts there or later, as a walk finds them.
  for (std::uint32_t at = 0; at <= query.size() + 1; ++at) {
    std::size_t expected = 0;
    while (expected < all.size() && all[expected].start() < at) ++expected;
    std::size_t seen = 0;
    for (Pair p : pairs.all_from(at)) {
      ASSERT_LT(expected + seen, all.size()) << at;
      EXPECT_EQ(p.start(), all[expected + seen].start()) << at;
      EXPECT_EQ(p.rule(), all[expected + seen].rule()) << at;
      ++seen;
    }
    EXPECT_EQ(expected + seen, all.size()) << at;
  }
}

}  // namespace
