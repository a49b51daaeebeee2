"""parse_query and QueryInfo: the names a query uses, its errors, and the binding rules."""

import pytest

from quarlen import Quarlen, QueryInfo, Schema, parse_query
from support import deepest, nested, run_on_thread_with_stack


def names(query):
    info = parse_query(query)
    assert info.is_valid, info.errors
    return info.labels_used, info.rel_types_used, info.properties_used


def test_doc_example():
    info = parse_query("MATCH (p:Person)-[:ACTED_IN]->(m:Movie) RETURN p.name")
    assert info.is_valid is True and bool(info) is True
    assert info.errors == []
    assert info.labels_used == ["Movie", "Person"]
    assert info.rel_types_used == ["ACTED_IN"]
    assert info.properties_used == ["name"]
    assert repr(info) == (
        'QueryInfo(is_valid=true, labels=["Movie", "Person"], rel_types=["ACTED_IN"], '
        'properties=["name"], errors=[])'
    )


# (query, labels, relationship types, property keys)
REACHED = [
    # patterns: node labels and inline map keys and values; relationship types, not their maps
    ("MATCH (a)-[r:KNOWS {since: 2020}]->(b:Person {name: 'x'}) RETURN a",
     ["Person"], ["KNOWS"], ["name"]),
    ("MATCH (a:A:B)<-[:R|S|T]-(b)-[:U*1..3]-(c:C) RETURN 1", ["A", "B", "C"], ["R", "S", "T", "U"], []),
    ("MATCH (a:A {k: b.v}) RETURN 1", ["A"], [], ["k", "v"]),
    ("MATCH (a {k: 1}), p = (b:B {j: 2})-->(c {i: 3}) RETURN 1", ["B"], [], ["i", "j", "k"]),
    ("MATCH (a:A $props) RETURN 1", ["A"], [], []),
    ("OPTIONAL MATCH (a:A) WHERE a.x = 1 RETURN a", ["A"], [], ["x"]),
    ("MATCH (a) WHERE a.x > 1 AND (a.y < 2 OR NOT a.z) RETURN 1", [], [], ["x", "y", "z"]),
    # CREATE and MERGE patterns, in single and multi-part queries
    ("CREATE (n:B {name: 'x'})", ["B"], [], ["name"]),
    ("CREATE (a:A)-[:R {w: 1}]->(b:B {v: a.u})", ["A", "B"], ["R"], ["u", "v"]),
    ("MERGE (a:A {k: 1})-[:R]->(b:B)", ["A", "B"], ["R"], ["k"]),
    ("MATCH (x:X) WITH x CREATE (y:Y {p: 1}) WITH y MERGE (z:Z)-[:M]->(y) RETURN z.q",
     ["X", "Y", "Z"], ["M"], ["p", "q"]),
    ("MATCH (a:A) WITH a MATCH (b:B) WHERE b.w = a.v RETURN b.x", ["A", "B"], [], ["v", "w", "x"]),
    # UNION branches and CALL subqueries report everything they reach
    ("MATCH (a:A) RETURN a.x UNION MATCH (b:B) RETURN b.y", ["A", "B"], [], ["x", "y"]),
    ("MATCH (a:A) RETURN a UNION ALL MATCH (b:B)-[:R]->() RETURN b", ["A", "B"], ["R"], []),
    ("CALL { MATCH (m:M)-[:R]->() RETURN m } RETURN m", ["M"], ["R"], []),
    ("CALL { MATCH (m:M) RETURN m.a UNION MATCH (m:N) RETURN m.b } RETURN 1", ["M", "N"], [],
     ["a", "b"]),
    # returned expressions of every kind
    ("RETURN a.b.c", [], [], ["b", "c"]),
    ("RETURN {a: n.b}", [], [], ["b"]),
    ("RETURN [n.a, n.b][n.c]", [], [], ["a", "b", "c"]),
    ("RETURN n.a[n.g..n.b], n.c[..n.d], n.e[n.f..], n.h[..]", [], [], ["a", "b", "c", "d", "e", "f", "g", "h"]),
    ("RETURN -n.a, n.b IS NULL, n.c IS NOT NULL, n.d ^ n.e % n.f", [], [], ["a", "b", "c", "d", "e", "f"]),
    ("RETURN n.a XOR n.b, n.c =~ 'x', n.d IN n.e", [], [], ["a", "b", "c", "d", "e"]),
    ("RETURN n.a STARTS WITH n.b, n.c ENDS WITH 'x', n.d CONTAINS 'y'", [], [], ["a", "b", "c", "d"]),
    ("RETURN n.a + n.b - n.c * n.d / n.e <> n.f", [], [], ["a", "b", "c", "d", "e", "f"]),
    ("RETURN n.a <= 1, n.b >= 2", [], [], ["a", "b"]),
    ("RETURN toUpper(n.a), count(DISTINCT n.b), count(*)", [], [], ["a", "b"]),
    ("RETURN CASE n.a WHEN n.b THEN n.c ELSE n.d END", [], [], ["a", "b", "c", "d"]),
    ("RETURN CASE WHEN n.a THEN n.b END", [], [], ["a", "b"]),
    ("RETURN [x IN n.a WHERE x.b | x.c]", [], [], ["a", "b", "c"]),
    ("RETURN all(x IN n.a WHERE x.b), any(x IN n.c WHERE x.d), none(x IN n.e WHERE x.f), "
     "single(x IN n.g WHERE x.h)", [], [], ["a", "b", "c", "d", "e", "f", "g", "h"]),
    ("MATCH (a) RETURN [(a)-[:R]->(b:B {k: 1}) WHERE b.w | b.v]", [], [], ["v", "w"]),
    # subquery expressions report their property keys, not their labels or types
    ("MATCH (n) WHERE COUNT { MATCH (n)-[:R]->(m:M) WHERE m.p = 1 } > 0 RETURN n", [], [], ["p"]),
    ("RETURN COLLECT { MATCH (m:M) RETURN m.p }", [], [], ["p"]),
    # duplicates collapse; case and backticks are kept, sorted by byte
    ("MATCH (a:Person), (b:person), (c:Person) RETURN a.x, b.x", ["Person", "person"], [], ["x"]),
    ("MATCH (a:b), (c:`B`), (d:A) RETURN d.`key`, d.key, d.Key",
     ["A", "`B`", "b"], [], ["Key", "`key`", "key"]),
    ("MATCH (n:`My Label`)-[:`MY TYPE`]->() RETURN n.`my key`",
     ["`My Label`"], ["`MY TYPE`"], ["`my key`"]),
]


