/*
 * Builds three text forms of a schema by walking the node labels and then the relationship types,
 * appending to one string per call. Each renderer asks the schema for properties and, for a type,
 * the RelationshipDef that holds its source and target. The helpers in the anonymous namespace
 * only join and pad names and share no state.
 */
#include "schema_render.h"

#include <cstddef>
#include <string_view>
#include <vector>

#include "utf8.h"

namespace quarlen {
namespace {

// A name of 26 or more code points gets no padding, so its properties start two spaces after it
// and that row falls out of the column.
constexpr std::size_t kNameWidth = 26;

// Sorted names joined with ", ".
std::string join_names(const std::vector<std::string_view>& names) {
  std::string out;
  for (std::size_t i = 0; i < names.size(); ++i) {
    if (i != 0) out += ", ";
    out += names[i];
  }
  return out;
}

// Appends the name left-aligned in a field of kNameWidth characters; longer names are not cut.
void append_padded(std::string& out, std::string_view name) {
  out += name;
  // Counting code points rather than bytes keeps multi-byte names aligned: Größe is 5 code points
  // but 7 bytes, so it gets 21 spaces, not 19.
  std::size_t width = code_point_count(name);
  if (width < kNameWidth) out.append(kNameWidth - width, ' ');
}

// Properties joined for a table cell, or an em dash when there are none.
std::string cell_or_dash(const std::vector<std::string_view>& names) {
  // The dash keeps an empty property cell visible in the rendered table.
  return names.empty() ? std::string("\u2014") : join_names(names);
}

}  // namespace

std::string render_prompt(const Schema& schema) {
  std::string out = "Graph Schema\n============\n\nNodes\n-----\n";
  for (std::string_view label : schema.node_labels()) {
    auto properties = schema.node_properties(label);
    out += "  :";
    // A label without properties is not padded, so its line has no trailing spaces.
    if (properties.empty()) {
      out += label;
    } else {
      append_padded(out, label);
      out += "  ";
      out += join_names(properties);
    }
    out += '\n';
  }
  out += "\nRelationships\n-------------\n";
  for (std::string_view type : schema.rel_types()) {
    const RelationshipDef* def = schema.relationship(type);
    out += "  :";
    append_padded(out, type);
    out += "  (";
    out += def->source;
    out += ")-->(";
    out += def->target;
    out += ')';
    auto properties = schema.rel_properties(type);
    // Properties follow the endpoints after three spaces, e.g. the padded :KNOWS, two spaces, then
    // (Person)-->(Person)   since.
    if (!properties.empty()) {
      out += "   ";
      out += join_names(properties);
    }
    out += '\n';
  }
  return out;
}

std::string render_markdown(const Schema& schema) {
  std::string out = "### Nodes\n\n| Label | Properties |\n|---|---|\n";
  for (std::string_view label : schema.node_labels()) {
    out += "| :";
    out += label;
    out += " | ";
    out += cell_or_dash(schema.node_properties(label));
    out += " |\n";
  }
  out += "\n### Relationships\n\n| Type | Source \u2192 Target | Properties |\n|---|---|---|\n";
  for (std::string_view type : schema.rel_types()) {
    const RelationshipDef* def = schema.relationship(type);
    out += "| :";
    out += type;
    out += " | :";
    out += def->source;
    out += " \u2192 :";
    out += def->target;
    out += " | ";
    out += cell_or_dash(schema.rel_properties(type));
    out += " |\n";
  }
  return out;
}

// Example lines are (:Person {age, name}) and (:Person)-[:KNOWS {since}]->(:Person); the braces
// hold only property names, never values.
std::string render_cypher_context(const Schema& schema) {
  std::string out = "// Node labels and their properties\n";
  for (std::string_view label : schema.node_labels()) {
    auto properties = schema.node_properties(label);
    out += "(:";
    out += label;
    if (!properties.empty()) {
      out += " {";
      out += join_names(properties);
      out += '}';
    }
    out += ")\n";
  }
  out += "\n// Relationship types\n";
  for (std::string_view type : schema.rel_types()) {
    const RelationshipDef* def = schema.relationship(type);
    auto properties = schema.rel_properties(type);
    out += "(:";
    out += def->source;
    out += ")-[:";
    out += type;
    if (!properties.empty()) {
      out += " {";
      out += join_names(properties);
      out += '}';
    }
    out += "]->(:";
    out += def->target;
    out += ")\n";
  }
  return out;
}

}  // namespace quarlen
