// Text helpers shared by the builders: keyword tests, number reading.

#include <charconv>
#include <cmath>
#include <limits>

#include "parser/builder.h"

namespace quarlen::parser::builder {

// Throws a BuildFailure holding a parse error with this message, so a call to it never returns to
// its caller.
void fail(std::string message) {
  throw BuildFailure{CypherError::parse(std::move(message))};
}

// The message is the prefix followed directly by the rule's name, so the prefix carries its own
// separator, such as "Unknown updating clause: ".
void fail_rule(std::string_view prefix, Rule rule) {
  std::string message(prefix);
  message += rule_name(rule);
  fail(std::move(message));
}

namespace {

char ascii_upper(char c) {
  return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c;
}

// Letters count from 10 upward in either case. Any other byte gives 99, which is at least every
// base read_integer uses, so its d >= base test rejects it.
int digit_value(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'z') return c - 'a' + 10;
  if (c >= 'A' && c <= 'Z') return c - 'A' + 10;
  return 99;
}

}  // namespace

// Compares only the word's own bytes, ASCII case-insensitively, and does not look at what follows.
// A pos past the end, or too little text left, gives false.
bool has_word_at(std::string_view text, std::size_t pos, std::string_view word) {
  if (pos > text.size() || text.size() - pos < word.size()) return false;
  for (std::size_t i = 0; i < word.size(); ++i) {
    if (ascii_upper(text[pos + i]) != ascii_upper(word[i])) return false;
  }
  return true;
}

bool word_follows(std::string_view text, std::size_t pos, std::string_view word) {
  return has_word_at(text, skip_blanks(text, pos), word);
}

// Jumps whole over each run that skip_blanks passes, so a word inside such a run is never found.
// Every other byte is tried as a start, one at a time.
bool word_outside_comments(std::string_view text, std::string_view word) {
  std::size_t pos = 0;
  while (pos < text.size()) {
    std::size_t past = skip_blanks(text, pos);
    if (past > pos) {
      pos = past;
    } else if (has_word_at(text, pos, word)) {
      return true;
    } else {
      ++pos;
    }
  }
  return false;
}

std::string keyword_text(const Pair& pair) {
  std::string out(pair.text());
  for (char& c : out) c = ascii_upper(c);
  return out;
}

// The base prefix comes before any sign: 0x or 0X gives hex, lowercase 0o gives octal. A text with
// no digits left after the prefix and sign yields nullopt.
std::optional<std::int64_t> read_integer(std::string_view text) {
  int base = 10;
  if (text.size() >= 2 && text[0] == '0' && (text[1] == 'x' || text[1] == 'X')) {
    base = 16;
    text.remove_prefix(2);
  } else if (text.size() >= 2 && text[0] == '0' && text[1] == 'o') {
    base = 8;
    text.remove_prefix(2);
  }
  bool negative = false;
  if (!text.empty() && (text[0] == '+' || text[0] == '-')) {
    negative = text[0] == '-';
    text.remove_prefix(1);
  }
  if (text.empty()) return std::nullopt;
  // Accumulate the magnitude as unsigned; the negative side reaches one further.
  const std::uint64_t limit =
      negative ? static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max()) + 1
               : static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max());
  std::uint64_t value = 0;
  for (char c : text) {
    int d = digit_value(c);
    if (d >= base) return std::nullopt;
    // Tests value * base + d <= limit without overflowing. For base 10 and a positive limit of
    // 9223372036854775807, value 922337203685477580 accepts d=7 but rejects d=8. Because d < base,
    // limit - d never wraps.
    if (value > (limit - static_cast<std::uint64_t>(d)) / static_cast<std::uint64_t>(base)) {
      return std::nullopt;
    }
    value = value * static_cast<std::uint64_t>(base) + static_cast<std::uint64_t>(d);
  }
  // Unsigned negation wraps to the two's-complement pattern, so a magnitude of 2^63 becomes the
  // int64 minimum.
  if (negative) return static_cast<std::int64_t>(0 - value);
  return static_cast<std::int64_t>(value);
}

// A value that is unparsable, or that leaves unread characters, reads as 0.0. Only a range error
// takes the branch below.
double read_float(std::string_view text) {
  double value = 0.0;
  auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (ec == std::errc::result_out_of_range) {
    // Overflow or underflow: tell them apart by the decimal magnitude of the first significant
    // digit plus the exponent.
    std::size_t point = text.find_first_of(".eE");
    std::string_view int_part = text.substr(0, point);
    std::string_view frac_part;
    std::string_view exp_part;
    if (point != std::string_view::npos && text[point] == '.') {
      std::size_t e = text.find_first_of("eE", point + 1);
      frac_part = text.substr(point + 1, e == std::string_view::npos ? e : e - point - 1);
      if (e != std::string_view::npos) exp_part = text.substr(e + 1);
    } else if (point != std::string_view::npos) {
      exp_part = text.substr(point + 1);
    }
    // The magnitude is the number of integer digits from the first nonzero one. For example,
    // "00123e400" gives 3 + 400 > 0, so the result is infinity. With no nonzero integer digit, the
    // magnitude is minus the count of leading zeros in the fraction: "0.001e-400" gives -2 - 400,
    // so 0.0. All-zero digits give 0.0.
    std::size_t first = int_part.find_first_not_of('0');
    long long magnitude = 0;
    if (first != std::string_view::npos) {
      magnitude = static_cast<long long>(int_part.size() - first);
    } else {
      std::size_t nz = frac_part.find_first_not_of('0');
      if (nz == std::string_view::npos) return 0.0;
      magnitude = -static_cast<long long>(nz);
    }
    long long exponent = 0;
    if (!exp_part.empty() && exp_part[0] == '+') exp_part.remove_prefix(1);
    // The '+' is stripped beforehand because from_chars does not accept it. An exponent that fails
    // to parse leaves exponent at 0.
    auto [p, e] = std::from_chars(exp_part.data(), exp_part.data() + exp_part.size(), exponent);
    (void)p;
    if (e == std::errc::result_out_of_range) {
      // Clamping to ±2^60 keeps magnitude + exponent from overflowing long long.
      exponent = (!exp_part.empty() && exp_part[0] == '-') ? -(1LL << 60) : (1LL << 60);
    }
    return magnitude + exponent > 0 ? std::numeric_limits<double>::infinity() : 0.0;
  }
  if (ec != std::errc() || end != text.data() + text.size()) return 0.0;
  return value;
}

}  // namespace quarlen::parser::builder
