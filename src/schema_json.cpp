#include "schema_json.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <limits>
#include <utility>
#include <vector>

#include "quoted_text.h"
#include "utf8.h"

namespace quarlen {
namespace {

// ---------------------------------------------------------------------------------------------
// Writer

void write_names(std::string& out, const NameSet& names) {
  out += '[';
  bool first = true;
  for (const std::string& name : names) {
    if (!first) out += ',';
    first = false;
    append_json_string(out, name);
  }
  out += ']';
}

// ---------------------------------------------------------------------------------------------
// Texts quoted in reader messages

// A double in the shortest form that reads back to it: plain decimals for magnitudes from 1e-5
// up to 1e16 (always with a fractional part), scientific notation outside, as in "1e20",
// "1.5e-7".
std::string format_float(double value) {
  if (value == 0) return std::signbit(value) ? "-0.0" : "0.0";
  char buffer[64];
  auto [end, ec] =
      std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::scientific);
  std::string_view sci(buffer, ec == std::errc() ? static_cast<std::size_t>(end - buffer) : 0);
  std::string out;
  if (!sci.empty() && sci.front() == '-') {
    out += '-';
    sci.remove_prefix(1);
  }
  std::size_t e = sci.find('e');
  if (e == std::string_view::npos) return out + std::string(sci);
  std::string digits;
  for (char ch : sci.substr(0, e)) {
    if (ch != '.') digits += ch;
  }
  std::string_view exp_text = sci.substr(e + 1);
  bool exp_negative = !exp_text.empty() && exp_text.front() == '-';
  if (!exp_text.empty() && (exp_text.front() == '-' || exp_text.front() == '+')) {
    exp_text.remove_prefix(1);
  }
  int exp10 = 0;
  std::from_chars(exp_text.data(), exp_text.data() + exp_text.size(), exp10);
  if (exp_negative) exp10 = -exp10;

  const int length = static_cast<int>(digits.size());
  const int kk = exp10 + 1;  // 10^(kk-1) <= |value| < 10^kk
  const int k = kk - length;
  if (k >= 0 && kk <= 16) {
    out += digits;
    out.append(static_cast<std::size_t>(k), '0');
    out += ".0";
  } else if (kk > 0 && kk <= 16) {
    out.append(digits, 0, static_cast<std::size_t>(kk));
    out += '.';
    out.append(digits, static_cast<std::size_t>(kk));
  } else if (kk > -5 && kk <= 0) {
    out += "0.";
    out.append(static_cast<std::size_t>(-kk), '0');
    out += digits;
  } else {
    out += digits[0];
    if (length > 1) {
      out += '.';
      out.append(digits, 1);
    }
    out += 'e';
    out += std::to_string(kk - 1);
  }
  return out;
}

// The string between double quotes with backslash escapes.
std::string quoted(std::string_view text) {
  std::string out;
  append_quoted(out, text);
  return out;
}

// ---------------------------------------------------------------------------------------------
// Reader

// A failure inside the reader: its text and the byte offset its line and column come from.
struct ReadError {
  std::string text;
  std::size_t index;
};

// A number as the reader holds it: unsigned and negative integers that fit 64 bits, else a
// double.
struct Number {
  enum class Kind { Unsigned, Signed, Float } kind;
  std::uint64_t unsigned_value = 0;
  std::int64_t signed_value = 0;
  double float_value = 0;

  static Number of_float(double value) { return {Kind::Float, 0, 0, value}; }

