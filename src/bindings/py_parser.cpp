/*
 * Parses one query text without a schema and exposes what it found as a read-only QueryInfo
 * object. parse_query binds the str argument, runs query_info through with_stack_room, and moves
 * the resulting fields into a new QueryInfo. The property getters and repr then read those stored
 * fields, converting each name list to a Python list on every access. A failed parse gives an
 * invalid QueryInfo that carries the one error text and empty name lists, and its truth value
 * follows is_valid.
 */
#include "bindings/py_parser.h"

#include <utility>
#include <variant>

#include "bindings/binder.h"
#include "bindings/classes.h"
#include "bindings/stack_room_call.h"
#include "bindings/types.h"
#include "parser/names.h"
#include "parser/parse.h"

namespace quarlen::bindings {

namespace {

// Borrows the fields stored in self; the reference is only good while self is alive.
const QueryInfoFields& info(PyObject* self) {
  return native<PyQueryInfo>(self).inner;
}

Ref info_is_valid(PyObject* self) {
  return to_py_bool(info(self).is_valid);
}
Ref info_errors(PyObject* self) {
  return to_py_list(info(self).errors);
}
Ref info_labels_used(PyObject* self) {
  return to_py_list(info(self).labels_used);
}
Ref info_rel_types_used(PyObject* self) {
  return to_py_list(info(self).rel_types_used);
}
Ref info_properties_used(PyObject* self) {
  return to_py_list(info(self).properties_used);
}

// is_valid is written as lowercase true or false, not as Python's True or False, so a failed parse
// shows as QueryInfo(is_valid=false, labels=..., ..., errors=[...]).
Ref info_repr(PyObject* self) {
  const QueryInfoFields& i = info(self);
  std::string text = "QueryInfo(is_valid=";
  text += i.is_valid ? "true" : "false";
  text += ", labels=";
  text += repr_list(i.labels_used);
  text += ", rel_types=";
  text += repr_list(i.rel_types_used);
  text += ", properties=";
  text += repr_list(i.properties_used);
  text += ", errors=";
  text += repr_list(i.errors);
  text += ')';
  return to_py(text);
}

// Truth slot: `if info:` holds exactly when the query parsed, whatever the name lists contain.
bool info_bool(PyObject* self) {
  return info(self).is_valid;
}

PyGetSetDef info_properties[] = {
    property_def<info_is_valid>("is_valid", "True if the query is syntactically valid."),
    property_def<info_errors>("errors", "Syntax error messages (empty if valid)."),
    property_def<info_labels_used>("labels_used", "Node labels referenced in the query."),
    property_def<info_rel_types_used>("rel_types_used",
                                      "Relationship types referenced in the query."),
    property_def<info_properties_used>(
        "properties_used", "Property keys accessed in the query (e.g. ``[\"name\", \"age\"]``)."),
    {},
};

// On a parse error only errors is filled, with that one error's text, and is_valid stays false. On
// success the three name lists are moved out of collect_names's result and errors stays empty.
QueryInfoFields query_info(std::string_view query) {
  QueryInfoFields fields;
  auto parsed = parser::parse(query);
  if (auto* error = std::get_if<CypherError>(&parsed)) {
    fields.errors.push_back(error->text());
    return fields;
  }
  parser::NamesUsed names = parser::collect_names(std::get<parser::ast::CypherQuery>(parsed));
  fields.labels_used = std::move(names.labels);
  fields.rel_types_used = std::move(names.rel_types);
  fields.properties_used = std::move(names.properties);
  fields.is_valid = true;
  return fields;
}

constexpr Param kParseQueryParams[] = {{"query"}};
constexpr Signature kParseQuery{"parse_query()", kParseQueryParams};

// The view borrows the argument's text, which lives for the whole call, so the lambda can capture
// it by value and no copy of the query is made.
Ref parse_query(PyObject*, const BoundArgs& args) {
  std::string_view query = arg_str(args[0], "query");
  return alloc_instance<PyQueryInfo>(require_type(query_info_type),
                                     with_stack_room([query] { return query_info(query); }));
}

PyMethodDef parse_query_method = function_def<kParseQuery, parse_query>(
    "parse_query",
    "parse_query(query)\n--\n\n"
    "Parse a Cypher query and return structural information without requiring a schema.\n\n"
    "Example::\n\n"
    "    info = parse_query(\"MATCH (p:Person)-[:ACTED_IN]->(m:Movie) RETURN p.name\")\n"
    "    info.is_valid        # True\n"
    "    info.labels_used     # [\"Movie\", \"Person\"]\n"
    "    info.rel_types_used  # [\"ACTED_IN\"]\n"
    "    info.properties_used # [\"name\"]\n");

}  // namespace

// The type is built on the first call and cached in the static cell. No constructor slot is given,
// so instances come from parse_query.
PyTypeObject* query_info_type() {
  static TypeCell cell;
  return cell.get({.name = "QueryInfo",
                   .doc = "Information extracted from a parsed query without a schema.",
                   .basicsize = sizeof(PyQueryInfo),
                   .dealloc = dealloc_instance<PyQueryInfo>,
                   .repr = unary_slot<info_repr>,
                   .properties = info_properties,
                   .bool_ = bool_slot<info_bool>});
}

// Points at a static definition, so it outlives every function object made from it.
PyMethodDef* parse_query_def() {
  return &parse_query_method;
}

}  // namespace quarlen::bindings
