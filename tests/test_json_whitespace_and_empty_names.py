"""Schema JSON, renderings and generator: cases that separate a real name from a missing one and
strict JSON whitespace from a lenient reader."""

import pytest

from quarlen import CypherGenerator, Schema

# --- JSON reader: only blank, tab, line feed and carriage return count as whitespace, and the
# --- whole Python string is read, NUL included.


@pytest.mark.parametrize(
    "text, message",
    [
        ("[{},{}] \x0c", "trailing characters at line 1 column 9"),
        ("\x0b[{},{}]", "expected value at line 1 column 1"),
        ("\ufeff[{},{}]", "expected value at line 1 column 1"),
        ("[{},{}]\u00a0", "trailing characters at line 1 column 8"),
        ("[{},{}]\x00", "trailing characters at line 1 column 8"),
        ("\x00", "expected value at line 1 column 1"),
        # A repeated field is reported past a closing brace that follows its key directly.
        ('{"nodes":{},"nodes"}', "duplicate field `nodes` at line 1 column 20"),
        ('{"nodes":{},1}', "key must be a string at line 1 column 13"),
        # The object's shape is judged before anything after it.
        ('{"nodes":{"A":[]}}x', "missing field `relationships` at line 1 column 18"),
    ],
)
def test_reader_whitespace_and_field_errors(text, message):
    with pytest.raises(ValueError) as info:
        Schema.from_json(text)
    assert str(info.value) == "Invalid Schema JSON: " + message


# --- Renderings: a property named by the empty string is a property, so the label or type takes
# --- its "with properties" line; padding counts scalar values, a combining mark included.

EMPTY_NAMED = Schema({"A": [""], "e\u0301": ["p"]}, {"R": ("S", "T", [""])})


@pytest.mark.parametrize(
    "method, expected",
    [
        (
            "to_prompt",
            "Graph Schema\n============\n\nNodes\n-----\n"
            "  :A" + " " * 27 + "\n"
            "  :e\u0301" + " " * 26 + "p\n"
            "\nRelationships\n-------------\n"
            "  :R" + " " * 27 + "(S)-->(T)   \n",
        ),
        (
            "to_markdown",
            "### Nodes\n\n| Label | Properties |\n|---|---|\n"
            "| :A |  |\n| :e\u0301 | p |\n"
            "\n### Relationships\n\n| Type | Source \u2192 Target | Properties |\n|---|---|---|\n"
            "| :R | :S \u2192 :T |  |\n",
        ),
        (
            "to_cypher_context",
            "// Node labels and their properties\n(:A {})\n(:e\u0301 {p})\n"
            "\n// Relationship types\n(:S)-[:R {}]->(:T)\n",
        ),
    ],
)
def test_empty_property_name_is_a_property(method, expected):
    assert getattr(EMPTY_NAMED, method)() == expected


# --- Generator: the empty label, type and property are real names, written as empty backticked
# --- names; "Node" and the forms without a property are only for a schema that has none.


@pytest.mark.parametrize(
    "kind, expected",
    [
        ("match_where_return", 'MATCH (n:``) WHERE n.`` = "Alice" RETURN n.``'),
        ("create", 'CREATE (n:`` {``: "Carol"}) RETURN n'),
        ("aggregation", "MATCH (n:``) RETURN count(n.``) AS result"),
        ("match_relationship", "MATCH (a:``)-[r:``]->(b:``) RETURN a, r, b"),
        ("create_relationship", "MATCH (a:``),(b:``) CREATE (a)-[r:``]->(b) RETURN r"),
        ("match_delete", "MATCH (n:``) DETACH DELETE n"),
        ("with_chain", "MATCH (n:``) WITH n.`` AS val RETURN count(*)"),
        ("order_by", "MATCH (n:``) RETURN n ORDER BY n.`` LIMIT 25"),
        ("unwind", "MATCH (n:``) UNWIND n.`` AS item RETURN item"),
    ],
)
def test_generator_writes_empty_names(kind, expected):
    generator = CypherGenerator(Schema({"": [""]}, {"": ("", "", [])}), seed=0)
    assert generator.generate(kind) == expected
