#pragma once

// The schema's JSON form: a compact writer and a strict reader.
//
// The form is {"nodes":{label:[property,...],...},"relationships":{type:[source,target,
// [property,...]],...}}; the reader also accepts the array [nodes, relationships]. Reader
// failures are texts of the form "{} at line {} column {}", which reach users unchanged.

#include <optional>
#include <string>
#include <string_view>

#include "schema.h"

namespace quarlen {

// Arrays and objects that may be open at once; opening one more is a reader error.
inline constexpr int kSchemaJsonMaxNesting = 127;

// Compact JSON in the maps' own iteration order. Escapes only the double quote, the backslash
// and the characters below U+0020; everything else is copied as UTF-8.
std::string write_schema_json(const Schema& schema);

// Reads `text`, which is assumed to be UTF-8. On failure returns nothing and stores the
// reader message in `error`; no partial schema is returned. Never recurses on the input's
// nesting, so any size or depth is safe.
std::optional<Schema> read_schema_json(std::string_view text, std::string& error);

}  // namespace quarlen
