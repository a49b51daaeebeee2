"""The class Schema: construction from dicts, sorted look-ups, probes, merge, dict form and repr."""


import pytest

from quarlen import Schema
from support import assert_reference_counts_unchanged

KNOWS_A = ("Person", "Person", ["since"])
KNOWS_B = ("User", "User", ["weight"])


@pytest.fixture(scope="module")
def movies():
    return Schema(
        {"Person": ["name", "born"], "Movie": ["title", "released"], "Genre": []},
        {
            "ACTED_IN": ("Person", "Movie", ["roles"]),
            "LIKES": ("Fan", "Film", []),
        },
    )


# --- construction ---------------------------------------------------------------------------

REL_ERROR = (
    "Expected (str, str, list[str]) for relationship 'KNOWS', e.g. ('Person', 'Movie', ['role'])"
)


@pytest.mark.parametrize(
    "nodes, relationships, error, message",
    [
        ([], {}, TypeError, "argument 'nodes': 'list' object cannot be cast as 'dict'"),
        ({}, None, TypeError, "argument 'relationships': 'NoneType' object cannot be cast as 'dict'"),
        # the type of relationships is tested before any entry of nodes is read
        ({"P": "x"}, [], TypeError, "argument 'relationships': 'list' object cannot be cast as 'dict'"),
        ({1: []}, {}, TypeError, "'int' object cannot be cast as 'str'"),
        ({}, {1: ("A", "B", [])}, TypeError, "'int' object cannot be cast as 'str'"),
        ({"Person": {"name"}}, {}, TypeError, "Expected list[str] for node properties of label 'Person'"),
        ({"Person": "name"}, {}, TypeError, "Expected list[str] for node properties of label 'Person'"),
        ({"Person": ["name", 1]}, {}, TypeError, "Expected list[str] for node properties of label 'Person'"),
        ({"Person": None}, {}, TypeError, "Expected list[str] for node properties of label 'Person'"),
        ({"Person": {"name": 1}}, {}, TypeError, "Expected list[str] for node properties of label 'Person'"),
        ({"a 'q' {b}": 5}, {}, TypeError, "Expected list[str] for node properties of label 'a 'q' {b}'"),
        ({}, {"KNOWS": ["Person", "Person", []]}, TypeError, REL_ERROR),
        ({}, {"KNOWS": ("Person", "Person")}, TypeError, REL_ERROR),
        ({}, {"KNOWS": ("Person", "Person", [], [])}, TypeError, REL_ERROR),
        ({}, {"KNOWS": ("Person", "Person", "since")}, TypeError, REL_ERROR),
        ({}, {"KNOWS": ("Person", 1, [])}, TypeError, REL_ERROR),
        ({}, {"KNOWS": (None, "Person", [])}, TypeError, REL_ERROR),
        ({}, {"KNOWS": ("Person", "Person", {"since"})}, TypeError, REL_ERROR),
        ({}, {"KNOWS": ("Person", "Person", [2])}, TypeError, REL_ERROR),
        # a lone surrogate in any name is the interpreter's own error, without a parameter name
        ({"\ud800": []}, {}, UnicodeEncodeError, None),
        ({"Person": ["\ud800"]}, {}, UnicodeEncodeError, None),
        ({"Person": ("name", "\ud800")}, {}, UnicodeEncodeError, None),
        ({}, {"\ud800": ("A", "B", [])}, UnicodeEncodeError, None),
        ({}, {"KNOWS": ("\ud800", "Person", [])}, UnicodeEncodeError, None),
        ({}, {"KNOWS": ("Person", "\ud800", [])}, UnicodeEncodeError, None),
        ({}, {"KNOWS": ("Person", "Person", ["\ud800"])}, UnicodeEncodeError, None),
        # a value of the wrong type is named first, wherever the surrogate stands
        ({"Person": ["\ud800", 1]}, {}, TypeError, "Expected list[str] for node properties of label 'Person'"),
        ({}, {"KNOWS": ("Person", "Person", [1, "\ud800"])}, TypeError, REL_ERROR),
    ],
)
def test_constructor_refuses_malformed_dicts(nodes, relationships, error, message):
    with pytest.raises(error) as info:
        Schema(nodes, relationships)
    assert type(info.value) is error
    if message is not None:
        assert str(info.value) == message


