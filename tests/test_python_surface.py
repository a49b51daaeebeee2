"""The Python surface as a whole: text signatures and doc strings of every callable and property,
the length protocol of the classes, and the list notation's escapes over all of Unicode."""

import ctypes
import os
import subprocess
import sys
import unicodedata

import pytest

import quarlen._quarlen as native
from quarlen import Quarlen, Schema, parse_query


def resolve(path):
    target = native
    for part in path.split("."):
        target = getattr(target, part)
    return target


# (callable, __text_signature__, __doc__ or its first line, whether the doc is the whole text)
CALLABLES = [
    ("Schema", "(nodes, relationships)", "", True),
    ("Schema.from_dict", "(d)",
     "Create a Schema from a plain Python dict (e.g. previously exported with ``to_dict()``).",
     False),
    ("Schema.from_json", "(json_str)",
     "Deserialise a Schema from a JSON string produced by ``to_json()``.", False),
    ("Schema.node_labels", "($self)", None, True),
    ("Schema.rel_types", "($self)", None, True),
    ("Schema.has_node_label", "($self, label)", None, True),
    ("Schema.has_rel_type", "($self, rel_type)", None, True),
    ("Schema.node_properties", "($self, label)",
     "Return the list of properties declared for a node label.", True),
    ("Schema.rel_properties", "($self, rel_type)",
     "Return the list of properties declared for a relationship type.", True),
    ("Schema.rel_endpoints", "($self, rel_type)",
     "Return `(src_label, tgt_label)` for a relationship type, or None if unknown.", True),
    ("Schema.to_dict", "($self)",
     "Export the schema as a plain Python dict compatible with the Schema constructor.", True),
    ("Schema.to_json", "($self)", "Serialise the schema to a JSON string.", False),
    ("Schema.merge", "($self, other)",
     "Return a new Schema that is the union of *self* and *other*.", False),
    ("Schema.to_prompt", "($self)",
     "Return a human-readable, LLM-friendly representation of the schema.", False),
    ("Schema.to_markdown", "($self)", "Return the schema formatted as a Markdown table.", False),
    ("Schema.to_cypher_context", "($self)", "Return the schema as inline Cypher patterns.", False),
    ("Quarlen", "(schema)", "", True),
    ("Quarlen.validate", "($self, query)", None, True),
    ("Quarlen.validate_batch", "($self, queries)",
     "Validate multiple queries at once and return one ``ValidationResult`` per query.", False),
    ("ValidationResult", None, "", True),
    ("ValidationResult.to_dict", "($self)", "Return the result as a plain Python dict.", True),
    ("ValidationResult.to_json", "($self)", "Return the result as a compact JSON string.", True),
    ("ValidationDiagnostic", None, "", True),
    ("ValidationDiagnostic.to_dict", "($self)", None, True),
    ("CypherGenerator", "(schema, seed=None)", "", True),
    ("CypherGenerator.generate", "($self, query_type)", None, True),
    ("CypherGenerator.generate_batch", "($self, query_type, n)",
     "Generate *n* queries of the given type in a single call.", False),
    ("CypherGenerator.supported_types", "()", None, True),
    ("QueryInfo", None, "Information extracted from a parsed query without a schema.", True),
    ("parse_query", "(query)",
     "Parse a Cypher query and return structural information without requiring a schema.", False),
]


@pytest.mark.parametrize("path, signature, doc, whole", CALLABLES, ids=[r[0] for r in CALLABLES])
def test_text_signature_and_doc(path, signature, doc, whole):
    target = resolve(path)
    assert target.__text_signature__ == signature
    if whole or doc is None:
        assert target.__doc__ == doc
    else:
        assert target.__doc__.split("\n")[0] == doc
        assert target.__doc__.split("\n")[1] == ""


