/*
 * Binds the native Schema to Python as a Schema class whose value never changes after
 * construction. It can be built from two dicts (the constructor), from one dict holding both
 * (from_dict) or from JSON text, and it offers look-ups, exports and text renderings. read_schema
 * is the shared path from Python values to a Schema: it walks nodes first, then relationships,
 * through for_each_entry. Each value is converted with read_names and read_text, and the first bad
 * shape raises a TypeError that names the entry. to_dict goes the other way and builds the same
 * shape the constructor takes, so its result can be read back in.
 */
#include "bindings/py_schema.h"

#include <optional>
#include <string>
#include <vector>

#include "bindings/binder.h"
#include "bindings/classes.h"
#include "bindings/types.h"
#include "schema_json.h"
#include "schema_render.h"

namespace quarlen::bindings {

namespace {

// Borrows self's Schema without a type check; argument values go through extract_schema_argument,
// which does check the type.
const Schema& inner(PyObject* self) {
  return native<PySchema>(self).inner;
}

// Visits the entries of a dict in its order. Python code run by `visit` may change the dict; that
// is an internal failure rather than a silent partial read. The keys are compared with those the
// dict held at the start, so that a key replaced before it is reached (the size unchanged) is
// noticed too, not only one met past the expected count.
template <class Visit>
void for_each_entry(PyObject* dict, Visit visit) {
  // The size is taken before the key snapshot, and both describe the dict as it was before any
  // visit.
  const Py_ssize_t initial = PyDict_GET_SIZE(dict);
  // A new list of the keys in dict order; it is compared key by key below.
  Ref keys = check(PyDict_Keys(dict));
  Py_ssize_t index = 0;
  Py_ssize_t pos = 0;
  PyObject* key = nullptr;
  PyObject* value = nullptr;
  for (;;) {
    // Checked before every step, including the one that would end the loop, so a dict that grew or
    // shrank during the last visit raises instead of ending quietly.
    if (PyDict_GET_SIZE(dict) != initial) throw Panic("dictionary changed size during iteration");
    if (!PyDict_Next(dict, &pos, &key, &value)) break;
    // The index guard keeps PyList_GET_ITEM inside the snapshot of `initial` keys. The identity
    // test catches a swap that keeps the size. Example: for {a, b}, if the visit of a deletes b
    // and inserts c, the size stays 2, but the second step yields c, which is not the snapshot's
    // b, so this throws.
    if (index == initial || key != PyList_GET_ITEM(keys.get(), index)) {
      throw Panic("dictionary keys changed during iteration");
    }
    ++index;
    // The entry may be replaced while it is read; keep both objects alive meanwhile.
    Ref held_key = Ref::borrow(key);
    Ref held_value = Ref::borrow(value);
    // visit receives pointers that are only valid during its call.
    visit(held_key.get(), held_value.get());
  }
}

// The UTF-8 form of a str. A str that cannot be encoded (a lone surrogate) raises the
// interpreter's UnicodeEncodeError, as every other text argument does.
std::string utf8_text(PyObject* text) {
  Py_ssize_t size = 0;
  // The returned buffer belongs to the str object. It is copied together with its size, so
  // embedded NUL characters are kept.
  const char* data = PyUnicode_AsUTF8AndSize(text, &size);
  if (data == nullptr) throw PythonError{};
  return std::string(data, static_cast<std::size_t>(size));
}

// A sequence of str that is not a str itself, or nothing (with no Python error left set) when
// the value is not one or cannot be read as one.
std::optional<std::vector<std::string>> read_names(PyObject* value) {
  // A str is refused before the sequence test because it is itself a sequence of str. Without this
  // check, "abc" would be read as ["a", "b", "c"].
  if (PyUnicode_Check(value) || !PySequence_Check(value)) return std::nullopt;
  // All items are collected under the try, and only converted after it. A UnicodeEncodeError from
  // utf8_text therefore propagates as it is, instead of being cleared and turned into the generic
  // shape error.
  std::vector<Ref> items;
  try {
    Ref iterator = check(PyObject_GetIter(value));
    while (PyObject* raw = PyIter_Next(iterator.get())) {
      items.push_back(Ref::steal(raw));
      // The first non-str item ends the read; the vector releases every item already taken.
      if (!PyUnicode_Check(raw)) return std::nullopt;
    }
    // PyIter_Next returns null both at the end and on failure, and only a set error tells the two
    // apart.
    if (PyErr_Occurred()) throw PythonError{};
  } catch (const PythonError&) {
    // Any iteration failure, such as __iter__ raising, is cleared and reported as "not a list of
    // str", so the caller's TypeError replaces it.
    PyErr_Clear();
    return std::nullopt;
  }
  std::vector<std::string> names;
  names.reserve(items.size());
  for (const Ref& item : items) names.push_back(utf8_text(item.get()));
  return names;
}

// [[noreturn]] lets callers use the raise as the only statement of a failing branch.
[[noreturn]] void raise_node_value_error(std::string_view label) {
  raise(PyExc_TypeError,
        "Expected list[str] for node properties of label '" + std::string(label) + "'");
}

[[noreturn]] void raise_rel_value_error(std::string_view type) {
  raise(PyExc_TypeError, "Expected (str, str, list[str]) for relationship '" + std::string(type) +
                             "', e.g. ('Person', 'Movie', ['role'])");
}

// One text item of a relationship tuple, or nothing when it is not a str.
std::optional<std::string> read_text(PyObject* value) {
  // PyUnicode_Check also accepts str subclasses.
  if (!PyUnicode_Check(value)) return std::nullopt;
  return utf8_text(value);
}

// Both arguments must already be dicts.
Schema read_schema(PyObject* nodes, PyObject* relationships) {
  // All node entries are read before any relationship entry, and the first bad entry stops the
  // whole read.
  Schema schema;
  for_each_entry(nodes, [&](PyObject* key, PyObject* value) {
    std::string label(as_str(key));
    std::optional<std::vector<std::string>> properties = read_names(value);
    if (!properties) raise_node_value_error(label);
    schema.add_node(std::move(label), std::move(*properties));
  });
  for_each_entry(relationships, [&](PyObject* key, PyObject* value) {
    std::string type(as_str(key));
    // Only a tuple of exactly three items is accepted: a list such as ['Person', 'Movie', []]
    // fails here, and so does a 2-tuple.
    if (!PyTuple_Check(value) || PyTuple_GET_SIZE(value) != 3) raise_rel_value_error(type);
    std::optional<std::string> source = read_text(PyTuple_GET_ITEM(value, 0));
    if (!source) raise_rel_value_error(type);
    std::optional<std::string> target = read_text(PyTuple_GET_ITEM(value, 1));
    if (!target) raise_rel_value_error(type);
    // The third item follows the same rules as node properties, so a bare str such as 'role' is
    // refused.
    std::optional<std::vector<std::string>> properties = read_names(PyTuple_GET_ITEM(value, 2));
    if (!properties) raise_rel_value_error(type);
    schema.add_relationship(std::move(type), std::move(*source), std::move(*target),
                            std::move(*properties));
  });
  return schema;
}

// --- Constructor and static factories ---

constexpr Param kNewParams[] = {{"nodes"}, {"relationships"}};
constexpr Signature kNew{"Schema.__new__()", kNewParams};

// Both arguments are bound as dicts here, which is the precondition read_schema relies on.
Ref schema_new(PyTypeObject* type, const BoundArgs& a) {
  PyObject* nodes = arg_dict(a[0], "nodes");
  PyObject* relationships = arg_dict(a[1], "relationships");
  return alloc_instance<PySchema>(type, read_schema(nodes, relationships));
}

// The value under `key` of `d`, which must be a dict; KeyError or TypeError otherwise.
Ref required_dict_entry(PyObject* d, const char* key) {
  PyObject* value = nullptr;
  // Returns -1 on error, 0 when the key is missing, and 1 with a new reference. `held` takes that
  // reference over before the type check, so the TypeError path releases it too.
  int found = PyDict_GetItemStringRef(d, key, &value);
  if (found < 0) throw PythonError{};
  if (found == 0) raise(PyExc_KeyError, "'" + std::string(key) + "' key missing from dict");
  Ref held = Ref::steal(value);
  if (!PyDict_Check(value)) raise(PyExc_TypeError, "'" + std::string(key) + "' must be a dict");
  return held;
}

constexpr Param kFromDictParams[] = {{"d"}};
constexpr Signature kFromDict{"Schema.from_dict()", kFromDictParams};

// The two entries are held as strong references while read_schema runs, because Python code
// reached during the visits could remove them from d.
Ref schema_from_dict(PyObject*, const BoundArgs& a) {
  PyObject* d = arg_dict(a[0], "d");
  Ref nodes = required_dict_entry(d, "nodes");
  Ref relationships = required_dict_entry(d, "relationships");
  return new_schema_object(read_schema(nodes.get(), relationships.get()));
}

constexpr Param kFromJsonParams[] = {{"json_str"}};
constexpr Signature kFromJson{"Schema.from_json()", kFromJsonParams};

// read_schema_json fills `error` when it returns nothing, and that text follows the "Invalid
// Schema JSON: " prefix in the ValueError.
Ref schema_from_json(PyObject*, const BoundArgs& a) {
  std::string_view text = arg_str(a[0], "json_str");
  std::string error;
  std::optional<Schema> schema = read_schema_json(text, error);
  if (!schema) raise(PyExc_ValueError, "Invalid Schema JSON: " + error);
  return new_schema_object(std::move(*schema));
}

// --- Look-ups ---

constexpr Signature kNodeLabels{"Schema.node_labels()", {}};
constexpr Signature kRelTypes{"Schema.rel_types()", {}};
constexpr Signature kToDict{"Schema.to_dict()", {}};
constexpr Signature kToJson{"Schema.to_json()", {}};
constexpr Signature kToPrompt{"Schema.to_prompt()", {}};
constexpr Signature kToMarkdown{"Schema.to_markdown()", {}};
constexpr Signature kToCypherContext{"Schema.to_cypher_context()", {}};

// One parameter list serves every signature whose argument has the same name.
constexpr Param kLabelParams[] = {{"label"}};
constexpr Param kRelTypeParams[] = {{"rel_type"}};
constexpr Param kOtherParams[] = {{"other"}};
constexpr Signature kHasNodeLabel{"Schema.has_node_label()", kLabelParams};
constexpr Signature kHasRelType{"Schema.has_rel_type()", kRelTypeParams};
constexpr Signature kNodeProperties{"Schema.node_properties()", kLabelParams};
constexpr Signature kRelProperties{"Schema.rel_properties()", kRelTypeParams};
constexpr Signature kRelEndpoints{"Schema.rel_endpoints()", kRelTypeParams};
constexpr Signature kMerge{"Schema.merge()", kOtherParams};

Ref schema_node_labels(PyObject* self, const BoundArgs&) {
  return to_py_list(inner(self).node_labels());
}

Ref schema_rel_types(PyObject* self, const BoundArgs&) {
  return to_py_list(inner(self).rel_types());
}

Ref schema_has_node_label(PyObject* self, const BoundArgs& a) {
  return to_py_bool(inner(self).has_node_label(arg_str(a[0], "label")));
}

Ref schema_has_rel_type(PyObject* self, const BoundArgs& a) {
  return to_py_bool(inner(self).has_rel_type(arg_str(a[0], "rel_type")));
}

Ref schema_node_properties(PyObject* self, const BoundArgs& a) {
  return to_py_list(inner(self).node_properties(arg_str(a[0], "label")));
}

Ref schema_rel_properties(PyObject* self, const BoundArgs& a) {
  return to_py_list(inner(self).rel_properties(arg_str(a[0], "rel_type")));
}

// An unknown type gives None. Otherwise the result is a 2-tuple (source, target); PyTuple_Pack
// takes its own references, so the two Refs are released afterwards.
Ref schema_rel_endpoints(PyObject* self, const BoundArgs& a) {
  auto endpoints = inner(self).rel_src_tgt(arg_str(a[0], "rel_type"));
  if (!endpoints) return none();
  Ref source = to_py(endpoints->first);
  Ref target = to_py(endpoints->second);
  return check(PyTuple_Pack(2, source.get(), target.get()));
}

// Builds {"nodes": {label: [props]}, "relationships": {type: (source, target, [props])}}, the
// shape that from_dict and the constructor read. For example, a Person node with name becomes
// "nodes": {"Person": ["name"]}.
Ref schema_to_dict(PyObject* self, const BoundArgs&) {
  const Schema& schema = inner(self);
  Ref nodes = check(PyDict_New());
  for (std::string_view label : schema.node_labels()) {
    Ref key = to_py(label);
    Ref properties = to_py_list(schema.node_properties(label));
    // PyDict_SetItem adds its own references, so key and properties are released at the end of
    // each pass.
    check_status(PyDict_SetItem(nodes.get(), key.get(), properties.get()));
  }
  Ref relationships = check(PyDict_New());
  for (std::string_view type : schema.rel_types()) {
    const RelationshipDef* def = schema.relationship(type);
    Ref key = to_py(type);
    Ref source = to_py(def->source);
    Ref target = to_py(def->target);
    Ref properties = to_py_list(schema.rel_properties(type));
    Ref value = check(PyTuple_Pack(3, source.get(), target.get(), properties.get()));
    check_status(PyDict_SetItem(relationships.get(), key.get(), value.get()));
  }
  // The outer dict is filled last, once both inner dicts are complete.
  Ref result = check(PyDict_New());
  check_status(PyDict_SetItemString(result.get(), "nodes", nodes.get()));
  check_status(PyDict_SetItemString(result.get(), "relationships", relationships.get()));
  return result;
}

// Writing into memory cannot fail, so the "Schema serialisation failed" error has no cause here.
Ref schema_to_json(PyObject* self, const BoundArgs&) {
  return to_py(write_schema_json(inner(self)));
}

Ref schema_to_prompt(PyObject* self, const BoundArgs&) {
  return to_py(render_prompt(inner(self)));
}

Ref schema_to_markdown(PyObject* self, const BoundArgs&) {
  return to_py(render_markdown(inner(self)));
}

Ref schema_to_cypher_context(PyObject* self, const BoundArgs&) {
  return to_py(render_cypher_context(inner(self)));
}

// Returns a new object; neither self nor other changes, and other is only borrowed for the call.
Ref schema_merge(PyObject* self, const BoundArgs& a) {
  const Schema& other = extract_schema_argument(a[0], "other");
  return new_schema_object(inner(self).merge(other));
}

// Only labels and relationship types are listed; properties are left out.
Ref schema_repr(PyObject* self) {
  const Schema& schema = inner(self);
  std::string text = "Schema(nodes=" + repr_list(schema.node_labels()) +
                     ", relationships=" + repr_list(schema.rel_types()) + ")";
  return to_py(text);
}

// The methods in the order the class lists them.
PyMethodDef schema_methods[] = {
    static_method_def<kFromDict, schema_from_dict>(
        "from_dict",
        "from_dict(d)\n--\n\n"
        "Create a Schema from a plain Python dict (e.g. previously exported with "
        "``to_dict()``).\n\n"
        "Example::\n\n"
        "    d = {\n"
        "        \"nodes\": {\"Person\": [\"name\", \"age\"], \"Movie\": [\"title\"]},\n"
        "        \"relationships\": {\"ACTED_IN\": (\"Person\", \"Movie\", [\"role\"])},\n"
        "    }\n"
        "    schema = Schema.from_dict(d)"),
    static_method_def<kFromJson, schema_from_json>(
        "from_json",
        "from_json(json_str)\n--\n\n"
        "Deserialise a Schema from a JSON string produced by ``to_json()``.\n\n"
        "Example::\n\n"
        "    json_str = schema.to_json()\n"
        "    restored = Schema.from_json(json_str)"),
    method_def<kNodeLabels, schema_node_labels>("node_labels", "node_labels($self)\n--\n\n"),
    method_def<kRelTypes, schema_rel_types>("rel_types", "rel_types($self)\n--\n\n"),
    method_def<kHasNodeLabel, schema_has_node_label>("has_node_label",
                                                     "has_node_label($self, label)\n--\n\n"),
    method_def<kHasRelType, schema_has_rel_type>("has_rel_type",
                                                 "has_rel_type($self, rel_type)\n--\n\n"),
    method_def<kNodeProperties, schema_node_properties>(
        "node_properties",
        "node_properties($self, label)\n--\n\n"
        "Return the list of properties declared for a node label."),
    method_def<kRelProperties, schema_rel_properties>(
        "rel_properties",
        "rel_properties($self, rel_type)\n--\n\n"
        "Return the list of properties declared for a relationship type."),
    method_def<kRelEndpoints, schema_rel_endpoints>(
        "rel_endpoints",
        "rel_endpoints($self, rel_type)\n--\n\n"
        "Return `(src_label, tgt_label)` for a relationship type, or None if unknown."),
    method_def<kToDict, schema_to_dict>(
        "to_dict",
        "to_dict($self)\n--\n\n"
        "Export the schema as a plain Python dict compatible with the Schema constructor."),
    method_def<kToJson, schema_to_json>(
        "to_json",
        "to_json($self)\n--\n\n"
        "Serialise the schema to a JSON string.\n\n"
        "The result can be stored, transmitted, and later restored via "
        "``Schema.from_json()``.\n\n"
        "Example::\n\n"
        "    json_str = schema.to_json()\n"
        "    restored = Schema.from_json(json_str)"),
    method_def<kMerge, schema_merge>(
        "merge",
        "merge($self, other)\n--\n\n"
        "Return a new Schema that is the union of *self* and *other*.\n\n"
        "- Node labels and relationship types from both schemas are combined.\n"
        "- When a label or type exists in both, the property sets are merged (union), so no\n"
        "  declared property is lost.\n\n"
        "Example::\n\n"
        "    base = Schema({\"Person\": [\"name\"]}, {\"KNOWS\": (\"Person\", \"Person\", [])})\n"
        "    extra = Schema({\"Movie\": [\"title\"]}, {\"ACTED_IN\": (\"Person\", \"Movie\", "
        "[])})\n"
        "    merged = base.merge(extra)\n"
        "    # merged has Person, Movie, KNOWS and ACTED_IN"),
    method_def<kToPrompt, schema_to_prompt>(
        "to_prompt",
        "to_prompt($self)\n--\n\n"
        "Return a human-readable, LLM-friendly representation of the schema.\n\n"
        "Suitable for an LLM system prompt: it tells the model which node labels, relationship\n"
        "types and properties exist.\n\n"
        "Example output::\n\n"
        "    Graph Schema\n"
        "    ============\n\n"
        "    Nodes\n"
        "    -----\n"
        "      :Movie                       title\n"
        "      :Person                      age, name\n\n"
        "    Relationships\n"
        "    -------------\n"
        "      :ACTED_IN                    (Person)-->(Movie)   role"),
    method_def<kToMarkdown, schema_to_markdown>(
        "to_markdown",
        "to_markdown($self)\n--\n\n"
        "Return the schema formatted as a Markdown table.\n\n"
        "Useful for LLM contexts that render Markdown, for documentation and for README\n"
        "sections.\n\n"
        "Example output::\n\n"
        "    ### Nodes\n\n"
        "    | Label | Properties |\n"
        "    |---|---|\n"
        "    | :Movie | title |\n"
        "    ..."),
    method_def<kToCypherContext, schema_to_cypher_context>(
        "to_cypher_context",
        "to_cypher_context($self)\n--\n\n"
        "Return the schema as inline Cypher patterns.\n\n"
        "This form suits LLMs that already know Cypher, because it mirrors the query syntax\n"
        "they generate.\n\n"
        "Example output::\n\n"
        "    // Node labels and their properties\n"
        "    (:Movie {title})\n"
        "    (:Person {age, name})\n\n"
        "    // Relationship types\n"
        "    (:Person)-[:ACTED_IN {role}]->(:Movie)"),
    {},
};

}  // namespace

// The type is built on the first call and cached in the static cell.
PyTypeObject* schema_type() {
  static TypeCell cell;
  return cell.get({.name = "Schema",
                   .doc = "Schema(nodes, relationships)\n--\n\n",
                   .basicsize = sizeof(PySchema),
                   .dealloc = dealloc_instance<PySchema>,
                   .new_ = constructor<kNew, schema_new>,
                   .repr = unary_slot<schema_repr>,
                   .methods = schema_methods});
}

// The static factories return through here. They receive no class, so from_dict and from_json
// always produce a plain Schema, even when called through a subclass.
Ref new_schema_object(Schema schema) {
  return alloc_instance<PySchema>(require_type(schema_type), std::move(schema));
}

// PyObject_TypeCheck also accepts subclasses of Schema. The returned reference points into value
// and is valid while the argument is.
const Schema& extract_schema_argument(PyObject* value, const char* name) {
  PyTypeObject* type = require_type(schema_type);
  if (!PyObject_TypeCheck(value, type)) raise_argument_cast_error(value, name, "Schema");
  return inner(value);
}

}  // namespace quarlen::bindings