def test_constructor_error_comes_from_the_first_bad_entry():
    with pytest.raises(TypeError, match="label 'B'"):
        Schema({"A": [], "B": 1, "C": 2}, {"R": 3})
    with pytest.raises(TypeError, match="label 'A'"):
        Schema({"A": 1}, {"R": 3})


class NameSequence:
    """A sequence that is neither a list nor a tuple."""

    def __init__(self, *names):
        self.names = names

    def __len__(self):
        return len(self.names)

    def __getitem__(self, i):
        return self.names[i]


class StrSubclass(str):
    pass


class DictSubclass(dict):
    pass


class TupleSubclass(tuple):
    pass


@pytest.mark.parametrize(
    "properties, expected",
    [
        (["name", "age"], ["age", "name"]),
        (("name", "age"), ["age", "name"]),
        (NameSequence("name", "age"), ["age", "name"]),
        (["name", "name", "age", "name"], ["age", "name"]),
        ([], []),
        ([StrSubclass("x")], ["x"]),
    ],
)
def test_node_properties_accept_any_sequence_of_str(properties, expected):
    assert Schema({"Person": properties}, {}).node_properties("Person") == expected


def test_subclasses_of_dict_and_tuple_are_accepted():
    s = Schema(
        DictSubclass({"Person": ["name"]}),
        DictSubclass({"KNOWS": TupleSubclass(("Person", "Person", ("since",)))}),
    )
    assert s.node_labels() == ["Person"]
    assert s.rel_endpoints("KNOWS") == ("Person", "Person")
    assert s.rel_properties("KNOWS") == ["since"]


def test_names_are_kept_verbatim():
    odd = ["", " ", "a b", "`x`", "'q'", '"d"', "{m}", "ünï", "line\nbreak", "ABC", "abc"]
    s = Schema({name: odd for name in odd}, {name: (name, name, odd) for name in odd})
    assert s.node_labels() == sorted(odd, key=lambda t: t.encode())
    assert s.rel_types() == s.node_labels()
    for name in odd:
        assert s.has_node_label(name) and s.has_rel_type(name)
        assert s.node_properties(name) == s.node_labels()
        assert s.rel_endpoints(name) == (name, name)


def test_dict_changed_while_read_is_an_internal_failure(capfd):
    nodes = {}

    class Shrinking:
        def __len__(self):
            return 0

        def __getitem__(self, i):
            nodes.pop("B", None)
            raise IndexError(i)

    nodes.update({"A": Shrinking(), "B": []})
    with pytest.raises(BaseException) as info:
        Schema(nodes, {})
    assert not isinstance(info.value, Exception)
    assert str(info.value) == "dictionary changed size during iteration"
    assert "dictionary changed size during iteration" in capfd.readouterr().err


def replace_visited_key(nodes):
    # the visited key swapped for a new one that the iteration then meets
    if "A" in nodes:
        del nodes["A"]
        nodes["C"] = []


def replace_key_not_yet_visited(nodes):
    # the key still to come swapped for a new one: read on, B would be dropped without a word
    if "B" in nodes:
        del nodes["B"]
        nodes["C"] = []


@pytest.mark.parametrize("replace", [replace_visited_key, replace_key_not_yet_visited])
def test_dict_keys_replaced_while_read_is_an_internal_failure(replace):
    nodes = {}

    class Replacing:
        def __len__(self):
            return 0

        def __getitem__(self, i):
            replace(nodes)
            raise IndexError(i)

    nodes.update({"A": Replacing(), "B": []})
    with pytest.raises(BaseException) as info:
        Schema(nodes, {})
    assert not isinstance(info.value, Exception)
    assert str(info.value) == "dictionary keys changed during iteration"


# --- from_dict ------------------------------------------------------------------------------


