// How many draws each generated query takes: the seeded sequence depends on every draw, written
// or not, so the count is pinned here where the random state is visible.

#include <gtest/gtest.h>

#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "generator/generator.h"

using quarlen::Schema;
using quarlen::generator::CypherGenerator;
using quarlen::generator::RandomSource;

namespace {

Schema movies() {
  Schema schema;
  schema.add_node("Person", {"name", "age"});
  schema.add_node("Movie", {"title"});
  schema.add_relationship("ACTED_IN", "Person", "Movie", {"role"});
  return schema;
}

std::string generate(CypherGenerator& generator, std::string_view kind) {
  auto result = generator.generate(kind);
  EXPECT_TRUE(std::holds_alternative<std::string>(result)) << kind;
  return std::holds_alternative<std::string>(result) ? std::get<std::string>(result) : "";
}

int draws_between(RandomSource before, const RandomSource& after, int bound) {
  for (int count = 0; count <= bound; ++count) {
    if (before.state() == after.state()) return count;
    before.next();
  }
  return -1;
}

}  // namespace

TEST(GeneratorDraws, WorkedExampleTakesFortyEightDraws) {
  CypherGenerator generator(movies(), 42);
  const RandomSource start = generator.rng();
  for (std::string_view kind : CypherGenerator::kKinds) generate(generator, kind);
  EXPECT_EQ(draws_between(start, generator.rng(), 100), 48);
}

TEST(GeneratorDraws, FixedCountsPerKind) {
  // Kinds whose draw count does not depend on the draws themselves: a label (one index of a
  // two-element list), and what the kind adds. Only label choices and plain coins are involved.
  struct Case {
    std::string_view kind;
    int draws;
  };
  const Case cases[] = {
      {"match_delete", 1},        {"aggregation", 2},  // label, property
      {"with_chain", 2},                               // label, property
      {"create_relationship", 1},                      // type only, no label
      {"match_relationship", 2},                       // type, optional coin
  };
  for (const Case& c : cases) {
    for (std::uint64_t seed = 0; seed < 20; ++seed) {
      CypherGenerator generator(movies(), seed);
      const RandomSource start = generator.rng();
      generate(generator, c.kind);
      EXPECT_EQ(draws_between(start, generator.rng(), 10), c.draws) << c.kind << " " << seed;
    }
  }
}

TEST(GeneratorDraws, EmptySchemaDrawsNoLabel) {
  // "Node" stands in without a draw; with no property and no type, these kinds draw nothing.
  for (std::string_view kind : {"create", "merge", "aggregation", "match_set", "match_delete",
                                "with_chain", "match_relationship", "create_relationship"}) {
    CypherGenerator generator(Schema{}, 3);
    const RandomSource start = generator.rng();
    generate(generator, kind);
    EXPECT_EQ(generator.rng().state(), start.state()) << kind;
  }
}

TEST(GeneratorDraws, UnknownKindDrawsNothing) {
  CypherGenerator generator(movies(), 5);
  const RandomSource start = generator.rng();
  for (std::string_view kind : {"", "Match_return", "unwind ", "order"}) {
    auto result = generator.generate(kind);
    ASSERT_TRUE(std::holds_alternative<quarlen::CypherError>(result));
    const auto& error = std::get<quarlen::CypherError>(result);
    EXPECT_EQ(error.kind(), quarlen::CypherError::Kind::Generator);
    EXPECT_EQ(error.text(), "Generator error: Unknown query type: " + std::string(kind));
  }
  EXPECT_EQ(generator.rng().state(), start.state());
}
