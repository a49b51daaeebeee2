"""What the ORDER BY of a RETURN, the ORDER BY, SKIP, LIMIT and WHERE of a WITH, and the clauses
after a CALL subquery can see. Each case is a query and the exact (code, message) errors it must
produce, in order; warnings are left out."""

import pytest

import quarlen

SCHEMA = quarlen.Schema(
    {
        "A": ["name"],
        "Person": ["name", "born"],
        "Movie": ["title", "released"],
        "Series": ["title"],
    },
    {
        "KNOWS": ("A", "A", []),
        "ACTED_IN": ("Person", "Movie", []),
    },
)

_validator = quarlen.Quarlen(SCHEMA)


def errors(query):
    return [(d.code, d.message) for d in _validator.validate(query).diagnostics if d.severity == "error"]


def unbound(name):
    return ("E501", f"Variable '{name}' is not bound in this scope")


def unknown_on(var, key, label, hint=""):
    message = f"Unknown property '{key}' on variable '{var}' with label :{label}"
    return ("E303", message + (f", did you mean .{hint}?" if hint else ""))


RETURN_ORDER_BY_CASES = [
    (
        "MATCH (m:Movie)<-[:ACTED_IN]-(p:Person) RETURN m.title, count(p) AS actors "
        "ORDER BY actors DESC LIMIT 5",
        [],
    ),
    ("MATCH (p:Person) RETURN p.name AS name ORDER BY name DESC, p.born", []),
    ("MATCH (p:Person) RETURN p ORDER BY p.born", []),
    ("MATCH (p:Person) RETURN p AS `q` ORDER BY q.born", []),
    ("MATCH (p:Person) WITH p RETURN p.name AS name ORDER BY name", []),
    ("MATCH (p:Person) RETURN count(*) AS n ORDER BY n + 1", []),
    # A projected variable carries its labels. A variable bound before the RETURN keeps its
    # binding in the ORDER BY, so seeing the aliases adds no finding.
    ("MATCH (p:Person) RETURN p AS q ORDER BY q.brn", [unknown_on("q", "brn", "Person", "born")]),
    ("MATCH (p:Person) RETURN p.name AS p ORDER BY p.brn", [unknown_on("p", "brn", "Person", "born")]),
    ("MATCH (p:Person), (m:Movie) RETURN m AS p ORDER BY p.born", []),
    ("MATCH (p:Person) RETURN p.name AS x ORDER BY y", [unbound("y")]),
    # SKIP and LIMIT do not see the aliases.
    ("MATCH (p:Person) RETURN p.born AS x ORDER BY x SKIP x LIMIT x", [unbound("x"), unbound("x")]),
    # Inside the subquery the ORDER BY sees m and p as bound before; after it, its columns.
    (
        "MATCH (p:Person)-[:ACTED_IN]->(m:Movie) "
        "CALL { WITH p, m RETURN p AS m, m AS p ORDER BY m.name, p.title } "
        "RETURN m.title, p.name",
        [
            unknown_on("m", "name", "Movie"),
            unknown_on("p", "title", "Person"),
            unknown_on("m", "title", "Person"),
            unknown_on("p", "name", "Movie"),
        ],
    ),
]


WITH_CASES = [
    (
        "MATCH (a:A)-[:KNOWS]->(b)-->(c) OPTIONAL MATCH (a)-[r:KNOWS]->(c) WITH c "
        "WHERE r IS NULL RETURN c.name",
        [],
    ),
    ("MATCH (p:Person) WITH p.name AS name ORDER BY p.born RETURN name", []),
    ("MATCH (p:Person) WITH p.name AS name WHERE p.born > 1960 RETURN name", []),
    ("UNWIND [1, 2] AS k MATCH (p:Person) WITH p.name AS name SKIP k LIMIT k RETURN name", []),
    ("MATCH (p:Person) WITH p, count(*) AS c ORDER BY c DESC, p.born LIMIT 3 RETURN p.name, c", []),
    # What was bound before keeps its labels; a projected name hides the old one.
    (
        "MATCH (p:Person) WITH p.name AS name ORDER BY p.brn RETURN name",
        [unknown_on("p", "brn", "Person", "born")],
    ),
    ("MATCH (p:Person) WITH p.name AS p WHERE p.nmae = 1 RETURN p", []),
    (
        "MATCH (p:Person), (m:Movie) WITH m AS p ORDER BY p.name RETURN p",
        [unknown_on("p", "name", "Movie")],
    ),
    ("MATCH (p:Person) WITH p.name AS name WHERE x > 1 RETURN name", [unbound("x")]),
    # The clauses after the WITH see only what it projects.
    ("MATCH (n:Person) WITH n.name AS name RETURN n", [unbound("n")]),
    ("MATCH (p:Person) WITH p.name AS name WHERE p.born > 1 RETURN p.born", [unbound("p")]),
    (
        "MATCH (p:Person) WITH p.name AS name ORDER BY p.born "
        "MATCH (q:Person) WHERE q.name = p.name RETURN q",
        [unbound("p")],
    ),
    # Only the scope just before the WITH: the first WITH already dropped p.
    (
        "MATCH (p:Person) WITH p AS q WITH q.name AS name ORDER BY q.born, p.born RETURN name",
        [unbound("p")],
    ),
    ("MATCH (p:Person) WITH * WHERE p.brn > 1 RETURN p", [unknown_on("p", "brn", "Person", "born")]),
]


CALL_CASES = [
    (
        "MATCH (p:Person) CALL { MATCH (m:Movie) RETURN count(m) AS movies } RETURN p.name, movies",
        [],
    ),
    (
        "CALL { MATCH (m:Movie) RETURN m.title AS title UNION MATCH (s:Series) RETURN s.title AS title } "
        "RETURN title ORDER BY title",
        [],
    ),
    ("CALL { RETURN 1 AS x } RETURN x", []),
    (
        "MATCH (p:Person) CALL { WITH p MATCH (p)-[:ACTED_IN]->(m:Movie) RETURN m.title AS title } "
        "RETURN p.name, title",
        [],
    ),
    ("CALL { MATCH (m:Movie) WITH m.title AS t RETURN t AS title } RETURN title", []),
    ("CALL { RETURN 3 AS k } UNWIND range(1, k) AS i RETURN i", []),
    ("CALL { MATCH (m:Movie) RETURN m AS film } RETURN film.released", []),
    # A column named after a bare variable keeps its labels.
    ("CALL { MATCH (x:Person) RETURN x } RETURN x.nmae", [unknown_on("x", "nmae", "Person", "name")]),
    ("CALL { MATCH (m:Movie) RETURN m AS film } RETURN film.name", [unknown_on("film", "name", "Movie")]),
    (
        "MATCH (n:Person) CALL { RETURN 1 AS x } RETURN n.nmae, x",
        [unknown_on("n", "nmae", "Person", "name")],
    ),
    # The columns are those of the first single query.
    ("CALL { RETURN 1 AS a UNION RETURN 2 AS b } RETURN b", [unbound("b")]),
    ("CALL { MATCH (m:Movie) RETURN count(m) AS movies } RETURN films", [unbound("films")]),
    # A subquery without RETURN adds no columns.
    ("MATCH (p:Person) CALL { WITH p SET p.born = 1 } RETURN p.name", []),
]


@pytest.mark.parametrize(
    "query, expected", RETURN_ORDER_BY_CASES + WITH_CASES + CALL_CASES
)
def test_scope_errors(query, expected):
    assert errors(query) == expected
