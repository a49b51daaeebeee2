"""The schema's JSON form: the compact writer and the strict reader with its error texts."""

import json
import re
import time

import pytest
from hypothesis import given, settings
from hypothesis import strategies as st

from quarlen import Schema
from support import assert_reference_counts_unchanged, run_on_thread_with_stack


def content(schema):
    """Everything a schema holds, in a comparable form."""
    return (
        {label: schema.node_properties(label) for label in schema.node_labels()},
        {t: (schema.rel_endpoints(t), schema.rel_properties(t)) for t in schema.rel_types()},
    )


def read_error(text):
    with pytest.raises(ValueError) as info:
        Schema.from_json(text)
    message = str(info.value)
    assert message.startswith("Invalid Schema JSON: ")
    return message[len("Invalid Schema JSON: ") :]


# --- Writer ---------------------------------------------------------------------------------


@pytest.mark.parametrize(
    "nodes, relationships, expected",
    [
        ({}, {}, '{"nodes":{},"relationships":{}}'),
        ({"Person": []}, {}, '{"nodes":{"Person":[]},"relationships":{}}'),
        (
            {},
            {"ACTED_IN": ("Person", "Movie", ["role"])},
            '{"nodes":{},"relationships":{"ACTED_IN":["Person","Movie",["role"]]}}',
        ),
        ({'say "hi"\n': []}, {}, '{"nodes":{"say \\"hi\\"\\n":[]},"relationships":{}}'),
        # Short escapes, \u00xx for the other controls, everything else verbatim.
        ({"\b\t\n\f\r": []}, {}, '{"nodes":{"\\b\\t\\n\\f\\r":[]},"relationships":{}}'),
        ({"\x00\x1b\x1f": []}, {}, '{"nodes":{"\\u0000\\u001b\\u001f":[]},"relationships":{}}'),
        ({"a\\b/c": []}, {}, '{"nodes":{"a\\\\b/c":[]},"relationships":{}}'),
        ({"\x7f\x80\u00e9\u2028\U0001f600": []}, {},
         '{"nodes":{"\x7f\x80\u00e9\u2028\U0001f600":[]},"relationships":{}}'),
        ({"": [""]}, {"": ("", "", [])}, '{"nodes":{"":[""]},"relationships":{"":["","",[]]}}'),
    ],
)
def test_writer_is_compact_and_escapes_only_quote_backslash_and_controls(
    nodes, relationships, expected
):
    assert Schema(nodes, relationships).to_json() == expected


def test_writer_lists_every_entry_with_nodes_first():
    schema = Schema(
        {"Person": ["name", "age"], "Movie": ["title"], "Empty": []},
        {"ACTED_IN": ("Person", "Movie", ["role"]), "KNOWS": ("Person", "Person", [])},
    )
    text = schema.to_json()
    assert " " not in text and "\n" not in text
    parsed = json.loads(text)
    assert list(parsed) == ["nodes", "relationships"]
    assert {label: sorted(props) for label, props in parsed["nodes"].items()} == {
        "Person": ["age", "name"],
        "Movie": ["title"],
        "Empty": [],
    }
    assert parsed["relationships"] == {
        "ACTED_IN": ["Person", "Movie", ["role"]],
        "KNOWS": ["Person", "Person", []],
    }
    assert schema.to_json() == text


def test_written_non_ascii_is_raw_utf8():
    text = Schema({"Caf\u00e9": []}, {}).to_json()
    assert "Caf\u00e9" in text and "\\u" not in text
    assert text.encode().count(b"\xc3\xa9") == 1


# --- Round trips ----------------------------------------------------------------------------

ODD_NAMES = [
    'say "hi"\nand\\bye',
    "tab\there\r\n",
    "".join(chr(c) for c in range(0x20)),
    "\x7f/\u00e9\u0301\u2028\ufeff\U0001f600",
    "",
    " padded ",
    "{braces}: [and] `ticks`",
]


@pytest.mark.parametrize("name", ODD_NAMES)
def test_round_trip_keeps_odd_names(name):
    schema = Schema({name: [name, "x"]}, {name: (name, name + "2", [name])})
    back = Schema.from_json(schema.to_json())
    assert content(back) == content(schema)
    assert back.has_node_label(name) and back.rel_endpoints(name) == (name, name + "2")