@pytest.mark.parametrize(
    "d, error, message",
    [
        ({"relationships": {}}, KeyError, "'nodes' key missing from dict"),
        ({}, KeyError, "'nodes' key missing from dict"),
        ({"nodes": []}, TypeError, "'nodes' must be a dict"),
        ({"nodes": {}}, KeyError, "'relationships' key missing from dict"),
        ({"nodes": {}, "relationships": ()}, TypeError, "'relationships' must be a dict"),
        ({"nodes": {"P": 1}, "relationships": {}}, TypeError,
         "Expected list[str] for node properties of label 'P'"),
        ([], TypeError, "argument 'd': 'list' object cannot be cast as 'dict'"),
    ],
)
def test_from_dict_refuses(d, error, message):
    with pytest.raises(error) as info:
        Schema.from_dict(d)
    assert type(info.value) is error
    assert info.value.args == (message,)


def test_from_dict_ignores_other_keys():
    s = Schema.from_dict({"nodes": {"A": ["x"]}, "relationships": {}, "extra": 1})
    assert s.node_labels() == ["A"] and s.rel_types() == []


# --- look-ups -------------------------------------------------------------------------------


def test_lookups(movies):
    assert movies.node_labels() == ["Genre", "Movie", "Person"]
    assert movies.rel_types() == ["ACTED_IN", "LIKES"]
    assert movies.node_properties("Person") == ["born", "name"]
    assert movies.rel_properties("ACTED_IN") == ["roles"]
    assert movies.rel_endpoints("ACTED_IN") == ("Person", "Movie")


@pytest.mark.parametrize(
    "method, argument, expected",
    [
        ("node_properties", "Genre", []),  # declared without properties
        ("node_properties", "Nope", []),  # undeclared
        ("node_properties", "person", []),
        ("rel_properties", "LIKES", []),
        ("rel_properties", "NOPE", []),
        ("rel_endpoints", "NOPE", None),
        ("rel_endpoints", "acted_in", None),
        ("rel_endpoints", "LIKES", ("Fan", "Film")),  # endpoints need not be declared labels
        ("has_node_label", "Person", True),
        ("has_node_label", "person", False),
        ("has_node_label", "Fan", False),
        ("has_node_label", "ACTED_IN", False),  # labels and types are unrelated
        ("has_rel_type", "ACTED_IN", True),
        ("has_rel_type", "Person", False),
        ("has_rel_type", "", False),
    ],
)
def test_probes(movies, method, argument, expected):
    assert getattr(movies, method)(argument) == expected


def test_empty_schema():
    s = Schema({}, {})
    assert s.node_labels() == [] and s.rel_types() == []
    assert s.node_properties("A") == [] and s.rel_properties("R") == []
    assert s.rel_endpoints("R") is None
    assert s.to_dict() == {"nodes": {}, "relationships": {}}
    assert repr(s) == "Schema(nodes=[], relationships=[])"


@pytest.mark.parametrize(
    "names, expected",
    [
        (["apple", "Zebra"], ["Zebra", "apple"]),
        (["Äpfel", "zoo"], ["zoo", "Äpfel"]),
        (["PersonA", "Person"], ["Person", "PersonA"]),
        (["b", "", "a"], ["", "a", "b"]),
        (["\u00e9", "\U0001f600", "\uffff"], ["\u00e9", "\uffff", "\U0001f600"]),  # not UTF-16 order
        (["a\x00", "a"], ["a", "a\x00"]),
    ],
)
def test_lists_are_in_byte_order(names, expected):
    s = Schema({n: names for n in names}, {n: (n, n, names) for n in names})
    assert s.node_labels() == expected
    assert s.rel_types() == expected
    assert s.node_properties(names[0]) == expected
    assert s.rel_properties(names[0]) == expected


def test_lookups_return_new_objects(movies):
    first = movies.node_labels()
    first.append("X")
    assert movies.node_labels() == ["Genre", "Movie", "Person"]
    assert movies.to_dict() is not movies.to_dict()


# --- merge ----------------------------------------------------------------------------------


def content(s):
    return s.to_dict()


