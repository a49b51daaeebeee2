#pragma once

// Blanks and comments, as the grammar skips them between the items of a normal rule: a blank is a
// space, tab, CR or LF; a comment is "//" up to and including the end of its line (or up to the end
// of the text), or "/*" up to the first "*/" after it. A "/*" that is never closed is no comment:
// scanning stops in front of it. The recognizer's implicit skip, its call lookahead and the
// builders' reading of the text between pairs all scan with these, so they agree on every text.

#include <cstddef>
#include <string_view>

namespace quarlen::parser {

inline bool is_blank(unsigned char c) {
  return c == ' ' || c == '\t' || c == '\r' || c == '\n';
}

// What a scanner has learnt of a text's comment ends: from `none_from` on, the text holds no "*/".
// A scanner that keeps one reads past an unclosed "/*" once, however often it comes back to it.
struct CommentEnds {
  std::size_t none_from = std::string_view::npos;
};

// Offset after the "/*" comment that starts at `pos`, or `pos` when it is never closed. Kept out
// of line: the scans of blanks that call it run at nearly every item of a query, a comment seldom.
[[gnu::noinline]] inline std::size_t skip_block_comment(std::string_view text, std::size_t pos,
                                                        CommentEnds* ends) {
  if (ends != nullptr && pos + 2 >= ends->none_from) return pos;
  std::size_t close = text.find("*/", pos + 2);
  if (close != std::string_view::npos) return close + 2;
  if (ends != nullptr) ends->none_from = pos + 2;
  return pos;
}

// Offset after the comment that starts at `pos` in `text`, or `pos` when none starts there.
inline std::size_t skip_comment(std::string_view text, std::size_t pos,
                                CommentEnds* ends = nullptr) {
  if (pos + 1 >= text.size() || text[pos] != '/') return pos;
  if (text[pos + 1] == '/') {
    std::size_t eol = text.find('\n', pos + 2);
    return eol == std::string_view::npos ? text.size() : eol + 1;
  }
  if (text[pos + 1] == '*') return skip_block_comment(text, pos, ends);
  return pos;
}

// Offset after any blanks and comments from `pos` in `text`; `pos` itself when none start there
// (also when `pos` lies past the end). Out of line, as the recognizer's many skips want it.
[[gnu::noinline]] inline std::size_t skip_blanks(std::string_view text, std::size_t pos,
                                                 CommentEnds* ends = nullptr) {
  for (;;) {
    while (pos < text.size() && is_blank(static_cast<unsigned char>(text[pos]))) ++pos;
    std::size_t past = skip_comment(text, pos, ends);
    if (past == pos) return pos;
    pos = past;
  }
}

}  // namespace quarlen::parser
