#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace quarlen {

// Whether `byte` continues a UTF-8 sequence rather than starting one.
inline bool is_continuation_byte(unsigned char byte) { return (byte & 0xC0) == 0x80; }

// Width in Unicode scalar values: every byte that is not a continuation byte starts one.
inline std::size_t code_point_count(std::string_view text) {
  std::size_t count = 0;
  for (unsigned char byte : text) {
    if (!is_continuation_byte(byte)) ++count;
  }
  return count;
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