def test_round_trip_of_a_larger_schema_and_a_new_object():
    nodes = {f"L{i}": [f"p{j}" for j in range(i % 7)] for i in range(200)}
    rels = {f"R{i}": (f"L{i}", f"X{i}", [f"q{i % 3}", "w"]) for i in range(100)}
    schema = Schema(nodes, rels)
    back = Schema.from_json(schema.to_json())
    assert content(back) == content(schema)
    assert back is not schema and back != schema


names = st.text(max_size=8)


@settings(max_examples=150, deadline=None)
@given(
    st.dictionaries(names, st.lists(names, max_size=4), max_size=6),
    st.dictionaries(names, st.tuples(names, names, st.lists(names, max_size=4)), max_size=6),
)
def test_round_trip_property(nodes, relationships):
    schema = Schema(nodes, relationships)
    text = schema.to_json()
    assert content(Schema.from_json(text)) == content(schema)
    assert json.loads(text)["nodes"].keys() == nodes.keys()


# --- Accepted input -------------------------------------------------------------------------


@pytest.mark.parametrize(
    "text, nodes, relationships",
    [
        ("[{},{}]", {}, {}),
        ('{"relationships":{},"nodes":{},"version":2}', {}, {}),
        ('{"nodes":{},"relationships":{}}\n', {}, {}),
        (' \t\r\n{ "nodes" : { "A" : [ "x" , "y" ] } , "relationships" : { } } \r\n', {"A": ["x", "y"]}, {}),
        ('[{"A":["x"]},{"R":["A","B",["p"]]}]', {"A": ["x"]}, {"R": (("A", "B"), ["p"])}),
        # Unknown members of every kind are read and ignored, wherever they stand.
        (
            '{"a":null,"b":true,"c":false,"d":-1.5e-3,"e":"s\\"\\u00e9","f":[1,[{}],{"g":[]}],'
            '"nodes":{},"h":{"i":{"j":[0,-0,1E+2]}},"relationships":{},"k":[]}',
            {},
            {},
        ),
        # Huge numbers in ignored members are read, not converted.
        ('{"big":1e999999,"nodes":{},"relationships":{},"neg":-123456789012345678901234567890}', {}, {}),
        # Escaped keys name the known members; the last of a repeated label or type wins.
        ('{"nod\\u0065s":{"A":["x"],"A":["y"]},"relationships":{"R":["A","B",[]],"R":["C","D",["p"]]}}',
         {"A": ["y"]}, {"R": (("C", "D"), ["p"])}),
        # Repeated property names collapse.
        ('{"nodes":{"A":["x","x","y","x"]},"relationships":{"R":["A","A",["p","p"]]}}',
         {"A": ["x", "y"]}, {"R": (("A", "A"), ["p"])}),
        # Every escape, and a surrogate pair forming one character.
        ('{"nodes":{"\\"\\\\\\/\\b\\f\\n\\r\\t\\u0041\\u00E9\\ud83d\\ude00\\u0000":[]},"relationships":{}}',
         {'"\\/\b\f\n\r\tA\u00e9\U0001f600\x00': []}, {}),
        ('{"nodes":{"\u00e9\U0001f600\u2028":["\x7f"]},"relationships":{}}',
         {"\u00e9\U0001f600\u2028": ["\x7f"]}, {}),
    ],
)
def test_accepted_input(text, nodes, relationships):
    schema = Schema.from_json(text)
    assert content(schema) == (
        {k: sorted(v) for k, v in nodes.items()},
        {k: (ends, sorted(props)) for k, (ends, props) in relationships.items()},
    )


# --- Reader errors --------------------------------------------------------------------------

REL = '{"nodes":{},"relationships":{"R":'