  std::string describe() const {
    switch (kind) {
      case Kind::Unsigned:
        return "integer `" + std::to_string(unsigned_value) + "`";
      case Kind::Signed:
        return "integer `" + std::to_string(signed_value) + "`";
      case Kind::Float:
        break;
    }
    return "floating point `" + format_float(float_value) + "`";
  }
};

// Powers of ten 1e0 to 1e308, each the double nearest to it.
const std::array<double, 309>& powers_of_ten() {
  static const std::array<double, 309> table = [] {
    std::array<double, 309> powers{};
    for (int k = 0; k < 309; ++k) {
      std::string text = "1e" + std::to_string(k);
      std::from_chars(text.data(), text.data() + text.size(), powers[k]);
    }
    return powers;
  }();
  return table;
}

bool is_digit(int c) {
  return c >= '0' && c <= '9';
}

int hex_value(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// Whether value * 10 + digit exceeds `max`.
template <typename T>
bool grows_past(T value, T digit, T max) {
  return value >= max / 10 && (value > max / 10 || digit > max % 10);
}

// A single forward pass over the text. The schema's own shape is read by fixed code (it nests
// four levels); members that are read and ignored are skipped with an explicit stack, so the
// input's nesting never reaches the C++ stack.
//
// Positions: an error about a byte the reader has looked at but not consumed is reported with
// that byte included (`fail_peek`); otherwise at the current offset (`fail_here`).
class Reader {
 public:
  explicit Reader(std::string_view text) : text_(text) {}

  Schema read_document() {
    Schema schema;
    int c = value_start();
    if (c == '[') {
      open_container();
      bool first = true;
      if (!next_element(first)) fail_length(']', 0, "struct Schema with 2 elements");
      read_node_map(schema.nodes);
      if (!next_element(first)) fail_length(']', 1, "struct Schema with 2 elements");
      read_relationship_map(schema.relationships);
      end_fixed_array();
    } else if (c == '{') {
      open_container();
      bool first = true;
      bool have_nodes = false;
      bool have_relationships = false;
      while (next_key(first)) {
        std::string key = read_key();
        if (key == "nodes") {
          if (have_nodes) fail_at_close('}', "duplicate field `nodes`");
          expect_colon();
          read_node_map(schema.nodes);
          have_nodes = true;
        } else if (key == "relationships") {
          if (have_relationships) fail_at_close('}', "duplicate field `relationships`");
          expect_colon();
          read_relationship_map(schema.relationships);
          have_relationships = true;
        } else {
          expect_colon();
          skip_value();
        }
      }
      if (!have_nodes) fail_at_close('}', "missing field `nodes`");
      if (!have_relationships) fail_at_close('}', "missing field `relationships`");
      close_current();
    } else {
      fail_invalid_type("struct Schema");
    }
    if (skip_whitespace() >= 0) fail_peek("trailing characters");
    return schema;
  }

 private:
  std::string_view text_;
  std::size_t pos_ = 0;
  int open_ = 0;  // arrays and objects open at pos_

  bool at_end() const { return pos_ >= text_.size(); }
  int peek() const { return at_end() ? -1 : static_cast<unsigned char>(text_[pos_]); }

  [[noreturn]] void fail_here(std::string text) { throw ReadError{std::move(text), pos_}; }
  [[noreturn]] void fail_peek(std::string text) {
    throw ReadError{std::move(text), std::min(pos_ + 1, text_.size())};
  }
  // Errors about a whole container (a length, a missing or repeated field) are reported past
  // the blanks that follow and past the container's closing character when it is next.
  [[noreturn]] void fail_at_close(char close, std::string text) {
    skip_whitespace();
    if (peek() == close) ++pos_;
    fail_here(std::move(text));
  }
  [[noreturn]] void fail_length(char close, int found, std::string_view expected) {
    fail_at_close(
        close, "invalid length " + std::to_string(found) + ", expected " + std::string(expected));
  }

  int skip_whitespace() {
    while (!at_end()) {
      char c = text_[pos_];
      if (c != ' ' && c != '\n' && c != '\t' && c != '\r') break;
      ++pos_;
    }
    return peek();
  }

  // Skips blanks before a value; the text ending there is an error.
  int value_start() {
    int c = skip_whitespace();
    if (c < 0) fail_peek("EOF while parsing a value");
    return c;
  }

  // Consumes the opening bracket or brace at pos_.
  void open_container() {
    if (++open_ > kSchemaJsonMaxNesting) fail_peek("recursion limit exceeded");
    ++pos_;
  }
  // Consumes the closing bracket or brace at pos_.
  void close_current() {
    --open_;
    ++pos_;
  }

  // Whether an array holds a further item; on true pos_ is at the item. On false the closing
  // bracket is at pos_, not yet consumed.
  bool next_element(bool& first) {
    int c = skip_whitespace();
    if (c < 0) fail_peek("EOF while parsing a list");
    if (c == ']') return false;
    if (first) {
      first = false;
      return true;
    }
    if (c != ',') fail_peek("expected `,` or `]`");
    ++pos_;
    c = skip_whitespace();
    if (c == ']') fail_peek("trailing comma");
    if (c < 0) fail_peek("EOF while parsing a value");
    return true;
  }

  // Whether an object holds a further member; on true pos_ is at the key's opening quote. On
  // false the closing brace is at pos_, not yet consumed.
  bool next_key(bool& first) {
    int c = skip_whitespace();
    if (c < 0) fail_peek("EOF while parsing an object");
    if (c == '}') return false;
    if (first) {
      first = false;
      if (c != '"') fail_peek("key must be a string");
      return true;
    }
    if (c != ',') fail_peek("expected `,` or `}`");
    ++pos_;
    c = skip_whitespace();
    if (c == '"') return true;
    if (c == '}') fail_peek("trailing comma");
    if (c < 0) fail_peek("EOF while parsing a value");
    fail_peek("key must be a string");
  }

  std::string read_key() {
    ++pos_;
    std::string key;
    parse_string(&key);
    return key;
  }

  void expect_colon() {
    int c = skip_whitespace();
    if (c == ':') {
      ++pos_;
      return;
    }
    if (c < 0) fail_peek("EOF while parsing an object");
    fail_peek("expected `:`");
  }

  // After the last item of a fixed-length array: anything but its closing bracket is surplus.
  void end_fixed_array() {
    int c = skip_whitespace();
    if (c == ']') {
      close_current();
      return;
    }
    if (c == ',') {
      ++pos_;
      if (skip_whitespace() == ']') fail_peek("trailing comma");
      fail_peek("trailing characters");
    }
    if (c < 0) fail_peek("EOF while parsing a list");
    fail_peek("trailing characters");
  }

  void read_node_map(Schema::NodeMap& nodes) {
    if (value_start() != '{') fail_invalid_type("a map");
    open_container();
    bool first = true;
    while (next_key(first)) {
      std::string label = read_key();
      expect_colon();
      NameSet properties;
      read_names(properties);
      nodes.insert_or_assign(std::move(label), std::move(properties));
    }
    close_current();
  }

  void read_relationship_map(Schema::RelMap& relationships) {
    if (value_start() != '{') fail_invalid_type("a map");
    open_container();
    bool first = true;
    while (next_key(first)) {
      std::string type = read_key();
      expect_colon();
      RelationshipDef def;
      read_relationship(def);
      relationships.insert_or_assign(std::move(type), std::move(def));
    }
    close_current();
  }

  void read_relationship(RelationshipDef& def) {
    static constexpr std::string_view kExpected = "a tuple of size 3";
    if (value_start() != '[') fail_invalid_type(kExpected);
    open_container();
    bool first = true;
    if (!next_element(first)) fail_length(']', 0, kExpected);
    read_string(def.source);
    if (!next_element(first)) fail_length(']', 1, kExpected);
    read_string(def.target);
    if (!next_element(first)) fail_length(']', 2, kExpected);
    read_names(def.properties);
    end_fixed_array();
  }

  void read_names(NameSet& names) {
    if (value_start() != '[') fail_invalid_type("a sequence");
    open_container();
    bool first = true;
    while (next_element(first)) {
      std::string name;
      read_string(name);
      names.insert(std::move(name));
    }
    close_current();
  }

  void read_string(std::string& out) {
    if (value_start() != '"') fail_invalid_type("a string");
    ++pos_;
    parse_string(&out);
  }

  // A value of the wrong kind at pos_: reads it (a syntax error in it wins) and reports what
  // was found. Arrays and objects are named without being read.
  [[noreturn]] void fail_invalid_type(std::string_view expected) {
    std::string found;
    int c = peek();
    switch (c) {
      case 'n':
        ++pos_;
        expect_ident("ull");
        found = "null";
        break;
      case 't':
        ++pos_;
        expect_ident("rue");
        found = "boolean `true`";
        break;
      case 'f':
        ++pos_;
        expect_ident("alse");
        found = "boolean `false`";
        break;
      case '-':
        ++pos_;
        found = parse_number(false, true).describe();
        break;
      case '"': {
        ++pos_;
        std::string text;
        parse_string(&text);
        found = "string " + quoted(text);
        break;
      }
      case '[':
      case '{':
        // Not read: the error concerns the opening byte itself.
        fail_peek(std::string("invalid type: ") + (c == '[' ? "sequence" : "map") + ", expected " +
                  std::string(expected));
      default:
        if (!is_digit(c)) fail_peek("expected value");
        found = parse_number(true, true).describe();
    }
    fail_here("invalid type: " + found + ", expected " + std::string(expected));
  }

  // Reads a value that is then ignored. Containers are tracked on a heap stack.
  void skip_value() {
    struct Frame {
      char kind;
      bool first;
    };
    std::vector<Frame> frames;
    for (;;) {
      int c = value_start();
      switch (c) {
        case '[':
        case '{':
          open_container();
          frames.push_back({static_cast<char>(c), true});
          break;
        case 'n':
          ++pos_;
          expect_ident("ull");
          break;
        case 't':
          ++pos_;
          expect_ident("rue");
          break;
        case 'f':
          ++pos_;
          expect_ident("alse");
          break;
        case '"':
          ++pos_;
          parse_string(nullptr);
          break;
        case '-':
          ++pos_;
          parse_number(false, false);
          break;
        default:
          if (!is_digit(c)) fail_peek("expected value");
          parse_number(true, false);
      }
      // Close what is complete, up to the next item that must be read.
      for (;;) {
        if (frames.empty()) return;
        Frame& frame = frames.back();
        if (frame.kind == '[') {
          if (next_element(frame.first)) break;
        } else if (next_key(frame.first)) {
          ++pos_;
          parse_string(nullptr);
          expect_colon();
          break;
        }
        close_current();
        frames.pop_back();
      }
    }
  }

  // The rest of true, false or null after its first letter.
  void expect_ident(std::string_view rest) {
    for (char expected : rest) {
      if (at_end()) fail_here("EOF while parsing a value");
      if (text_[pos_++] != expected) fail_here("expected ident");
    }
  }

  // Reads the string body after its opening quote, up to and including the closing quote.
  // `out` may be null when the text is not needed.
  void parse_string(std::string* out) {
    for (;;) {
      std::size_t start = pos_;
      while (!at_end()) {
        auto c = static_cast<unsigned char>(text_[pos_]);
        if (c == '"' || c == '\\' || c < 0x20) break;
        ++pos_;
      }
      if (out != nullptr) out->append(text_, start, pos_ - start);
      if (at_end()) fail_here("EOF while parsing a string");
      char c = text_[pos_++];
      if (c == '"') return;
      if (c != '\\') fail_here("control character (\\u0000-\\u001F) found while parsing a string");
      parse_escape(out);
    }
  }

  void parse_escape(std::string* out) {
    if (at_end()) fail_here("EOF while parsing a string");
    char c = text_[pos_++];
    char replacement;
    switch (c) {
      case '"':
      case '\\':
      case '/':
        replacement = c;
        break;
      case 'b':
        replacement = '\b';
        break;
      case 'f':
        replacement = '\f';
        break;
      case 'n':
        replacement = '\n';
        break;
      case 'r':
        replacement = '\r';
        break;
      case 't':
        replacement = '\t';
        break;
      case 'u': {
        char32_t cp = parse_code_point();
        if (out != nullptr) append_utf8(*out, cp);
        return;
      }
      default:
        fail_here("invalid escape");
    }
    if (out != nullptr) *out += replacement;
  }

  // The character of a \u escape whose "\u" has been consumed; a high surrogate must be
  // followed by an escaped low surrogate.
  char32_t parse_code_point() {
    char32_t cp = parse_hex4();
    if (cp >= 0xDC00 && cp <= 0xDFFF) fail_here("invalid unicode code point");
    if (cp < 0xD800 || cp > 0xDBFF) return cp;
    for (char expected : {'\\', 'u'}) {
      if (at_end()) fail_here("EOF while parsing a string");
      if (text_[pos_] != expected) fail_peek("lone leading surrogate in hex escape");
      ++pos_;
    }
    char32_t low = parse_hex4();
    if (low < 0xDC00 || low > 0xDFFF) fail_here("lone leading surrogate in hex escape");
    return 0x10000 + ((cp - 0xD800) << 10) + (low - 0xDC00);
  }

  char32_t parse_hex4() {
    char32_t value = 0;
    for (int k = 0; k < 4; ++k) {
      if (at_end()) fail_here("EOF while parsing a string");
      int digit = hex_value(text_[pos_]);
      if (digit < 0) fail_peek("unexpected end of hex escape");
      ++pos_;
      value = value * 16 + static_cast<char32_t>(digit);
    }
    return value;
  }

  // Numbers. Called after an optional minus sign has been consumed. Integers that fit stay
  // integers; the rest becomes a double scaled by powers of ten. `convert` is false for
  // ignored values, which are checked for syntax only.
  Number parse_number(bool positive, bool convert) {
    if (at_end()) fail_here("EOF while parsing a value");
    char c = text_[pos_++];
    if (c == '0') {
      if (is_digit(peek())) fail_peek("invalid number");
      return number_tail(positive, 0, convert);
    }
    if (c < '1' || c > '9') fail_here("invalid number");
    std::uint64_t significand = static_cast<std::uint64_t>(c - '0');
    while (is_digit(peek())) {
      auto digit = static_cast<std::uint64_t>(text_[pos_] - '0');
      if (grows_past(significand, digit, std::numeric_limits<std::uint64_t>::max())) {
        return Number::of_float(parse_long_integer(positive, significand, convert));
      }
      ++pos_;
      significand = significand * 10 + digit;
    }
    return number_tail(positive, significand, convert);
  }

  Number number_tail(bool positive, std::uint64_t significand, bool convert) {
    int c = peek();
    if (c == '.') return Number::of_float(parse_decimal(positive, significand, 0, convert));
    if (c == 'e' || c == 'E') {
      return Number::of_float(parse_exponent(positive, significand, 0, convert));
    }
    if (positive) return {Number::Kind::Unsigned, significand, 0, 0};
    // -0 and magnitudes beyond the signed range become doubles.
    auto negated = static_cast<std::int64_t>(~significand + 1);
    if (negated >= 0) return Number::of_float(-static_cast<double>(significand));
    return {Number::Kind::Signed, 0, negated, 0};
  }

  // Digits beyond what 64 bits hold only scale the value.
  double parse_long_integer(bool positive, std::uint64_t significand, bool convert) {
    std::int64_t exponent = 0;
    for (;;) {
      int c = peek();
      if (is_digit(c)) {
        ++pos_;
        ++exponent;
      } else if (c == '.') {
        return parse_decimal(positive, significand, exponent, convert);
      } else if (c == 'e' || c == 'E') {
        return parse_exponent(positive, significand, exponent, convert);
      } else {
        return from_parts(positive, significand, exponent, convert);
      }
    }
  }

  double parse_decimal(bool positive, std::uint64_t significand, std::int64_t exponent_before,
                       bool convert) {
    ++pos_;  // '.'
    std::int64_t exponent_after = 0;
    while (is_digit(peek())) {
      auto digit = static_cast<std::uint64_t>(text_[pos_] - '0');
      if (grows_past(significand, digit, std::numeric_limits<std::uint64_t>::max())) {
        // Further digits cannot change the significand; skip them.
        while (is_digit(peek())) ++pos_;
        int c = peek();
        std::int64_t exponent = exponent_before + exponent_after;
        if (c == 'e' || c == 'E') return parse_exponent(positive, significand, exponent, convert);
        return from_parts(positive, significand, exponent, convert);
      }
      ++pos_;
      significand = significand * 10 + digit;
      --exponent_after;
    }
    if (exponent_after == 0) {
      if (at_end()) fail_peek("EOF while parsing a value");
      fail_peek("invalid number");
    }
    std::int64_t exponent = exponent_before + exponent_after;
    int c = peek();
    if (c == 'e' || c == 'E') return parse_exponent(positive, significand, exponent, convert);
    return from_parts(positive, significand, exponent, convert);
  }

  double parse_exponent(bool positive, std::uint64_t significand, std::int64_t starting,
                        bool convert) {
    ++pos_;  // 'e' or 'E'
    bool positive_exponent = true;
    if (peek() == '+') {
      ++pos_;
    } else if (peek() == '-') {
      ++pos_;
      positive_exponent = false;
    }
    if (at_end()) fail_here("EOF while parsing a value");
    char c = text_[pos_++];
    if (!is_digit(c)) fail_here("invalid number");
    std::int32_t exponent = c - '0';
    while (is_digit(peek())) {
      std::int32_t digit = text_[pos_++] - '0';
      if (grows_past(exponent, digit, std::numeric_limits<std::int32_t>::max())) {
        if (convert && significand != 0 && positive_exponent) fail_here("number out of range");
        while (is_digit(peek())) ++pos_;
        return positive ? 0.0 : -0.0;
      }
      exponent = exponent * 10 + digit;
    }
    std::int64_t total = positive_exponent ? starting + exponent : starting - exponent;
    total = std::clamp<std::int64_t>(total, std::numeric_limits<std::int32_t>::min(),
                                     std::numeric_limits<std::int32_t>::max());
    return from_parts(positive, significand, total, convert);
  }

  double from_parts(bool positive, std::uint64_t significand, std::int64_t exponent, bool convert) {
    if (!convert) return 0.0;
    const auto& powers = powers_of_ten();
    double value = static_cast<double>(significand);
    for (;;) {
      std::uint64_t magnitude = exponent < 0 ? static_cast<std::uint64_t>(-exponent)
                                             : static_cast<std::uint64_t>(exponent);
      if (magnitude < powers.size()) {
        if (exponent >= 0) {
          value *= powers[magnitude];
          if (std::isinf(value)) fail_here("number out of range");
        } else {
          value /= powers[magnitude];
        }
        break;
      }
      if (value == 0.0) break;
      if (exponent >= 0) fail_here("number out of range");
      value /= 1e308;
      exponent += 308;
    }
    return positive ? value : -value;
  }
};

std::string with_position(const ReadError& error, std::string_view text) {
  std::size_t line = 1;
  std::size_t column = 0;
  for (std::size_t k = 0; k < error.index && k < text.size(); ++k) {
    if (text[k] == '\n') {
      ++line;
      column = 0;
    } else {
      ++column;
    }
  }
  return error.text + " at line " + std::to_string(line) + " column " + std::to_string(column);
}

}  // namespace

std::string write_schema_json(const Schema& schema) {
  std::string out;
  out.reserve(128);
  out += "{\"nodes\":{";
  bool first = true;
  for (const auto& [label, properties] : schema.nodes) {
    if (!first) out += ',';
    first = false;
    append_json_string(out, label);
    out += ':';
    write_names(out, properties);
  }
  out += "},\"relationships\":{";
  first = true;
  for (const auto& [type, def] : schema.relationships) {
    if (!first) out += ',';
    first = false;
    append_json_string(out, type);
    out += ":[";
    append_json_string(out, def.source);
    out += ',';
    append_json_string(out, def.target);
    out += ',';
    write_names(out, def.properties);
    out += ']';
  }
  out += "}}";
  return out;
}

std::optional<Schema> read_schema_json(std::string_view text, std::string& error) {
  try {
    return Reader(text).read_document();
  } catch (const ReadError& failure) {
    error = with_position(failure, text);
    return std::nullopt;
  }
}

}  // namespace quarlen
