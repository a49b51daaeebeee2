// Projection lists built from hand-made pair trees: whether "*" is read from the text of the
// item list or from its inner pairs. The grammar gives "*" no inner pair, so only a hand-made
// tree can tell the two readings apart.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "builder_show.h"
#include "parser/builder.h"
#include "support.h"

namespace {

using namespace quarlen::parser;
namespace builder = quarlen::parser::builder;
using quarlen::CypherError;
using R = Rule;

using support::flatten;
using support::N;

// A return item holding the variable that spans [at, at + 1).
N item_at(std::uint32_t at) {
  return N{R::return_item, {N{R::atom, {N{R::variable, {}, at, at + 1}}, at, at + 1}}, at, at + 1};
}

struct ItemsCase {
  const char* text;
  N items;            // the return_items pair
  const char* shown;  // the built items, joined by ", "; "*" for none
};

void PrintTo(const ItemsCase& c, std::ostream* os) {
  *os << '"' << c.text << '"';
}

class ReturnItemsText : public ::testing::TestWithParam<ItemsCase> {};

TEST_P(ReturnItemsText, Built) {
  const ItemsCase& c = GetParam();
  std::vector<RulePair> pairs;
  N body{R::return_body, {c.items}, 0, static_cast<std::uint32_t>(std::string(c.text).size())};
  flatten(body, pairs);
  PairList list(c.text, std::move(pairs));
  auto result = builder::run([&] { return builder::build_return_body(Pair(&list, 0)); });
  if (auto* error = std::get_if<CypherError>(&result)) {
    ADD_FAILURE() << error->text();
    return;
  }
  std::vector<std::string> shown;
  for (const auto& item : std::get<builder::ReturnBody>(result).items) {
    shown.push_back(show::expr(item.expr));
  }
  EXPECT_EQ(shown.empty() ? std::string("*") : show::join(shown), c.shown);
}

INSTANTIATE_TEST_SUITE_P(
    Star, ReturnItemsText,
    ::testing::Values(
        // A list whose text is "*" (blanks around it aside) adds nothing, whatever it holds.
        ItemsCase{"* a", N{R::return_items, {item_at(2)}, 0, 1}, "*"},
        ItemsCase{" *  a", N{R::return_items, {item_at(4)}, 0, 3}, "*"},
        ItemsCase{"\t*\n", N{R::return_items, {}, 0, 3}, "*"},
        // Any other text: one item per return_item pair, in order.
        ItemsCase{"a, b", N{R::return_items, {item_at(0), item_at(3)}, 0, 4}, "a, b"},
        ItemsCase{"*a", N{R::return_items, {item_at(1)}, 0, 2}, "a"}));

}  // namespace

// Range bounds and direction of hand-made relationship pairs: the bounds from the integer pairs,
// the direction from the pair's text (comments there are blanks), whatever arrow pairs it holds.
namespace {

std::string bound(const std::optional<std::int64_t>& b) {
  return b ? std::to_string(*b) : "_";
}

struct RangeCase {
  const char* text;
  std::vector<N> numbers;  // integer_literal pairs
  const char* range;       // "min..max", "_" for an absent bound
};

void PrintTo(const RangeCase& c, std::ostream* os) {
  *os << '"' << c.text << '"';
}

class RangeText : public ::testing::TestWithParam<RangeCase> {};

TEST_P(RangeText, Bounds) {
  const RangeCase& c = GetParam();
  std::vector<RulePair> pairs;
  flatten(N{R::range_literal, c.numbers, 0, static_cast<std::uint32_t>(std::string(c.text).size())},
          pairs);
  PairList list(c.text, std::move(pairs));
  ast::RangeBounds range = builder::build_range(Pair(&list, 0));
  EXPECT_EQ(bound(range.min) + ".." + bound(range.max), c.range);
}

N integer(std::uint32_t start, std::uint32_t end) {
  return N{R::integer_literal, {}, start, end};
}

INSTANTIATE_TEST_SUITE_P(
    Text, RangeText,
    ::testing::Values(
        // The bounds are the integer pairs; a lone one is placed by the ".." around it.
        RangeCase{"*3", {integer(1, 2)}, "3..3"},
        RangeCase{"*1..2", {integer(1, 2), integer(4, 5)}, "1..2"}, RangeCase{"*..", {}, "_.._"},
        RangeCase{"*", {}, "_.._"},
        // As the grammar leaves them.
        RangeCase{"*..5", {integer(3, 4)}, "_..5"}, RangeCase{"*2..", {integer(1, 2)}, "2.._"},
        RangeCase{"* 1 .. 3", {integer(2, 3), integer(7, 8)}, "1..3"},
        RangeCase{"*0x2..0o10", {integer(1, 4), integer(6, 10)}, "2..8"},
        RangeCase{"*99999999999999999999", {integer(1, 21)}, "_.._"},
        // Comments are blanks: a bound beside one stays, dots inside one do not count.
        RangeCase{"*2 /* c */", {integer(1, 2)}, "2..2"},
        RangeCase{"* /* .. */ 3", {integer(11, 12)}, "3..3"},
        RangeCase{"*1/* x */..3", {integer(1, 2), integer(11, 12)}, "1..3"},
        RangeCase{"*2.. // 5\n", {integer(1, 2)}, "2.._"}));

struct DirectionCase {
  const char* text;
  std::vector<N> arrows;  // left_arrow / right_arrow pairs
  ast::Direction direction;
};

void PrintTo(const DirectionCase& c, std::ostream* os) {
  *os << '"' << c.text << '"';
}

class DirectionText : public ::testing::TestWithParam<DirectionCase> {};

TEST_P(DirectionText, Direction) {
  const DirectionCase& c = GetParam();
  std::vector<RulePair> pairs;
  flatten(N{R::relationship_pattern, c.arrows, 0,
            static_cast<std::uint32_t>(std::string(c.text).size())},
          pairs);
  PairList list(c.text, std::move(pairs));
  auto result = builder::run([&] { return builder::build_relationship_pattern(Pair(&list, 0)); });
  ASSERT_TRUE(std::holds_alternative<ast::RelationshipPattern>(result));
  EXPECT_EQ(std::get<ast::RelationshipPattern>(result).direction, c.direction);
}

using D = ast::Direction;

INSTANTIATE_TEST_SUITE_P(
    Text, DirectionText,
    ::testing::Values(DirectionCase{"<--", {}, D::Incoming}, DirectionCase{"-->", {}, D::Outgoing},
                      DirectionCase{"--", {}, D::Undirected}, DirectionCase{"", {}, D::Undirected},
                      DirectionCase{"<-->",
                                    {N{R::left_arrow, {}, 0, 1}, N{R::right_arrow, {}, 3, 4}},
                                    D::Incoming},
                      DirectionCase{"-[r]- ", {}, D::Undirected}));

}  // namespace