@pytest.mark.parametrize("query, labels, rel_types, properties", REACHED)
def test_names_reached(query, labels, rel_types, properties):
    assert names(query) == (labels, rel_types, properties)


# Places the walk does not read: nothing is reported from them.
NOT_REACHED = [
    "MATCH (n:A) WITH n.x AS x WHERE n.y > 1 RETURN x ORDER BY x",
    "MATCH (n:A) WITH n ORDER BY n.o SKIP n.s LIMIT n.l RETURN 1",
    "MATCH (n:A) RETURN n ORDER BY n.o SKIP n.s LIMIT n.l",
    "MATCH (n:A) SET n.age = 1 REMOVE n.tmp",
    "MATCH (n:A) SET n:B, n += {k: 1}, n = {j: m.i} REMOVE n:C",
    "MATCH (n:A) DELETE n.x DETACH DELETE n",
    "MATCH (n:A) FOREACH (x IN n.list | CREATE (:F {k: x.v}))",
    "MERGE (n:A) ON MATCH SET n.seen = 1 ON CREATE SET n.made = m.at",
    "MATCH (n:A) UNWIND [m.title] AS t RETURN t",
    "MATCH (n:A) CALL db.thing(n.x) YIELD a, b AS c RETURN 1",
    "MATCH (n:A) RETURN reduce(s = n.a, x IN n.b | s + x.c)",
    "MATCH (n:A) RETURN shortestPath((n)-[:Q*]->(m:B {k: m.v}))",
    "MATCH (n:A) RETURN [(n)-[:Q]->(m:B {k: 1}) | 1]",
    "MATCH (n:A) WHERE EXISTS { (n)-[:Q]->(:B {k: 1}) } RETURN 1",
    "MATCH (n:A) RETURN {key: 1, other: [1, 2]}",
    "MATCH (n:A) RETURN n, $param, 1.5, 'text', true, null",
]


@pytest.mark.parametrize("query", NOT_REACHED)
def test_names_not_reached(query):
    labels, rel_types, properties = names(query)
    assert properties == []
    assert labels == ["A"]
    assert rel_types == []


def test_standalone_procedure_call_reports_nothing():
    assert names("CALL db.labels() YIELD label") == ([], [], [])


