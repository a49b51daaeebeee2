#pragma once

// The quoted forms of a text: the one shared by the reprs' list notation and the schema reader's
// messages, and the JSON string literal of the schema's and the results' JSON forms.

#include <algorithm>
#include <cstddef>
#include <iterator>
#include <string>
#include <string_view>

#include "utf8.h"

namespace quarlen {

namespace quoted_text_detail {

inline constexpr char kHexDigits[] = "0123456789abcdef";

struct CodePointRange {
  char32_t first;
  char32_t last;
};

// Sorted and disjoint.
inline constexpr CodePointRange kEscapedRanges[] = {
#include "escape_table.inc"
};

}  // namespace quoted_text_detail

// True for a code point that a quoted text writes as \u{...}: categories Cc, Cf, Cs, Co, Cn,
// Zl, Zp, Zs other than the space, and Grapheme_Extend.
inline bool escaped_as_code_point(char32_t code_point) {
  using quoted_text_detail::CodePointRange;
  using quoted_text_detail::kEscapedRanges;
  auto after = std::upper_bound(
      std::begin(kEscapedRanges), std::end(kEscapedRanges), code_point,
      [](char32_t value, const CodePointRange& range) { return value < range.first; });
  return after != std::begin(kEscapedRanges) && code_point <= std::prev(after)->last;
}

// The text in double quotes, with NUL, tab, CR, LF, backslash and double quote as
// \0 \t \r \n \\ \", other escaped code points as \u{hex}, everything else as it is. The text
// is UTF-8; a byte that does not start a well-formed sequence is copied unchanged.
inline void append_quoted(std::string& out, std::string_view text) {
  using quoted_text_detail::kHexDigits;
  out.push_back('"');
  std::size_t i = 0;
  while (i < text.size()) {
    char32_t code_point;
    std::size_t length = decode_well_formed(text, i, code_point);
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
        if (escaped_as_code_point(code_point)) {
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

// A JSON string literal: only ", \ and characters below U+0020 escaped (\b \f \n \r \t or
// \u00xx); everything else, U+007F and non-ASCII included, as its UTF-8 bytes.
inline void append_json_string(std::string& out, std::string_view text) {
  using quoted_text_detail::kHexDigits;
  out.push_back('"');
  for (char ch : text) {
    auto byte = static_cast<unsigned char>(ch);
    switch (byte) {
      case '"':
        out += "\\\"";
        break;
      case '\\':
        out += "\\\\";
        break;
      case '\b':
        out += "\\b";
        break;
      case '\t':
        out += "\\t";
        break;
      case '\n':
        out += "\\n";
        break;
      case '\f':
        out += "\\f";
        break;
      case '\r':
        out += "\\r";
        break;
      default:
        if (byte < 0x20) {
          out += "\\u00";
          out.push_back(kHexDigits[byte >> 4]);
          out.push_back(kHexDigits[byte & 0xF]);
        } else {
          out.push_back(ch);
        }
    }
  }
  out.push_back('"');
}

}  // namespace quarlen
