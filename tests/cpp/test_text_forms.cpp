// Result shapes that validation from Python cannot produce (an E101 without a position, which
// only a builder failure gives) and characters that no query text can carry into a name.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "diagnostics.h"
#include "quoted_text.h"
#include "text_forms.h"

using namespace quarlen;

namespace {

// make_diagnostic is given no suggestion or position, so both stay unset in the diagnostic, and
// is_valid is cleared by hand because nothing here derives it from the diagnostics.
ValidationResult builder_failure(std::string message) {
  ValidationResult r;
  r.diagnostics.push_back(make_diagnostic(DiagnosticCode::ParseError, std::move(message)));
  r.is_valid = false;
  return r;
}

}  // namespace

// With no position the position_line and position_col keys are left out entirely, while the unset
// fixed_query is written as null. The message appears in errors and in syntax_errors but not in
// semantic_errors, so an E101 counts as a syntax error.
TEST(ResultJson, ParseErrorWithoutPositionLeavesPositionOut) {
  EXPECT_EQ(result_to_json(builder_failure("Parse error: Empty statement")),
            "{\"diagnostics\":[{\"code\":\"E101\",\"code_name\":\"ParseError\","
            "\"message\":\"Parse error: Empty statement\",\"severity\":\"error\"}],"
            "\"errors\":[\"Parse error: Empty statement\"],\"fixed_query\":null,"
            "\"is_valid\":false,\"semantic_errors\":[],"
            "\"syntax_errors\":[\"Parse error: Empty statement\"],\"warnings\":[]}");
}

// 4294967295 is the largest 32-bit line and must print unsigned. Keys come in byte order, so
// position_col precedes position_line ('c' < 'l') and the suggestion fields follow severity. The
// W202 message lands only in warnings, and is_valid, never set, prints its default true.
TEST(ResultJson, PositionAndSuggestionTogetherInByteOrder) {
  ValidationResult r;
  r.diagnostics.push_back(make_diagnostic(DiagnosticCode::UnboundedVarLength, "m",
                                          Suggestion{"o", "r", "d"}, Position{4294967295u, 7}));
  r.fixed_query = "q";
  EXPECT_EQ(result_to_json(r),
            "{\"diagnostics\":[{\"code\":\"W202\",\"code_name\":\"UnboundedVarLength\","
            "\"message\":\"m\",\"position_col\":7,\"position_line\":4294967295,"
            "\"severity\":\"warning\",\"suggestion_description\":\"d\","
            "\"suggestion_original\":\"o\",\"suggestion_replacement\":\"r\"}],"
            "\"errors\":[],\"fixed_query\":\"q\",\"is_valid\":true,\"semantic_errors\":[],"
            "\"syntax_errors\":[],\"warnings\":[\"m\"]}");
}

TEST(JsonString, EscapesOnlyQuoteBackslashAndControls) {
  struct Case {
    std::string text;
    std::string json;
  };
  const Case cases[] = {
      {std::string("a\0b", 3), "\"a\\u0000b\""},
      {"\b\f\n\r\t", "\"\\b\\f\\n\\r\\t\""},
      {"\x01\x1f", "\"\\u0001\\u001f\""},
      {"\"\\/", "\"\\\"\\\\/\""},
      {"\x7f\xc3\xa9\xe2\x80\xa8", "\"\x7f\xc3\xa9\xe2\x80\xa8\""},
  };
  for (const Case& c : cases) {
    std::string out;
    append_json_string(out, c.text);
    EXPECT_EQ(out, c.json);
  }
}

// Unlike the JSON form, NUL is shown as \0. Invalid UTF-8 is copied byte for byte rather than
// replaced: a lone 0xFF, a cut-short two-byte or three-byte sequence, or an encoded surrogate. The
// empty text gives just the two quotes.
TEST(ListNotation, NulAndMalformedBytes) {
  // NUL cannot reach a name through a query; a malformed byte cannot come from Python at all.
  struct Case {
    std::string text;
    std::string shown;
  };
  const Case cases[] = {
      {std::string("a\0b", 3), "\"a\\0b\""},
      {"\xff", "\"\xff\""},
      {"\xc3", "\"\xc3\""},
      {"\xe2\x80", "\"\xe2\x80\""},
      {"\xed\xa0\x80", "\"\xed\xa0\x80\""},  // an encoded surrogate
      {"", "\"\""},
  };
  for (const Case& c : cases) {
    std::string out;
    append_quoted(out, c.text);
    EXPECT_EQ(out, c.shown);
  }
}

// Printable ASCII, é, an emoji and a CJK ideograph stay as written. DEL, C1 controls, combining
// marks, zero-width and line/paragraph separators, the ideographic space, the byte order mark,
// private-use points, U+FFFF and the tag and variation-selector ranges are escaped.
TEST(ListNotation, EscapedCodePoints) {
  struct Case {
    char32_t code_point;
    bool escaped;
  };
  const Case cases[] = {
      {U' ', false},   {U'~', false},    {0x7F, true},    {0x85, true},     {0xA0, true},
      {0xAD, true},    {0xE9, false},    {0x300, true},   {0x488, true},    {0x9BE, true},
      {0x200B, true},  {0x200D, true},   {0x2028, true},  {0x2029, true},   {0x3000, true},
      {0xFEFF, true},  {0xE000, true},   {0xFFFF, true},  {0x1F600, false}, {0xE0001, true},
      {0xE0100, true}, {0x10FFFD, true}, {0x4E00, false}, {0xFF9E, true},
  };
  for (const Case& c : cases) {
    // Unary plus turns the char32_t into an integer, so the failure message streams a hex number.
    EXPECT_EQ(escaped_as_code_point(c.code_point), c.escaped) << std::hex << +c.code_point;
  }
}
