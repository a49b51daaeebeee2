// Projection lists built from hand-made pair trees: whether "*" is read from the text of the
// item list or from its inner pairs. The grammar gives "*" no inner pair, so only a hand-made
// tree can tell the two readings apart.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "builder_show.h"
#include "parser/builder.h"

namespace {

using namespace quarlen::parser;
namespace builder = quarlen::parser::builder;
using quarlen::CypherError;
using R = Rule;

// A pair tree; every pair spans [start, end) of the case's text.
struct N {
  Rule rule;
  std::vector<N> kids = {};
  std::uint32_t start = 0;
  std::uint32_t end = 0;
};

void flatten(const N& n, std::vector<RulePair>& out) {
  std::size_t at = out.size();
  out.push_back(RulePair{n.rule, n.start, n.end, 0});
  for (const N& kid : n.kids) flatten(kid, out);
  out[at].subtree_end = static_cast<std::uint32_t>(out.size());
}

// A return item holding the variable that spans [at, at + 1).
N item_at(std::uint32_t at) {
  return N{R::return_item, {N{R::atom, {N{R::variable, {}, at, at + 1}}, at, at + 1}}, at, at + 1};
}

struct ItemsCase {
  const char* text;
  N items;           // the return_items pair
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