// SET operators and MERGE actions of hand-made pairs: "+=" between the two pairs of an item, and
// MATCH in an action's words before its SET, count wherever they stand outside a comment.
namespace {

// A variable pair at [at, at + 1), and an atom holding one.
N var_at(std::uint32_t at) {
  return N{R::variable, {}, at, at + 1};
}
N value_at(std::uint32_t at) {
  return N{R::atom, {var_at(at)}, at, at + 1};
}

struct SetCase {
  const char* text;  // one SET item: a one-letter variable first, a one-letter value last
  const char* shown;
};

void PrintTo(const SetCase& c, std::ostream* os) {
  *os << '"' << c.text << '"';
}

class SetOperatorText : public ::testing::TestWithParam<SetCase> {};

TEST_P(SetOperatorText, Item) {
  const SetCase& c = GetParam();
  auto end = static_cast<std::uint32_t>(std::string(c.text).size());
  std::vector<RulePair> pairs;
  flatten(N{R::set_clause, {N{R::set_item, {var_at(0), value_at(end - 1)}, 0, end}}, 0, end},
          pairs);
  PairList list(c.text, std::move(pairs));
  auto result = builder::run([&] { return builder::build_set_clause(Pair(&list, 0)); });
  ASSERT_TRUE(std::holds_alternative<std::vector<ast::SetItem>>(result));
  EXPECT_EQ(show::set_items(std::get<std::vector<ast::SetItem>>(result)), c.shown);
}

INSTANTIATE_TEST_SUITE_P(Text, SetOperatorText,
                         ::testing::Values(SetCase{"n += m", "n += m"}, SetCase{"n+=m", "n += m"},
                                           SetCase{"n x+= m", "n += m"}, SetCase{"n = m", "n = m"},
                                           SetCase{"n /* += */ = m", "n = m"},
                                           SetCase{"n // +=\n= m", "n = m"},
                                           SetCase{"n /* c */ += m", "n += m"}));

struct ActionCase {
  const char* action;  // "ON ... " up to the SET
  const char* shown;
};

void PrintTo(const ActionCase& c, std::ostream* os) {
  *os << '"' << c.action << '"';
}

class MergeActionText : public ::testing::TestWithParam<ActionCase> {};

TEST_P(MergeActionText, Action) {
  const ActionCase& c = GetParam();
  // "(n) " + action + "SET n = m"
  std::string text = std::string("(n) ") + c.action + "SET n = m";
  auto set = static_cast<std::uint32_t>(text.size() - 9);
  auto end = static_cast<std::uint32_t>(text.size());
  N part{R::pattern_part,
         {N{R::pattern_element, {N{R::node_pattern, {var_at(1)}, 0, 3}}, 0, 3}},
         0,
         3};
  N set_clause{R::set_clause,
               {N{R::set_item, {var_at(set + 4), value_at(end - 1)}, set + 4, end}},
               set,
               end};
  std::vector<RulePair> pairs;
  flatten(N{R::merge_clause, {part, N{R::on_match_or_create, {set_clause}, 4, end}}, 0, end},
          pairs);
  PairList list(text, std::move(pairs));
  auto result = builder::run([&] { return builder::build_merge_clause(Pair(&list, 0)); });
  ASSERT_TRUE(std::holds_alternative<ast::UpdatingClause::Merge>(result));
  EXPECT_EQ(show::updating(ast::UpdatingClause{std::get<ast::UpdatingClause::Merge>(result)}),
            c.shown);
}

INSTANTIATE_TEST_SUITE_P(
    Text, MergeActionText,
    ::testing::Values(ActionCase{"ON MATCH ", "MERGE (n) ON MATCH [n = m]"},
                      ActionCase{"on match ", "MERGE (n) ON MATCH [n = m]"},
                      ActionCase{"ONMATCH ", "MERGE (n) ON MATCH [n = m]"},
                      ActionCase{"ON CREATE ", "MERGE (n) ON CREATE [n = m]"},
                      ActionCase{"ON /* match */ CREATE ", "MERGE (n) ON CREATE [n = m]"},
                      ActionCase{"ON // match\nCREATE ", "MERGE (n) ON CREATE [n = m]"},
                      ActionCase{"ON xMatch ", "MERGE (n) ON MATCH [n = m]"}));

}  // namespace
