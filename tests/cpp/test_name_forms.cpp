// Names as the checks compare them, also on written forms the grammar never hands over, and as
// a query writes a schema's bare names.

#include <gtest/gtest.h>

#include <string_view>

#include "parser/name_forms.h"

namespace quarlen::parser {
namespace {

TEST(BareName, Table) {
  struct Row {
    std::string_view written;
    std::string_view bare;
  };
  const Row rows[] = {
      {"n", "n"},
      {"`n`", "n"},
      {"`my node`", "my node"},
      {"``", ""},
      {"`a``b`", "a`b"},
      {"`````", "``"},
      {"`a````b``c`", "a``b`c"},
      // Not a quoted name: left as it is.
      {"`", "`"},
      {"a`", "a`"},
      {"`a", "`a"},
      {"", ""},
  };
  for (const Row& r : rows) EXPECT_EQ(BareName(r.written).view(), r.bare) << r.written;
}

TEST(BareName, SameName) {
  EXPECT_TRUE(same_name("n", "n"));
  EXPECT_TRUE(same_name("`n`", "n"));
  EXPECT_TRUE(same_name("n", "`n`"));
  EXPECT_TRUE(same_name("`a``b`", "`a``b`"));
  EXPECT_FALSE(same_name("`a``b`", "a"));
  EXPECT_FALSE(same_name("`N`", "n"));
  EXPECT_FALSE(same_name("n", "m"));
}

TEST(QuotedName, TableAndRoundTrip) {
  struct Row {
    std::string_view bare;
    std::string_view written;
  };
  const Row rows[] = {
      {"Person", "Person"},
      {"_x1", "_x1"},
      {"MATCH", "MATCH"},  // a reserved word is a plain name where schema names go
      {"Movie Star", "`Movie Star`"},
      {"first-name", "`first-name`"},
      {"2nd", "`2nd`"},
      {"a`b", "`a``b`"},
      {"Café", "`Café`"},  // plain means ASCII only
      {"", "``"},
  };
  for (const Row& r : rows) {
    EXPECT_EQ(quoted_name(r.bare), r.written) << r.bare;
    EXPECT_EQ(BareName(quoted_name(r.bare)).view(), r.bare) << r.bare;
  }
}

}  // namespace
}  // namespace quarlen::parser