def test_merge_keeps_the_endpoints_of_self_and_unites_properties():
    a = Schema({"Person": ["name"]}, {"KNOWS": KNOWS_A})
    b = Schema({"Person": ["age"], "User": []}, {"KNOWS": KNOWS_B, "FOLLOWS": ("User", "User", ["at"])})
    ab, ba = a.merge(b), b.merge(a)
    assert ab.rel_endpoints("KNOWS") == ("Person", "Person")
    assert ba.rel_endpoints("KNOWS") == ("User", "User")
    for merged in (ab, ba):
        assert merged.rel_properties("KNOWS") == ["since", "weight"]
        assert merged.node_properties("Person") == ["age", "name"]
        assert merged.node_labels() == ["Person", "User"]
        assert merged.rel_types() == ["FOLLOWS", "KNOWS"]
        assert merged.rel_endpoints("FOLLOWS") == ("User", "User")
        assert merged.rel_properties("FOLLOWS") == ["at"]
    # neither operand changes
    assert content(a) == {"nodes": {"Person": ["name"]}, "relationships": {"KNOWS": KNOWS_A}}
    assert b.rel_endpoints("KNOWS") == ("User", "User") and b.node_properties("Person") == ["age"]


def test_merge_with_itself_and_with_empty(movies):
    empty = Schema({}, {})
    for merged in (movies.merge(movies), movies.merge(empty), empty.merge(movies)):
        assert merged is not movies
        assert content(merged) == content(movies)


# --- dict form, repr, identity --------------------------------------------------------------


def test_to_dict(movies):
    d = movies.to_dict()
    assert list(d) == ["nodes", "relationships"]
    assert d["nodes"] == {"Genre": [], "Movie": ["released", "title"], "Person": ["born", "name"]}
    assert list(d["nodes"]) == ["Genre", "Movie", "Person"]
    assert d["relationships"] == {
        "ACTED_IN": ("Person", "Movie", ["roles"]),
        "LIKES": ("Fan", "Film", []),
    }
    assert type(d["relationships"]["LIKES"]) is tuple


def test_rebuilt_schema_has_equal_content_but_is_another_object(movies):
    for rebuilt in (Schema.from_dict(movies.to_dict()), Schema(**movies.to_dict())):
        assert content(rebuilt) == content(movies)
        assert rebuilt.rel_endpoints("LIKES") == ("Fan", "Film")
        assert rebuilt != movies and not (rebuilt == movies)
    assert movies == movies


@pytest.mark.parametrize(
    "nodes, relationships, expected",
    [
        ({"Person": ["x"], "Movie": []}, {"ACTED_IN": ("Person", "Movie", ["role"])},
         'Schema(nodes=["Movie", "Person"], relationships=["ACTED_IN"])'),
        ({'a"b': [], "c\\d": [], "e\nf": [], "t\tu\r": [], "n\x00": []}, {},
         r'Schema(nodes=["a\"b", "c\\d", "e\nf", "n\0", "t\tu\r"], relationships=[])'),
        ({"it's": [], "é": [], "\x1b": []}, {"\u00a0": ("x", "y", [])},
         'Schema(nodes=["\\u{1b}", "it\'s", "é"], relationships=["\\u{a0}"])'),
    ],
)
def test_repr(nodes, relationships, expected):
    s = Schema(nodes, relationships)
    assert repr(s) == expected
    assert str(s) == expected


def test_keyword_arguments_are_accepted(movies):
    s = Schema(relationships={}, nodes={"A": ["x"]})
    assert s.node_properties(label="A") == ["x"]
    assert movies.rel_endpoints(rel_type="LIKES") == ("Fan", "Film")
    assert Schema.from_dict(d={"nodes": {}, "relationships": {}}).node_labels() == []
    assert s.merge(other=movies).node_labels() == ["A", "Genre", "Movie", "Person"]


def test_calls_leave_reference_counts_unchanged(movies):
    label, nodes, rels = "Person", {"Person": ["name"]}, {"KNOWS": ("Person", "Person", [])}
    bad_nodes = {"Person": 1}
    watched = [label, nodes, rels, bad_nodes, movies, nodes["Person"], rels["KNOWS"]]

    def exercise():
        s = Schema(nodes, rels)
        s.merge(movies).to_dict()
        movies.node_properties(label)
        movies.rel_endpoints("ACTED_IN")
        repr(s)
        Schema.from_dict({"nodes": nodes, "relationships": rels})
        for call in (lambda: Schema(bad_nodes, rels), lambda: s.merge(label),
                     lambda: Schema.from_dict({"nodes": nodes})):
            with pytest.raises((TypeError, KeyError)):
                call()

    assert_reference_counts_unchanged(watched, exercise, 50)
