#pragma once

// Text renderings of a schema for a language model's prompt. All three read only the sorted
// look-ups, so equal schemas render to equal texts. Names are inserted verbatim, without
// quoting or escaping; every line ends with a line feed.

#include <string>

#include "schema.h"

namespace quarlen {

// Plain-text listing with underlined headings; names padded to 26 characters.
std::string render_prompt(const Schema& schema);

// A Markdown table of labels and a Markdown table of relationship types.
std::string render_markdown(const Schema& schema);

// One Cypher node pattern per label and one relationship pattern per type.
std::string render_cypher_context(const Schema& schema);

}  // namespace quarlen
