// Pairs moved onto a text with names written anew (PairList::moved_to) against a run over that
// text, and the look-up of the first pair at a place (PairList::all_from).

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

#include "parser/recognizer.h"

using quarlen::parser::CypherParser;
using quarlen::parser::Pair;
using quarlen::parser::PairList;
using quarlen::parser::Rewritten;
using quarlen::parser::Rule;
using quarlen::parser::RulePair;

namespace {

// One name to write anew: the `occurrence`-th (from 0) writing of `from` in the query, which must
// be a whole name pair, becomes `to`.
struct Rename {
  // The exact written form of the name, quotes included, as it is searched for with
  // std::string::find in the query.
  const char* from;
  // Counted from 0. Each further search starts one character past the previous hit, so writings
  // that overlap are counted too.
  int occurrence;
  const char* to;
};

// One query together with the names to write anew in it. Each case is parsed, rewritten, moved and
// parsed again.
struct MoveCase {
  const char* name;
  std::string query;
  // Later renames must start after earlier ones end, because the loop copies the untouched text
  // from the end of the previous rename up to the start of the next.
  std::vector<Rename> renames;  // in text order
};

// The rules whose pairs a rename may cover. The check below refuses a rename that lands on any
// other pair, or on only part of one.
bool is_name(Rule rule) {
  return rule == Rule::label_name || rule == Rule::rel_type_name || rule == Rule::property_key_name;
}

// Turns raw pairs into one string of "rule number@start-end/subtree_end" entries. Comparing two
// such strings compares places and tree shape at once, and a failure prints both lists whole.
std::string show(const std::vector<RulePair>& pairs) {
  std::string out;
  for (const RulePair& p : pairs) {
    out += std::to_string(static_cast<int>(p.rule)) + "@" + std::to_string(p.start) + "-" +
           std::to_string(p.end) + "/" + std::to_string(p.subtree_end) + " ";
  }
  return out;
}

TEST(PairPlaces, MovedPairsAreTheRunOverTheNewText) {
  // 3000 items of "1, " make a query of more than 9000 characters. The second "nmae", at the very
  // end, is the one renamed, because the first sits in the map.
  const std::string long_list = "WITH {nmae: 1} AS a RETURN [" + [] {
    std::string items;
    for (int i = 0; i < 3000; ++i) items += "1, ";
    return items;
  }() + "a.nmae]";
  const std::vector<MoveCase> cases = {
      {"longer names",
       "MATCH (a:Persn)-[:ACTED_IN]->(b:Movie) RETURN a.nmae ORDER BY b.title",
       {{"Persn", 0, "Person"}, {"nmae", 0, "name"}}},
      {"shorter name", "MATCH (a:Personn) RETURN a", {{"Personn", 0, "Person"}}},
      {"type after a bar", "MATCH (a)-[:KNOWS|LIKEZ]->(b) RETURN b", {{"LIKEZ", 0, "LIKES"}}},
      {"type after a bar and colon",
       "MATCH (a)-[:KNOWZ|:LIKES]->(b) RETURN b",
       {{"KNOWZ", 0, "KNOWS"}}},
      {"map keys, not those of a value",
       "CREATE (n:Person {nmae: 1, ag: {nmae: 2}})",
       {{"nmae", 0, "name"}, {"ag", 0, "age"}}},
      {"reserved words as names",
       "MATCH (n:Mach)-[:Retur]->(m) RETURN n.ordr, m.en",
       {{"Mach", 0, "Match"}, {"Retur", 0, "RETURN"}, {"ordr", 0, "order"}, {"en", 0, "end"}}},
      {"a name that was a reserved word",
       "MATCH (n:Match) RETURN n.order",
       {{"Match", 0, "Mach"}, {"order", 0, "ordr"}}},
      {"quoted for quoted",
       "MATCH (n:`Movie Str`) RETURN n.`first nam`",
       {{"`Movie Str`", 0, "`Movie Star`"}, {"`first nam`", 0, "`first name`"}}},
      {"comments and line ends beside names",
       "MATCH (n:Persn/*c*/)\nRETURN n.nmae//x\n",
       {{"Persn", 0, "Person"}, {"nmae", 0, "name"}}},
      {"SET and REMOVE",
       "MATCH (n) SET n:Persn, n.nmae = 1 REMOVE n.agee, n:Persn",
       {{"Persn", 0, "Person"}, {"nmae", 0, "name"}, {"agee", 0, "age"}, {"Persn", 1, "Person"}}},
      {"subquery and chained keys",
       "MATCH (a) CALL { WITH a MATCH (a)-[:ACTD]->(m:Movi) RETURN m } RETURN m.titl.x",
       {{"ACTD", 0, "ACTED_IN"}, {"Movi", 0, "Movie"}, {"titl", 0, "title"}}},
      {"joined levels of a long text", long_list, {{"nmae", 1, "name"}}},
  };
  // For each case, check every rename against the first run, build the new text, move the pairs
  // onto it, and compare them with a fresh run over that text.
  for (const MoveCase& c : cases) {
    SCOPED_TRACE(c.name);
    auto first = CypherParser::parse(Rule::cypher, c.query);
    ASSERT_TRUE(std::holds_alternative<PairList>(first));
    PairList& pairs = std::get<PairList>(first);

    std::string text;
    std::vector<Rewritten> rewritten;
    std::size_t copied = 0;
    for (const Rename& r : c.renames) {
      // The first writing anywhere in the query. The loop below steps on to the occurrence-th one.
      std::size_t at = c.query.find(r.from);
      for (int n = 0; n < r.occurrence; ++n) at = c.query.find(r.from, at + 1);
      ASSERT_NE(at, std::string::npos) << r.from;
      const auto start = static_cast<std::uint32_t>(at);
      const auto end = static_cast<std::uint32_t>(at + std::string_view(r.from).size());
      // Example: in "MATCH (a:Persn)" the label starts at 9 and ends at 14. The rename counts as
      // whole only if some name pair spans exactly 9 to 14.
      bool whole_name = false;
      for (Pair p : pairs.all_from(start)) {
        // all_from yields pairs in order of start, so once one starts later than this place, no
        // pair that starts here remains.
        if (p.start() != start) break;
        whole_name = whole_name || (is_name(p.rule()) && p.end() == end);
      }
      ASSERT_TRUE(whole_name) << r.from << " is not a name pair";
      // Copies the unchanged text between the end of the previous rename and the start of this
      // one.
      text.append(c.query, copied, at - copied);
      // Rewritten pairs the old span of the name with its span in the new text. moved_to uses both
      // to shift the pairs.
      const auto new_start = static_cast<std::uint32_t>(text.size());
      text += r.to;
      rewritten.push_back(
          Rewritten{start, end, new_start, static_cast<std::uint32_t>(text.size())});
      // The next copy resumes after the old name, so the old writing never reaches the new text.
      copied = end;
    }
    // Appends whatever follows the last rename, up to the end of the query.
    text.append(c.query, copied);

    // moved_to takes the list as an rvalue, so `pairs` is not used after this line.
    const PairList moved = std::move(pairs).moved_to(text, rewritten);
    auto again = CypherParser::parse(Rule::cypher, text);
    ASSERT_TRUE(std::holds_alternative<PairList>(again)) << text;
    EXPECT_EQ(show(moved.raw()), show(std::get<PairList>(again).raw())) << text;
    EXPECT_EQ(moved.source(), text);
  }
}

// all_from(at) must give the same pairs as a walk over all() once that walk has skipped every pair
// starting before `at`.
TEST(PairPlaces, FirstPairAtAPlace) {
  const std::string query =
      "MATCH (a:Person)-[r:KNOWS]->(b) WHERE a.name = 'x' WITH a, count(*) AS n "
      "UNWIND [1, 2] AS i RETURN a.born + i, n ORDER BY n";
  auto run = CypherParser::parse(Rule::cypher, query);
  ASSERT_TRUE(std::holds_alternative<PairList>(run));
  const PairList& pairs = std::get<PairList>(run);
  std::vector<Pair> all;
  for (Pair p : pairs.all()) all.push_back(p);
  // The expected index below relies on all() handing out pairs in nondecreasing start order, so
  // that order is asserted first.
  for (std::size_t i = 1; i < all.size(); ++i) {
    ASSERT_LE(all[i - 1].start(), all[i].start()) << "pair " << i;
  }
  // From every place, the pairs from the first that starts there or later, as a walk finds them.
  for (std::uint32_t at = 0; at <= query.size() + 1; ++at) {
    // expected becomes the index of the first pair that starts at or after `at`. It equals
    // all.size() when no such pair exists.
    std::size_t expected = 0;
    while (expected < all.size() && all[expected].start() < at) ++expected;
    std::size_t seen = 0;
    for (Pair p : pairs.all_from(at)) {
      // Stops the test before it reads past the end of all() if all_from yields more pairs than
      // remain.
      ASSERT_LT(expected + seen, all.size()) << at;
      EXPECT_EQ(p.start(), all[expected + seen].start()) << at;
      EXPECT_EQ(p.rule(), all[expected + seen].rule()) << at;
      ++seen;
    }
    // The walk from `at` must run through to the last pair, not stop early.
    EXPECT_EQ(expected + seen, all.size()) << at;
  }
}

}  // namespace