READER_ERRORS = [
    # The text ends early.
    ("", "EOF while parsing a value at line 1 column 0"),
    ("   ", "EOF while parsing a value at line 1 column 3"),
    ("\n\n", "EOF while parsing a value at line 3 column 0"),
    ("[", "EOF while parsing a list at line 1 column 1"),
    ("[{}", "EOF while parsing a list at line 1 column 3"),
    ("[{},", "EOF while parsing a value at line 1 column 4"),
    ("[{},{},", "trailing characters at line 1 column 7"),
    ("{", "EOF while parsing an object at line 1 column 1"),
    ('{"nodes"', "EOF while parsing an object at line 1 column 8"),
    ('{"nodes":', "EOF while parsing a value at line 1 column 9"),
    ('{"nodes":{}', "EOF while parsing an object at line 1 column 11"),
    ('{"nodes":{},', "EOF while parsing a value at line 1 column 12"),
    ('{"nodes":{"A":["x"', "EOF while parsing a list at line 1 column 18"),
    ('{"x":[1,{"y":', "EOF while parsing a value at line 1 column 13"),
    ('{"x":[1,{"y":2}', "EOF while parsing a list at line 1 column 15"),
    ('{"no', "EOF while parsing a string at line 1 column 4"),
    ('{"nodes":{"A":["x\\', "EOF while parsing a string at line 1 column 18"),
    ('{"nodes":{"A":["\\u00', "EOF while parsing a string at line 1 column 20"),
    ('{"nodes":{"A":["\\ud800', "EOF while parsing a string at line 1 column 22"),
    ("nul", "EOF while parsing a value at line 1 column 3"),
    ("[-", "EOF while parsing a value at line 1 column 2"),
    ("[1.", "EOF while parsing a value at line 1 column 3"),
    ("[1e", "EOF while parsing a value at line 1 column 3"),
    # Bad syntax.
    ("x", "expected value at line 1 column 1"),
    ("]", "expected value at line 1 column 1"),
    ('{"nodes":{"A":[x]}}', "expected value at line 1 column 16"),
    ('{"x":[1,}]}', "expected value at line 1 column 9"),
    ("nulx", "expected ident at line 1 column 4"),
    ('{"nodes":{"A":[tru]}}', "expected ident at line 1 column 19"),
    ('{"x":fals}', "expected ident at line 1 column 10"),
    ('{"nodes" {}}', "expected `:` at line 1 column 10"),
    ('{"x":{"y" 1}}', "expected `:` at line 1 column 11"),
    ('{"nodes":{"A":["x" "y"]}}', "expected `,` or `]` at line 1 column 20"),
    ('{"x":[1 2]}', "expected `,` or `]` at line 1 column 9"),
    ("[{} {}]", "expected `,` or `]` at line 1 column 5"),
    ('{"nodes":{} "relationships":{}}', "expected `,` or `}` at line 1 column 13"),
    ('{"x":{"a":1 "b":2}}', "expected `,` or `}` at line 1 column 13"),
    ("{nodes:{}}", "key must be a string at line 1 column 2"),
    ('{"nodes":{1:[]}}', "key must be a string at line 1 column 11"),
    ('{"x":{"a":1,2:3}}', "key must be a string at line 1 column 13"),
    ('{"nodes":{},}', "trailing comma at line 1 column 13"),
    ('{"nodes":{"A":["x",]}}', "trailing comma at line 1 column 20"),
    ('{"x":[1,]}', "trailing comma at line 1 column 9"),
    ('{"x":{"a":1,}}', "trailing comma at line 1 column 13"),
    ("[{},{},]", "trailing comma at line 1 column 8"),
    (REL + '["a","b",[],]}}', "trailing comma at line 1 column 46"),
    ('{"nodes":{},"relationships":{}} x', "trailing characters at line 1 column 33"),
    ('{"nodes":{},"relationships":{}}}', "trailing characters at line 1 column 32"),
    ("[{},{},{}]", "trailing characters at line 1 column 8"),
    ("[{},{}}", "trailing characters at line 1 column 7"),
    (REL + '["a","b",[],"c"]}}', "trailing characters at line 1 column 46"),
    ('{"nodes":{"A":["\\q"]}}', "invalid escape at line 1 column 18"),
    ('{"\\x":1}', "invalid escape at line 1 column 4"),
    ("[-]", "invalid number at line 1 column 3"),
    ("[01]", "invalid number at line 1 column 3"),
    ("[-01]", "invalid number at line 1 column 4"),
    ("[1.]", "invalid number at line 1 column 4"),
    ("[1.e5]", "invalid number at line 1 column 4"),
    ("[1e]", "invalid number at line 1 column 4"),
    ("[1e+]", "invalid number at line 1 column 5"),
    ("[+1]", "expected value at line 1 column 2"),
    ("[.5]", "expected value at line 1 column 2"),
    ('{"x":-a}', "invalid number at line 1 column 7"),
    ('{"x":1.5ex}', "invalid number at line 1 column 10"),
    ("[1e400]", "number out of range at line 1 column 6"),
    ("[-1.5e308]", "invalid type: floating point `-1.5e308`, expected a map at line 1 column 9"),
    ("[-2e308]", "number out of range at line 1 column 7"),
    ("[1" + "0" * 400 + "]", "number out of range at line 1 column 402"),
    ("[1e99999999999]", "number out of range at line 1 column 13"),
    ('{"nodes":{"A":["\\uDC00"]}}', "invalid unicode code point at line 1 column 22"),
    ('{"nodes":{"A":["\\uD800"]}}', "lone leading surrogate in hex escape at line 1 column 23"),
    ('{"nodes":{"A":["\\uD800\\n"]}}', "lone leading surrogate in hex escape at line 1 column 24"),
    ('{"nodes":{"A":["\\uD800\\u0041"]}}', "lone leading surrogate in hex escape at line 1 column 28"),
    ('{"nodes":{"A":["\\uD800\\uD800"]}}', "lone leading surrogate in hex escape at line 1 column 28"),
    ('{"nodes":{"A":["\\u12G4"]}}', "unexpected end of hex escape at line 1 column 21"),
    ('{"nodes":{"A":["\\u12"]}}', "unexpected end of hex escape at line 1 column 21"),
    ('{"nodes":{"A":["\\uD800\\uDG00"]}}', "unexpected end of hex escape at line 1 column 26"),
    (
        '{"nodes":{"A":["a\tb"]}}',
        "control character (\\u0000-\\u001F) found while parsing a string at line 1 column 18",
    ),
    ('{"x\x00":1}', "control character (\\u0000-\\u001F) found while parsing a string at line 1 column 4"),
    ('{"x":"\n"}', "control character (\\u0000-\\u001F) found while parsing a string at line 2 column 0"),
    # Shapes: the top-level value.
    ("null", "invalid type: null, expected struct Schema at line 1 column 4"),
    (" true", "invalid type: boolean `true`, expected struct Schema at line 1 column 5"),
    ("false", "invalid type: boolean `false`, expected struct Schema at line 1 column 5"),
    ("1", "invalid type: integer `1`, expected struct Schema at line 1 column 1"),
    ("-1", "invalid type: integer `-1`, expected struct Schema at line 1 column 2"),
    ("-0", "invalid type: floating point `-0.0`, expected struct Schema at line 1 column 2"),
    ("1.0", "invalid type: floating point `1.0`, expected struct Schema at line 1 column 3"),
    ('"s"', 'invalid type: string "s", expected struct Schema at line 1 column 3'),
    ("{}", "missing field `nodes` at line 1 column 2"),
    ('{"relationships":{}}', "missing field `nodes` at line 1 column 20"),
    ('{"nodes":{}}', "missing field `relationships` at line 1 column 12"),
    ('{"nodes":{} \n }', "missing field `relationships` at line 2 column 2"),
    ('{"nodes":{},"nodes":{}}', "duplicate field `nodes` at line 1 column 19"),
    ('{"relationships":{},"x":1,"relationships":[]}', "duplicate field `relationships` at line 1 column 41"),
    ("[]", "invalid length 0, expected struct Schema with 2 elements at line 1 column 2"),
    ("[ {} ]", "invalid length 1, expected struct Schema with 2 elements at line 1 column 6"),
    # Shapes: the two maps.
    ('{"nodes":[],"relationships":{}}', "invalid type: sequence, expected a map at line 1 column 10"),
    ('{"nodes":{},"relationships":[]}', "invalid type: sequence, expected a map at line 1 column 29"),
    ("[[],{}]", "invalid type: sequence, expected a map at line 1 column 2"),
    ("[{},null]", "invalid type: null, expected a map at line 1 column 8"),
    ('{"nodes":7}', "invalid type: integer `7`, expected a map at line 1 column 10"),
    # Shapes: property lists and names.
    ('{"nodes":{"A":{}}}', "invalid type: map, expected a sequence at line 1 column 15"),
    ('{"nodes":{"A":"x"}}', 'invalid type: string "x", expected a sequence at line 1 column 17'),
    ('{"nodes":{"A":["x",1]},"relationships":{}}', "invalid type: integer `1`, expected a string at line 1 column 20"),
    ('{"nodes":{"A":[null]}}', "invalid type: null, expected a string at line 1 column 19"),
    ('{"nodes":{"A":[["x"]]}}', "invalid type: sequence, expected a string at line 1 column 16"),
    ('{"nodes":{"A":[true]}}', "invalid type: boolean `true`, expected a string at line 1 column 19"),
    # Shapes: one relationship type.
    (REL + '"x"}}', 'invalid type: string "x", expected a tuple of size 3 at line 1 column 36'),
    (REL + "{}}}", "invalid type: map, expected a tuple of size 3 at line 1 column 34"),
    (REL + "[]}}", "invalid length 0, expected a tuple of size 3 at line 1 column 35"),
    (REL + '["a"]}}', "invalid length 1, expected a tuple of size 3 at line 1 column 38"),
    (REL + '["Person","Movie"]}}', "invalid length 2, expected a tuple of size 3 at line 1 column 51"),
    (REL + '["a","b","c"]}}', 'invalid type: string "c", expected a sequence at line 1 column 45'),
    (REL + '[1,"b",[]]}}', "invalid type: integer `1`, expected a string at line 1 column 35"),
    (REL + '["a",["b"],[]]}}', "invalid type: sequence, expected a string at line 1 column 39"),
    (REL + '["a","b",[2.5]]}}', "invalid type: floating point `2.5`, expected a string at line 1 column 46"),
    # Lines and columns: lines end at a line feed, columns count bytes.
    ('{\n"nodes":{},\n"relationships":{}\n} x', "trailing characters at line 4 column 3"),
    ('{"nodes":{"\u00e9":1}}', "invalid type: integer `1`, expected a sequence at line 1 column 16"),
    ('{\r\n"nodes":{"A":1}}', "invalid type: integer `1`, expected a sequence at line 2 column 14"),
]


