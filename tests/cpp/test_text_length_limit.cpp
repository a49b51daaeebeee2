// Texts of 2^32 - 1 bytes and more are refused before the recognizer runs: offsets, lines and
// columns are 32 bits wide. Python cannot hand over such a text cheaply, so the views here lie
// over a sparse anonymous mapping of which only the first page is ever touched: it begins with a
// NUL and a line feed, so that a text read as far as its first line ends there.

#include <gtest/gtest.h>
#include <sys/mman.h>

#include <cstdint>
#include <string_view>
#include <variant>

#include "error.h"
#include "parser/parse.h"
#include "parser/recognizer.h"

using quarlen::CypherError;
using quarlen::parser::CypherParser;
using quarlen::parser::PairList;
using quarlen::parser::Rule;
using quarlen::parser::SyntaxFailure;

namespace {

constexpr std::size_t kMapped = (std::size_t{1} << 32) + 16;

class TextLengthLimit : public ::testing::TestWithParam<std::size_t> {
 protected:
  static void SetUpTestSuite() {
    void* p = mmap(nullptr, kMapped, PROT_READ | PROT_WRITE,
                   MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE, -1, 0);
    ASSERT_NE(p, MAP_FAILED);
    static_cast<char*>(p)[1] = '\n';
    base_ = static_cast<const char*>(p);
  }
  static void TearDownTestSuite() {
    munmap(const_cast<char*>(base_), kMapped);
    base_ = nullptr;
  }
  static std::string_view text() { return std::string_view(base_, GetParam()); }

  static inline const char* base_ = nullptr;
};

TEST_P(TextLengthLimit, RecognizerRefusesAtTheStart) {
  auto result = CypherParser::parse(Rule::cypher, text());
  ASSERT_TRUE(std::holds_alternative<SyntaxFailure>(result));
  const SyntaxFailure& f = std::get<SyntaxFailure>(result);
  EXPECT_EQ(f.message, "query text too long");
  EXPECT_EQ(f.position, 0u);
  EXPECT_EQ(f.line, 1u);
  EXPECT_EQ(f.column, 1u);
  EXPECT_TRUE(f.expected.empty());
  EXPECT_EQ(f.line_text, "");
}

TEST_P(TextLengthLimit, ParseGivesAParseError) {
  auto result = quarlen::parser::parse(text());
  ASSERT_TRUE(std::holds_alternative<CypherError>(result));
  EXPECT_EQ(std::get<CypherError>(result).kind(), CypherError::Kind::Parse);
  EXPECT_NE(std::get<CypherError>(result).message().find("query text too long"), std::string::npos);
}

// The first length refused, the first that needs more than 32 bits, and one past it.
INSTANTIATE_TEST_SUITE_P(Sizes, TextLengthLimit,
                         ::testing::Values(std::size_t{UINT32_MAX}, std::size_t{1} << 32,
                                           (std::size_t{1} << 32) + 16));

// The longest text read: refused for what it holds (a NUL where a statement begins), not for its
// length.
TEST(TextLengthLimit, LongestTextReadFailsAsOrdinarySyntax) {
  constexpr std::size_t kLongest = std::size_t{UINT32_MAX} - 1;
  void* p = mmap(nullptr, kLongest, PROT_READ | PROT_WRITE,
                 MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE, -1, 0);
  ASSERT_NE(p, MAP_FAILED);
  static_cast<char*>(p)[1] = '\n';
  auto result =
      CypherParser::parse(Rule::cypher, std::string_view(static_cast<char*>(p), kLongest));
  munmap(p, kLongest);
  ASSERT_TRUE(std::holds_alternative<SyntaxFailure>(result));
  const SyntaxFailure& f = std::get<SyntaxFailure>(result);
  EXPECT_NE(f.message, "query text too long");
  EXPECT_EQ(f.position, 0u);
  EXPECT_EQ(f.line, 1u);
  EXPECT_EQ(f.column, 1u);
  EXPECT_FALSE(f.expected.empty());
  EXPECT_EQ(f.line_text, std::string_view("\0", 1));
}

}  // namespace