PROPERTIES = [
    ("Quarlen.schema", "The schema this validator was constructed with."),
    ("ValidationResult.is_valid", ""),
    ("ValidationResult.errors", "All errors (syntax + semantic) combined."),
    ("ValidationResult.syntax_errors", "Parse/syntax errors only."),
    ("ValidationResult.semantic_errors", "Schema-level semantic errors only."),
    ("ValidationResult.warnings",
     "Advisory warnings (not errors \u2014 query still runs, but may be slow or incorrect)."),
    ("ValidationResult.fixed_query", "Auto-corrected query when all errors are fixable, or None."),
    ("ValidationResult.diagnostics",
     "Structured diagnostics with error codes, suggestions, and positions."),
    ("ValidationDiagnostic.code", 'Short error code (e.g. "E201").'),
    ("ValidationDiagnostic.code_name", 'Human-readable code name (e.g. "UnknownNodeLabel").'),
    ("ValidationDiagnostic.severity", '"error" or "warning".'),
    ("ValidationDiagnostic.message", "Full human-readable message."),
    ("ValidationDiagnostic.suggestion_original", "Original text fragment to replace, or None."),
    ("ValidationDiagnostic.suggestion_replacement", "Suggested replacement text, or None."),
    ("ValidationDiagnostic.suggestion_description",
     "Human-readable description of the suggestion, or None."),
    ("ValidationDiagnostic.position_line", "1-based line number (parse errors only), or None."),
    ("ValidationDiagnostic.position_col", "1-based column number (parse errors only), or None."),
    ("QueryInfo.is_valid", "True if the query is syntactically valid."),
    ("QueryInfo.errors", "Syntax error messages (empty if valid)."),
    ("QueryInfo.labels_used", "Node labels referenced in the query."),
    ("QueryInfo.rel_types_used", "Relationship types referenced in the query."),
    ("QueryInfo.properties_used",
     'Property keys accessed in the query (e.g. ``["name", "age"]``).'),
]


@pytest.mark.parametrize("path, doc", PROPERTIES, ids=[r[0] for r in PROPERTIES])
def test_property_doc(path, doc):
    prop = resolve(path)
    assert type(prop).__name__ == "getset_descriptor"
    assert prop.__doc__ == doc


# (class, slots, methods in registration order, properties in order): a class has exactly these
# attributes of its own besides __doc__ and __module__.
NAMESPACES = [
    ("Schema", {"__new__", "__repr__"},
     ["from_dict", "from_json", "node_labels", "rel_types", "has_node_label", "has_rel_type",
      "node_properties", "rel_properties", "rel_endpoints", "to_dict", "to_json", "merge",
      "to_prompt", "to_markdown", "to_cypher_context"], []),
    ("Quarlen", {"__new__", "__repr__"}, ["validate", "validate_batch"], ["schema"]),
    ("ValidationResult", {"__repr__", "__len__", "__bool__"}, ["to_dict", "to_json"],
     ["is_valid", "errors", "syntax_errors", "semantic_errors", "warnings", "fixed_query",
      "diagnostics"]),
    ("ValidationDiagnostic", {"__repr__"}, ["to_dict"],
     ["code", "code_name", "severity", "message", "suggestion_original",
      "suggestion_replacement", "suggestion_description", "position_line", "position_col"]),
    ("CypherGenerator", {"__new__", "__repr__"}, ["generate", "generate_batch", "supported_types"],
     []),
    ("QueryInfo", {"__repr__", "__bool__"}, [],
     ["is_valid", "errors", "labels_used", "rel_types_used", "properties_used"]),
]


@pytest.mark.parametrize("name, slots, methods, properties", NAMESPACES,
                         ids=[r[0] for r in NAMESPACES])
def test_class_attributes_are_exactly_those_listed(name, slots, methods, properties):
    own = [key for key in vars(resolve(name)) if key not in ("__doc__", "__module__")]
    assert sorted(own) == sorted(slots | set(methods) | set(properties))
    assert [key for key in own if key in methods] == methods
    assert [key for key in own if key in properties] == properties


# --- length protocol ---------------------------------------------------------------------------

def _c_size(name):
    function = getattr(ctypes.pythonapi, name)
    function.argtypes = [ctypes.py_object]
    function.restype = ctypes.c_ssize_t
    return function


PyMapping_Size = _c_size("PyMapping_Size")
PySequence_Size = _c_size("PySequence_Size")

_VALIDATOR = Quarlen(Schema({"Person": ["name"]}, {}))

# (object, its length as a mapping, or None when it has no length at all)
LENGTHS = [
    (lambda: _VALIDATOR.validate("MATCH (p:Persn), (q:Persn) RETURN p, q"), 2),
    (lambda: _VALIDATOR.validate("MATCH (n) RETURN n"), 0),
    (lambda: parse_query("RETURN 1"), None),
    (lambda: Schema({"A": []}, {}), None),
    (lambda: _VALIDATOR, None),
    (lambda: _VALIDATOR.validate("MATCH (p:Persn) RETURN p").diagnostics[0], None),
]


@pytest.mark.parametrize("make, length", LENGTHS)
def test_length_is_a_mapping_length_only(make, length):
    value = make()
    if length is None:
        with pytest.raises(TypeError):
            len(value)
        with pytest.raises(TypeError):
            PyMapping_Size(value)
    else:
        assert len(value) == length
        assert PyMapping_Size(value) == length
    # No class is a sequence: the C API's sequence length refuses every one of them.
    with pytest.raises(TypeError):
        PySequence_Size(value)