@pytest.mark.parametrize("text, message", READER_ERRORS)
def test_reader_errors(text, message):
    assert read_error(text) == message


@pytest.mark.parametrize(
    "value, shown",
    [
        ("18446744073709551615", "integer `18446744073709551615`"),
        ("18446744073709551616", "floating point `1.8446744073709552e19`"),
        ("-9223372036854775808", "integer `-9223372036854775808`"),
        ("-9223372036854775809", "floating point `-9.223372036854776e18`"),
        ("1e15", "floating point `1000000000000000.0`"),
        ("1e16", "floating point `1e16`"),
        ("123.456", "floating point `123.456`"),
        ("0.00001", "floating point `0.00001`"),
        ("0.000001", "floating point `1e-6`"),
        ("1.25e-7", "floating point `1.25e-7`"),
        ("1e-400", "floating point `0.0`"),
        ("-1e-99999999999", "floating point `-0.0`"),
        ("0E0", "floating point `0.0`"),
        ('"q\\"\\\\\\n\\t\\r\\u0000"', 'string "q\\"\\\\\\n\\t\\r\\0"'),
        ('"\\u0007\\u007f\\u00e9\\u0301\\u200b"', 'string "\\u{7}\\u{7f}\u00e9\\u{301}\\u{200b}"'),
        ('"it\'s \U0001f600"', "string \"it's \U0001f600\""),
    ],
)
def test_found_values_in_type_errors(value, shown):
    text = '{"nodes":{"A":' + value + "}}"
    column = len(text.encode()) - 2
    assert read_error(text) == f"invalid type: {shown}, expected a sequence at line 1 column {column}"


