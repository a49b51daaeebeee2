/*
 * Serialises a ValidationResult to compact JSON by appending directly into one string.
 * result_to_json writes the top-level members, append_diagnostic writes each diagnostic object,
 * and append_message_array writes the filtered message lists. Every member goes through
 * append_member, which supplies the separating comma and the quoted key, so its value must be
 * appended right after it.
 */
#include "text_forms.h"

#include <string_view>

#include "quoted_text.h"

namespace quarlen {

namespace {

// Selects diagnostics with listed_in and keeps their order; the first flag puts commas only
// between items, so no match gives [].
void append_message_array(std::string& out, const ValidationResult& result, MessageList list) {
  out.push_back('[');
  bool first = true;
  for (const ValidationDiagnostic& d : result.diagnostics) {
    if (!listed_in(list, d)) continue;
    if (!first) out.push_back(',');
    first = false;
    append_json_string(out, d.message_text());
  }
  out.push_back(']');
}

// Only the first member of an object passes first=true; any other call gets a leading comma.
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
  append_json_string(out, diagnostic.message_text());
  // Column and line are written as bare JSON numbers, not strings.
  if (diagnostic.position) {
    append_member(out, "position_col");
    out += std::to_string(diagnostic.position->column);
    append_member(out, "position_line");
    out += std::to_string(diagnostic.position->line);
  }
  // Placed between the position and suggestion members to keep byte order: position_line <
  // severity < suggestion_description.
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
  append_message_array(out, result, MessageList::Errors);
  append_member(out, "fixed_query");
  // An absent fixed query is written as null rather than left out, unlike a diagnostic's absent
  // members.
  if (result.fixed_query) {
    append_json_string(out, *result.fixed_query);
  } else {
    out += "null";
  }
  append_member(out, "is_valid");
  out += result.is_valid ? "true" : "false";
  append_member(out, "semantic_errors");
  append_message_array(out, result, MessageList::SemanticErrors);
  append_member(out, "syntax_errors");
  append_message_array(out, result, MessageList::SyntaxErrors);
  append_member(out, "warnings");
  append_message_array(out, result, MessageList::Warnings);
  out.push_back('}');
  return out;
}

}  // namespace quarlen
