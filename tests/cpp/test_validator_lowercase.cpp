// Full Unicode lower-casing used by the name search and the function look-up.

#include <gtest/gtest.h>

#include <string>

#include "validator/functions.h"
#include "validator/lowercase.h"

namespace quarlen::validator {
namespace {

TEST(UnicodeLower, Table) {
  struct Case {
    std::string in;
    std::string out;
  };
  const Case cases[] = {
      {"", ""},
      {"MATCH_Person09", "match_person09"},
      {"ÄÖÜ", "äöü"},
      {"Straße", "straße"},  // no upper-case change for ß
      {"İ", "i\xCC\x87"},    // one code point becomes two
      {"K", "k"},            // Kelvin sign lowers to ASCII k
      {"ΟΔΟΣ", "οδος"},      // final sigma at the end of a word
      {"ΣΑ", "σα"},          // not final at the start
      {"ΟΔΟΣ ΟΔΟΣ", "οδος οδος"},
      {"ΟΔΟΣX", "οδοσx"},  // followed by a cased letter
      {"ΟΔΟΣ`", "οδος`"},  // a backtick is case-ignorable
      {"Σ", "σ"},          // nothing cased before it
      {"\xFF"
       "A\xC3",
       "\xFF"
       "a\xC3"},   // malformed bytes are kept
      {"𐐀", "𐐨"},  // four-byte sequences
  };
  for (const Case& c : cases) EXPECT_EQ(unicode_lower(c.in), c.out) << c.in;
}

TEST(FunctionTable, LookUpByLoweredName) {
  ASSERT_NE(find_function("COUNT"), nullptr);
  EXPECT_TRUE(find_function("Count")->is_aggregate);
  EXPECT_EQ(find_function("percentileDisc")->min_args, 2u);
  EXPECT_EQ(find_function("coalesce")->max_args, kNoMax);
  EXPECT_NE(find_function("\xE2\x84\xAA"
                          "eys"),
            nullptr);  // Kelvin sign + "eys"
  EXPECT_EQ(find_function("util.sum"), nullptr);
  EXPECT_EQ(find_function("localdatetimes"), nullptr);
  EXPECT_EQ(find_function(""), nullptr);
}

}  // namespace
}  // namespace quarlen::validator