MESSAGE = re.compile(r"^Invalid Schema JSON: (.+) at line (\d+) column (\d+)$", re.S)
KNOWN_TEXTS = {text.rsplit(" at line ", 1)[0] for _, text in READER_ERRORS}


def check_failure(text):
    """Reads `text`, which must fail, and checks that the message is well-formed."""
    with pytest.raises(ValueError) as info:
        Schema.from_json(text)
    match = MESSAGE.match(str(info.value))
    assert match, str(info.value)
    lines = text.encode().split(b"\n")
    line, column = int(match[2]), int(match[3])
    assert 1 <= line <= len(lines) and 0 <= column <= len(lines[line - 1])
    return match[1]


def test_every_truncation_of_a_document_fails_with_a_position_inside_it():
    document = (
        '{"nodes":{"Caf\u00e9":["a\\n","\\ud83d\\ude00"],"B":[]},\n'
        ' "x":[null,true,false,-1.5e3,{"k":[]}],\n'
        ' "relationships":{"R":["A","B",["p"]]}}'
    )
    Schema.from_json(document)
    for end in range(len(document)):
        assert check_failure(document[:end]) in KNOWN_TEXTS


@settings(max_examples=300, deadline=None)
@given(st.text(alphabet='{}[]",:0123456789.-+eEtrufalsn\\ \nxu', max_size=40))
def test_arbitrary_text_is_a_schema_or_a_positioned_value_error(text):
    try:
        Schema.from_json(text)
    except ValueError:
        check_failure(text)


