/*
 * Lower-cases UTF-8 text. ASCII letters are shifted by arithmetic, and other code points are
 * looked up in a sorted mapping table. Capital sigma becomes final sigma when its neighbours call
 * for it. A malformed byte is copied through unchanged, one byte at a time. Decoding runs both
 * forward and backward so that the sigma check can scan either side of the letter, skipping
 * case-ignorable characters.
 */
#include "validator/lowercase.h"

#include <algorithm>
#include <cstdint>
#include <iterator>

#include "utf8.h"

namespace quarlen::validator {

namespace {

struct LowerMapping {
  std::uint32_t code_point;
  const char* lower;  // UTF-8
};

struct CodeRange {
  std::uint32_t first;
  std::uint32_t last;
};

#include "validator/lowercase_table.inc"

constexpr std::uint32_t kInvalid = 0xFFFFFFFF;
constexpr std::uint32_t kCapitalSigma = 0x3A3;

// Decodes the code point at `i`, advancing `i`; kInvalid (one byte consumed) for a malformed
// sequence.
std::uint32_t decode(std::string_view s, std::size_t& i) {
  auto b0 = static_cast<unsigned char>(s[i]);
  // The lead byte gives the length: 0xC3 >> 5 is 6, so 2 bytes. A stray continuation byte such as
  // 0x80 matches no form and gives 0.
  int len = b0 < 0x80 ? 1 : (b0 >> 5) == 0x6 ? 2 : (b0 >> 4) == 0xE ? 3 : (b0 >> 3) == 0x1E ? 4 : 0;
  if (len == 0 || i + len > s.size()) {
    ++i;
    return kInvalid;
  }
  // The lead byte's marker bits are dropped. For 0xC3 0xA9, 0xC3 & 0x1F is 3, and (3 << 6) | (0xA9
  // & 0x3F) is 0xE9.
  std::uint32_t cp = len == 1 ? b0 : len == 2 ? (b0 & 0x1F) : len == 3 ? (b0 & 0x0F) : (b0 & 0x07);
  for (int k = 1; k < len; ++k) {
    auto b = static_cast<unsigned char>(s[i + k]);
    if ((b & 0xC0) != 0x80) {
      ++i;
      return kInvalid;
    }
    cp = (cp << 6) | (b & 0x3F);
  }
  i += len;
  return cp;
}

// Decodes the code point that ends just before `end`, moving `end` to its start.
std::uint32_t decode_before(std::string_view s, std::size_t& end) {
  std::size_t start = end - 1;
  // Steps back over at most three continuation bytes to reach a possible lead byte.
  while (start > 0 && end - start < 4 && (static_cast<unsigned char>(s[start]) & 0xC0) == 0x80) {
    --start;
  }
  std::size_t i = start;
  std::uint32_t cp = decode(s, i);
  // If decoding from that start does not end exactly at `end`, the bytes are not one sequence.
  // Giving up only one byte keeps a backward scan moving.
  if (i != end) {
    end -= 1;
    return kInvalid;
  }
  end = start;
  return cp;
}

bool in_ranges(const CodeRange* begin, const CodeRange* end, std::uint32_t cp) {
  // Finds the last range starting at or before `cp`, which only holds `cp` if `cp` is within its
  // end. The tables must be sorted by `first` and must not overlap.
  const CodeRange* it = std::upper_bound(
      begin, end, cp, [](std::uint32_t c, const CodeRange& r) { return c < r.first; });
  return it != begin && cp <= std::prev(it)->last;
}

bool is_cased(std::uint32_t cp) {
  return in_ranges(std::begin(kCasedRanges), std::end(kCasedRanges), cp);
}

bool is_case_ignorable(std::uint32_t cp) {
  return in_ranges(std::begin(kCaseIgnorableRanges), std::end(kCaseIgnorableRanges), cp);
}

// Final_Sigma: preceded by a cased letter and not followed by one, case-ignorable characters
// skipped on both sides.
bool is_final_sigma(std::string_view s, std::size_t start, std::size_t end) {
  std::size_t i = start;
  bool cased_before = false;
  while (i > 0) {
    std::uint32_t cp = decode_before(s, i);
    // An invalid sequence ends the scan as if it were an uncased character.
    if (cp != kInvalid && is_case_ignorable(cp)) continue;
    cased_before = cp != kInvalid && is_cased(cp);
    break;
  }
  if (!cased_before) return false;
  std::size_t j = end;
  while (j < s.size()) {
    std::uint32_t cp = decode(s, j);
    if (cp != kInvalid && is_case_ignorable(cp)) continue;
    return !(cp != kInvalid && is_cased(cp));
  }
  return true;
}

}  // namespace

std::string unicode_lower(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  std::size_t i = 0;
  while (i < text.size()) {
    auto b = static_cast<unsigned char>(text[i]);
    if (b < 0x80) {
      out += static_cast<char>(b >= 'A' && b <= 'Z' ? b + ('a' - 'A') : b);
      ++i;
      continue;
    }
    std::size_t start = i;
    std::uint32_t cp = decode(text, i);
    if (cp == kInvalid) {
      out += text[start];
      continue;
    }
    if (cp == kCapitalSigma && is_final_sigma(text, start, i)) {
      append_utf8(out, 0x3C2);
      continue;
    }
    // The lookup needs `kLowerMappings` sorted by code point. A code point that has no row is
    // copied as written.
    const LowerMapping* m = std::lower_bound(
        std::begin(kLowerMappings), std::end(kLowerMappings), cp,
        [](const LowerMapping& row, std::uint32_t c) { return row.code_point < c; });
    if (m != std::end(kLowerMappings) && m->code_point == cp) {
      out += m->lower;
    } else {
      out.append(text.substr(start, i - start));
    }
  }
  return out;
}

}  // namespace quarlen::validator
