#include "bindings/text_forms.h"

#include <algorithm>
#include <cstdint>
#include <iterator>

namespace quarlen::bindings {

namespace {

struct CodePointRange {
  char32_t first;
  char32_t last;
};

// escaped_in_list_notation searches this with upper_bound by each range's first, so entries must
// stay sorted by first and must not overlap; both ends of a range are included.
constexpr CodePointRange kEscapedRanges[] = {
#include "bindings/escape_table.inc"
};

constexpr char kHexDigits[] = "0123456789abcdef";

// Decodes one well-formed UTF-8 sequence at text[i]; returns its length, or 0 when the bytes
// there are not one.
std::size_t decode_utf8(std::string_view text, std::size_t i, char32_t& code_point) {
  auto byte = [&](std::size_t k) { return static_cast<unsigned char>(text[k]); };
  unsigned char lead = byte(i);
  std::size_t length;
  char32_t value;
  if (lead < 0x80) {
    code_point = lead;
    return 1;
  } else if (lead >= 0xC2 && lead <= 0xDF) {
    // The mask keeps the payload bits of the lead; leads 0xC0 and 0xC1 were refused above as they
    // could only encode values below 0x80.
    length = 2;
    value = lead & 0x1F;
  } else if (lead >= 0xE0 && lead <= 0xEF) {
    length = 3;
    value = lead & 0x0F;
  } else if (lead >= 0xF0 && lead <= 0xF4) {
    length = 4;
    value = lead & 0x07;
  } else {
    return 0;
  }
  // A sequence cut off by the end of the text is refused before any continuation byte is read.
  if (i + length > text.size()) return 0;
  for (std::size_t k = 1; k < length; ++k) {
    unsigned char next = byte(i + k);
    if ((next & 0xC0) != 0x80) return 0;
    // Example: E2 82 AC starts from value 2, becomes 0x82, then 0x20AC, and length 3 is returned.
    value = (value << 6) | (next & 0x3F);
  }
  bool overlong = (length == 3 && value < 0x800) || (length == 4 && value < 0x10000);
  // Lead 0xF4 can build values up to 0x13FFFF, and surrogate halves are not code points, so both
  // are refused like overlong forms.
  if (overlong || value > 0x10FFFF || (value >= 0xD800 && value <= 0xDFFF)) return 0;
  code_point = value;
  return length;
}

}  // namespace

void append_repr_string(std::string& out, std::string_view text) {
  out.push_back('"');
  std::size_t i = 0;
  while (i < text.size()) {
    char32_t code_point;
    std::size_t length = decode_utf8(text, i, code_point);
    // A byte that starts no valid sequence is copied as it is and decoding resumes at the next
    // byte.
    if (length == 0) {
      out.push_back(text[i]);
      ++i;
      continue;
    }
    switch (code_point) {
      case U'\0':
        out += "\\0";
        break;
      case U'\t':
        out += "\\t";
        break;
      case U'\r':
        out += "\\r";
        break;
      case U'\n':
        out += "\\n";
        break;
      case U'\\':
        out += "\\\\";
        break;
      case U'"':
        out += "\\\"";
        break;
      default:
        if (escaped_in_list_notation(code_point)) {
          out += "\\u{";
          char digits[8];
          int count = 0;
          do {
            digits[count++] = kHexDigits[code_point & 0xF];
            code_point >>= 4;
          } while (code_point != 0);
          while (count > 0) out.push_back(digits[--count]);
          out.push_back('}');
        } else {
          out.append(text.substr(i, length));
        }
    }
    i += length;
  }
  out.push_back('"');
}

namespace {

void append_string_array(std::string& out, const std::vector<std::string>& items) {
  out.push_back('[');
  for (std::size_t i = 0; i < items.size(); ++i) {
    if (i > 0) out.push_back(',');
    append_json_string(out, items[i]);
  }
  out.push_back(']');
}

// Writes only the separator, key and colon; the caller appends the value next, and `first` drops
// the comma for the opening member.
void append_member(std::string& out, std::string_view key, bool first = false) {
  if (!first) out.push_back(',');
  append_json_string(out, key);
  out.push_back(':');
}

void append_diagnostic(std::string& out, const ValidationDiagnostic& diagnostic) {
  // Members in ascending byte order of their keys.
  out.push_back('{');
  append_member(out, "code", true);
  append_json_string(out, code_text(diagnostic.code));
  append_member(out, "code_name");
  append_json_string(out, code_name(diagnostic.code));
  append_member(out, "message");
  append_json_string(out, diagnostic.message);
  // Position and suggestion members are left out when absent rather than written as null.
  if (diagnostic.position) {
    append_member(out, "position_col");
    out += std::to_string(diagnostic.position->column);
    append_member(out, "position_line");
    out += std::to_string(diagnostic.position->line);
  }
  append_member(out, "severity");
  append_json_string(out, severity_name(diagnostic.severity));
  if (diagnostic.suggestion) {
    append_member(out, "suggestion_description");
    append_json_string(out, diagnostic.suggestion->description);
    append_member(out, "suggestion_original");
    append_json_string(out, diagnostic.suggestion->original);
    append_member(out, "suggestion_replacement");
    append_json_string(out, diagnostic.suggestion->replacement);
  }
  out.push_back('}');
}

}  // namespace

bool escaped_in_list_notation(char32_t code_point) {
  auto after = std::upper_bound(
      std::begin(kEscapedRanges), std::end(kEscapedRanges), code_point,
      [](char32_t value, const CodePointRange& range) { return value < range.first; });
  // upper_bound finds the first range starting after the code point, so only the range just before
  // it can hold the point; none does when the point is below every range.
  return after != std::begin(kEscapedRanges) && code_point <= std::prev(after)->last;
}

void append_json_string(std::string& out, std::string_view text) {
  out.push_back('"');
  for (char c : text) {
    unsigned char byte = static_cast<unsigned char>(c);
    // Bytes 0x80 and up fall to default whether char is signed or not and, being at least 0x20,
    // are copied unchanged, so UTF-8 passes through as is.
    switch (c) {
      case '"':
        out += "\\\"";
        break;
      case '\\':
        out += "\\\\";
        break;
      case '\b':
        out += "\\b";
        break;
      case '\f':
        out += "\\f";
        break;
      case '\n':
        out += "\\n";
        break;
      case '\r':
        out += "\\r";
        break;
      case '\t':
        out += "\\t";
        break;
      default:
        if (byte < 0x20) {
          out += "\\u00";
          out.push_back(kHexDigits[byte >> 4]);
          out.push_back(kHexDigits[byte & 0xF]);
        } else {
          out.push_back(c);
        }
    }
  }
  out.push_back('"');
}

std::string result_to_json(const ValidationResult& result) {
  std::string out;
  out.reserve(256);
  out.push_back('{');
  append_member(out, "diagnostics", true);
  out.push_back('[');
  for (std::size_t i = 0; i < result.diagnostics.size(); ++i) {
    if (i > 0) out.push_back(',');
    append_diagnostic(out, result.diagnostics[i]);
  }
  out.push_back(']');
  append_member(out, "errors");
  append_string_array(out, result.errors);
  append_member(out, "fixed_query");
  if (result.fixed_query) {
    append_json_string(out, *result.fixed_query);
  } else {
    // An absent corrected query is written as null, so the key is present in every result.
    out += "null";
  }
  append_member(out, "is_valid");
  out += result.is_valid ? "true" : "false";
  append_member(out, "semantic_errors");
  append_string_array(out, result.semantic_errors);
  append_member(out, "syntax_errors");
  append_string_array(out, result.syntax_errors);
  append_member(out, "warnings");
  append_string_array(out, result.warnings);
  out.push_back('}');
  return out;
}

}  // namespace quarlen::bindings