# --- Nesting --------------------------------------------------------------------------------


def nested(depth, inner=""):
    """An ignored member holding `depth` arrays, inside the top-level object."""
    return '{"x":' + "[" * depth + inner + "]" * depth + ',"nodes":{},"relationships":{}}'


def test_nesting_up_to_the_limit_is_accepted():
    # The top-level object plus 126 arrays: 127 open at once.
    assert Schema.from_json(nested(126)).node_labels() == []
    assert Schema.from_json('[{"A":[]},{}]').node_labels() == ["A"]


@pytest.mark.parametrize(
    "text, message",
    [
        (nested(127), "recursion limit exceeded at line 1 column 132"),
        ('{"x":' + '{"y":' * 127, "recursion limit exceeded at line 1 column 636"),
        # Objects and arrays alternate; the 128th opened is an object.
        ('{"x":[' + "[{}," * 200, "recursion limit exceeded at line 1 column 504"),
        # Where the schema's own shape is read, depth never builds up.
        ("[" * 200, "invalid type: sequence, expected a map at line 1 column 2"),
    ],
)
def test_nesting_beyond_the_limit(text, message):
    assert read_error(text) == message


@pytest.mark.parametrize(
    "text",
    [
        "[" * 1_000_000,
        "{" * 1_000_000,
        '{"a":' * 500_000,
        '{"x":' + "[" * 1_000_000 + "]" * 1_000_000 + "}",
        '{"nodes":' + "[" * 1_000_000,
        '{"nodes":{"A":[' + '"' + "x" * 5_000_000,
        '{"x":[' + "1," * 2_000_000 + "]}",
        '{"x":"' + "\\u00e9" * 1_000_000 + '"}',
        "[" + "9" * 3_000_000 + "]",
        '{"x":' + "0." + "1" * 3_000_000 + "}",
        " " * 5_000_000 + "x",
    ],
    ids=[
        "arrays", "objects", "members", "ignored-balanced", "nodes-deep", "open-string",
        "many-items", "many-escapes", "long-integer", "long-fraction", "blanks",
    ],
)
def test_any_size_or_depth_fails_cleanly_and_quickly(text):
    start = time.monotonic()
    with pytest.raises(ValueError, match=r"^Invalid Schema JSON: .* at line \d+ column \d+$"):
        Schema.from_json(text)
    assert time.monotonic() - start < 10


def test_deep_input_on_a_small_thread_stack():
    errors = []

    def run():
        try:
            read_error("[" * 100_000)
            read_error('{"x":' + "[" * 100_000)
        except BaseException as error:  # noqa: BLE001 - reported below
            errors.append(error)

    run_on_thread_with_stack(run, 256 * 1024)
    assert errors == []


def test_large_valid_document():
    nodes = {f"Label{i}": [f"prop{j}" for j in range(20)] for i in range(5000)}
    schema = Schema(nodes, {f"T{i}": (f"Label{i}", "Other", ["w"]) for i in range(5000)})
    text = schema.to_json()
    assert len(text) > 1_000_000
    assert content(Schema.from_json(text)) == content(schema)


# --- Binding --------------------------------------------------------------------------------


def test_from_json_by_keyword_and_on_an_instance():
    assert Schema.from_json(json_str='{"nodes":{"A":[]},"relationships":{}}').node_labels() == ["A"]
    assert Schema({}, {}).from_json("[{},{}]").node_labels() == []


def test_json_methods_do_not_leak_references():
    text = '{"nodes":{"A":["x"]},"relationships":{}}'
    bad = '{"nodes":{"A":[1]}}'
    schema = Schema.from_json(text)

    def exercise():
        Schema.from_json(text).to_json()
        schema.to_json()
        with pytest.raises(ValueError):
            Schema.from_json(bad)

    assert_reference_counts_unchanged([text, bad, schema], exercise, 1000)
