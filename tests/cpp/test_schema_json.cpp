// The JSON reader on inputs that a Python str cannot carry: views that stop before the end of
// their buffer, and bytes that are not well-formed UTF-8.

#include <gtest/gtest.h>

#include <string>
#include <string_view>

#include "schema_json.h"

namespace {

std::string read_error(std::string_view text) {
  std::string error;
  auto schema = quarlen::read_schema_json(text, error);
  EXPECT_FALSE(schema.has_value()) << text;
  return error;
}

TEST(SchemaJsonReader, StopsAtTheEndOfTheView) {
  struct Case {
    std::string_view buffer;
    std::size_t length;
    std::string_view message;
  };
  const Case cases[] = {
      {"[{},{}]", 6, "EOF while parsing a list at line 1 column 6"},
      {"{\"nodes\":{\"A\":[\"x\"]}}", 17, "EOF while parsing a string at line 1 column 17"},
      {"{\"x\":\"\\u0041\"}", 9, "EOF while parsing a string at line 1 column 9"},
      {"{\"x\":1e5}", 7, "EOF while parsing a value at line 1 column 7"},
      {"{\"x\":true}", 7, "EOF while parsing a value at line 1 column 7"},
      {"[1.5]", 3, "EOF while parsing a value at line 1 column 3"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(read_error(c.buffer.substr(0, c.length)), c.message) << c.buffer;
  }
}

TEST(SchemaJsonReader, MalformedUtf8IsCopiedNotDecoded) {
  // Inside a string the bytes are taken as they are; in a quoted message they are copied.
  EXPECT_EQ(read_error("{\"nodes\":{\"A\":\"\xff\xc3\"}}"),
            "invalid type: string \"\xff\xc3\", expected a sequence at line 1 column 18");
  EXPECT_EQ(read_error("\xe9"), "expected value at line 1 column 1");
  // Overlong forms, surrogates and values above U+10FFFF are not well-formed either: copied,
  // never decoded into the code point they would spell.
  for (std::string bytes : {"\xc0\x80", "\xe0\x80\x8a", "\xed\xa0\x80", "\xf4\x90\x80\x80"}) {
    EXPECT_EQ(read_error("{\"nodes\":{\"A\":\"" + bytes + "\"}}"),
              "invalid type: string \"" + bytes + "\", expected a sequence at line 1 column " +
                  std::to_string(16 + bytes.size()))
        << bytes.size();
  }

  std::string error;
  auto schema = quarlen::read_schema_json("{\"nodes\":{\"\x80\":[]},\"relationships\":{}}", error);
  ASSERT_TRUE(schema.has_value()) << error;
  EXPECT_TRUE(schema->has_node_label("\x80"));
}

TEST(SchemaJsonWriter, WritesBytesAsTheyAre) {
  std::string error;
  auto schema = quarlen::read_schema_json("[{\"\xff\\u0001\":[]},{}]", error);
  ASSERT_TRUE(schema.has_value()) << error;
  EXPECT_EQ(quarlen::write_schema_json(*schema),
            "{\"nodes\":{\"\xff\\u0001\":[]},\"relationships\":{}}");
}

}  // namespace
