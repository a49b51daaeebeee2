#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace quarlen {

// Whether `byte` continues a UTF-8 sequence rather than starting one.
inline bool is_continuation_byte(unsigned char byte) {
  return (byte & 0xC0) == 0x80;
}

// Width in Unicode scalar values: every byte that is not a continuation byte starts one.
inline std::size_t code_point_count(std::string_view text) {
  std::size_t count = 0;
  for (unsigned char byte : text) {
    if (!is_continuation_byte(byte)) ++count;
  }
  return count;
}

// Decodes one well-formed UTF-8 sequence at text[i] into `code_point`; returns its length, or 0
// when the bytes there are not one (overlong forms, surrogates and values above U+10FFFF
// included).
inline std::size_t decode_well_formed(std::string_view text, std::size_t i, char32_t& code_point) {
  auto byte = [&](std::size_t k) { return static_cast<unsigned char>(text[k]); };
  unsigned char lead = byte(i);
  std::size_t length;
  char32_t value;
  if (lead < 0x80) {
    code_point = lead;
    return 1;
  } else if (lead >= 0xC2 && lead <= 0xDF) {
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
  if (i + length > text.size()) return 0;
  for (std::size_t k = 1; k < length; ++k) {
    unsigned char next = byte(i + k);
    if (!is_continuation_byte(next)) return 0;
    value = (value << 6) | (next & 0x3F);
  }
  bool overlong = (length == 3 && value < 0x800) || (length == 4 && value < 0x10000);
  if (overlong || value > 0x10FFFF || (value >= 0xD800 && value <= 0xDFFF)) return 0;
  code_point = value;
  return length;
}

// Appends `cp` encoded as UTF-8. The caller passes a scalar value; nothing here checks it.
inline void append_utf8(std::string& out, char32_t cp) {
  if (cp < 0x80) {
    out += static_cast<char>(cp);
  } else if (cp < 0x800) {
    out += static_cast<char>(0xC0 | (cp >> 6));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  } else if (cp < 0x10000) {
    out += static_cast<char>(0xE0 | (cp >> 12));
    out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  } else {
    out += static_cast<char>(0xF0 | (cp >> 18));
    out += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
    out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  }
}

}  // namespace quarlen