# --- JSON escapes of the control characters ----------------------------------------------------

JSON_SHORT = {0x08: "\\b", 0x09: "\\t", 0x0A: "\\n", 0x0C: "\\f", 0x0D: "\\r"}


@pytest.mark.parametrize("code_point", [*range(0x20), 0x7F], ids=hex)
def test_json_escapes_each_control_character(code_point):
    label = f"`a{chr(code_point)}b`"
    text = _VALIDATOR.validate(f"MATCH (p:{label}) RETURN p").to_json()
    if code_point == 0x7F:
        shown = chr(code_point)
    else:
        shown = JSON_SHORT.get(code_point, "\\u%04x" % code_point)
    assert f'"Unknown node label: :`a{shown}b`"' in text


# --- list notation over all of Unicode ---------------------------------------------------------

# The rule, written from the Unicode definitions rather than from the table the module was built
# with: the listed general categories (from unicodedata) other than the plain space, and
# Grapheme_Extend, which Unicode derives as Mn + Me + Other_Grapheme_Extend.
ESCAPED_CATEGORIES = {"Cc", "Cf", "Cs", "Co", "Cn", "Zl", "Zp", "Zs"}
# Other_Grapheme_Extend, inclusive ranges as PropList.txt of Unicode 15.1 lists them (unicodedata
# does not expose the property).
OTHER_GRAPHEME_EXTEND = {
    cp
    for lo, hi in [
        (0x09BE, 0x09BE), (0x09D7, 0x09D7), (0x0B3E, 0x0B3E), (0x0B57, 0x0B57), (0x0BBE, 0x0BBE),
        (0x0BD7, 0x0BD7), (0x0CC2, 0x0CC2), (0x0CD5, 0x0CD6), (0x0D3E, 0x0D3E), (0x0D57, 0x0D57),
        (0x0DCF, 0x0DCF), (0x0DDF, 0x0DDF), (0x1B35, 0x1B35), (0x200C, 0x200C), (0x302E, 0x302F),
        (0xFF9E, 0xFF9F), (0x1133E, 0x1133E), (0x11357, 0x11357), (0x114B0, 0x114B0),
        (0x114BD, 0x114BD), (0x115AF, 0x115AF), (0x11930, 0x11930), (0x1D165, 0x1D165),
        (0x1D16E, 0x1D172), (0xE0020, 0xE007F),
    ]
    for cp in range(lo, hi + 1)
}
SHORT_ESCAPES = {0x00: "\\0", 0x09: "\\t", 0x0A: "\\n", 0x0D: "\\r", 0x22: '\\"', 0x5C: "\\\\"}


def grapheme_extend(char):
    return unicodedata.category(char) in ("Mn", "Me") or ord(char) in OTHER_GRAPHEME_EXTEND


def expected_element(code_point):
    if code_point in SHORT_ESCAPES:
        return SHORT_ESCAPES[code_point]
    char = chr(code_point)
    in_category = unicodedata.category(char) in ESCAPED_CATEGORIES and char != " "
    if in_category or grapheme_extend(char):
        return "\\u{%x}" % code_point
    return char


@pytest.mark.skipif(unicodedata.unidata_version != "15.1.0",
                    reason="the escape table follows Unicode 15.1")
def test_list_notation_escapes_every_code_point_by_its_category():
    # One label per code point; the repr lists them sorted, which for one-character texts is code
    # point order. Surrogates cannot be encoded as UTF-8, so no text holding one reaches the
    # module.
    step = 0x4000
    for start in range(0, 0x110000, step):
        points = [c for c in range(start, start + step) if not 0xD800 <= c <= 0xDFFF]
        schema = Schema({chr(c): [] for c in points}, {})
        expected = ", ".join('"' + expected_element(c) + '"' for c in points)
        assert repr(schema) == f"Schema(nodes=[{expected}], relationships=[])", hex(start)


# --- the stub ----------------------------------------------------------------------------------

@pytest.mark.parametrize("module", ["quarlen._quarlen", "quarlen"])
def test_stub_matches_the_module(tmp_path, module):
    pytest.importorskip("mypy.stubtest")
    env = dict(os.environ, PYTHONPATH=os.pathsep.join(sys.path), MYPY_CACHE_DIR=str(tmp_path))
    out = subprocess.run([sys.executable, "-m", "mypy.stubtest", module], cwd=tmp_path,
                         env=env, capture_output=True, text=True, timeout=300)
    assert out.returncode == 0, out.stdout + out.stderr