@pytest.mark.parametrize(
    "query",
    ["", "   ", "// only a comment", "MATCH (n RETURN n", "RETURN", "MATCH (n) RETURN n LIMIT",
     "MATCH (n:) RETURN n", "RETURN 1 +"],
)
def test_syntax_errors(query):
    info = parse_query(query)
    assert info.is_valid is False and bool(info) is False
    assert len(info.errors) == 1
    assert info.errors[0].startswith("Parse error: ")
    assert info.labels_used == info.rel_types_used == info.properties_used == []
    # The same failure as validation reports, with the prefix in front.
    [message] = Quarlen(Schema({}, {})).validate(query).syntax_errors
    assert info.errors[0] == "Parse error: " + message


def test_error_repr_uses_list_notation():
    info = parse_query("RETURN")
    text = repr(info)
    assert text.startswith('QueryInfo(is_valid=false, labels=[], rel_types=[], properties=[], '
                           'errors=["Parse error: ')
    assert text.endswith('"])')
    assert "\n" not in text  # the multi-line rendering is escaped


@pytest.mark.parametrize(
    "label, shown",
    [
        ('`a"b`', '"`a\\"b`"'),
        ("`a\\b`", '"`a\\\\b`"'),
        ("`a\tb`", '"`a\\tb`"'),
        ("`a\nb`", '"`a\\nb`"'),
        ("`a\rb`", '"`a\\rb`"'),
        ("`a'b c`", "\"`a'b c`\""),
        ("`caf\u00e9`", '"`caf\u00e9`"'),
        ("`\u65e5\u672c`", '"`\u65e5\u672c`"'),
        ("`esc\x1b`", '"`esc\\u{1b}`"'),
        ("`del\x7f`", '"`del\\u{7f}`"'),
        ("`nb\u00a0sp`", '"`nb\\u{a0}sp`"'),
        ("`zw\u200bsp`", '"`zw\\u{200b}sp`"'),
        ("`e\u0301`", '"`e\\u{301}`"'),
        ("`ls\u2028`", '"`ls\\u{2028}`"'),
        ("`pua\ue000`", '"`pua\\u{e000}`"'),
        ("`tag\U000e0041`", '"`tag\\u{e0041}`"'),
        ("`un\U000e0fff`", '"`un\\u{e0fff}`"'),
        ("`\U0001f600`", '"`\U0001f600`"'),
    ],
)
def test_repr_escapes(label, shown):
    info = parse_query(f"MATCH (n:{label}) RETURN n")
    assert info.labels_used == [label]
    assert repr(info) == (
        f"QueryInfo(is_valid=true, labels=[{shown}], rel_types=[], properties=[], errors=[])"
    )


def test_properties_are_fresh_lists():
    info = parse_query("MATCH (n:A) RETURN n.x")
    info.labels_used.append("B")
    info.properties_used.clear()
    assert info.labels_used == ["A"] and info.properties_used == ["x"]
    with pytest.raises(AttributeError):
        info.is_valid = False


def test_keyword_argument_and_str_subclass():
    class Text(str):
        pass

    assert parse_query(query=Text("MATCH (n:A) RETURN n")).labels_used == ["A"]


# Texts that nest one level per step, by parentheses, subqueries, lists or folded chains, each
# with property keys inside so that the walk goes all the way down.
DEEP = {
    "parentheses": nested("parentheses", "a.p"),
    "property chain": nested("property lookups in RETURN", ""),
    "addition chain": nested("additions of a property", ""),
    "not chain": nested("NOTs before RETURN 1", "a.p"),
    "lists": nested("lists", "a.p"),
    "subqueries": nested("COUNT subqueries with RETURN", "a.p"),
    "call subqueries": nested("CALL subqueries then RETURN 1", "MATCH (a:A) RETURN a.p"),
    "maps": nested("maps in a node pattern before RETURN 1", "a.p"),
}


@pytest.mark.parametrize("shape", list(DEEP))
def test_deepest_texts_walk_on_a_small_stack(shape):
    build = DEEP[shape]
    n = deepest(build)
    assert not parse_query(build(n + 1)).is_valid  # refused as an ordinary syntax error
    text = build(n)
    outcome = {}

    def run():
        outcome["info"] = parse_query(text)
        outcome["result"] = Quarlen(Schema({"A": ["p"]}, {})).validate(text)

    run_on_thread_with_stack(run, 2 * 1024 * 1024)
    assert outcome["info"].is_valid
    assert "p" in outcome["info"].properties_used
    assert outcome["result"].syntax_errors == []
    # The pool's threads validate the deepest texts as well.
    results = Quarlen(Schema({"A": ["p"]}, {})).validate_batch([text, build(n + 1)] * 4)
    assert [r.syntax_errors == [] for r in results] == [True, False] * 4
