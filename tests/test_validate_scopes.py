"""What the ORDER BY of a RETURN, the ORDER BY, SKIP, LIMIT and WHERE of a WITH, and the clauses
after a CALL subquery can see, and where an aggregate is refused after a projection. Each case is a
query and the exact (code, message) errors it must produce, in order; warnings are left out."""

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
        "ACTED_IN": ("Person", "Movie", ["roles"]),
        "DIRECTED": ("Person", "Movie", []),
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


def unknown_on_rel(var, key, rel_type, hint=""):
    message = f"Unknown property '{key}' on variable '{var}' with relationship type :{rel_type}"
    return ("E304", message + (f", did you mean .{hint}?" if hint else ""))


def aggregate_in(context):
    return (
        "E602",
        f"Aggregate function not allowed in {context} context; aggregates are only valid in "
        "RETURN, WITH, or ORDER BY",
    )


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
    # A projected variable carries its labels, and an alias hides the variable of its name, as in
    # a WITH: a computed item's alias has no labels, another variable's alias has that one's.
    ("MATCH (p:Person) RETURN p AS q ORDER BY q.brn", [unknown_on("q", "brn", "Person", "born")]),
    ("MATCH (p:Person) RETURN p.name AS p ORDER BY p.brn", []),
    ("MATCH (p:Person)-[:ACTED_IN]->(m:Movie) RETURN m AS p ORDER BY p.released", []),
    ("MATCH (p:Person), (m:Movie) RETURN m AS p ORDER BY p.born", [unknown_on("p", "born", "Movie")]),
    (
        "MATCH (p:Person)-[:ACTED_IN]->(m:Movie) RETURN p AS m, m AS p ORDER BY m.released, p.born",
        [unknown_on("m", "released", "Person"), unknown_on("p", "born", "Movie")],
    ),
    ("MATCH (p:Person)-[:ACTED_IN]->(m:Movie) RETURN m AS p, count(*) AS c ORDER BY p.released", []),
    (
        "MATCH (p:Person)-[:ACTED_IN]->(m:Movie) RETURN m AS p, count(*) AS c ORDER BY p.born",
        [unknown_on("p", "born", "Movie")],
    ),
    (
        "MATCH (p:Person)-[:ACTED_IN]->(m:Movie) RETURN DISTINCT m AS p ORDER BY p.born",
        [unknown_on("p", "born", "Movie")],
    ),
    (
        "MATCH (p:Person)-[:ACTED_IN]->(m:Movie) "
        "RETURN COUNT { WITH p, m RETURN m AS p ORDER BY p.born } AS k",
        [unknown_on("p", "born", "Movie")],
    ),
    # In a subquery's RETURN too; after the subquery its column carries the labels.
    (
        "MATCH (p:Person), (m:Movie) CALL { WITH m RETURN m AS q ORDER BY q.title } RETURN q.born",
        [unknown_on("q", "born", "Movie")],
    ),
    ("MATCH (p:Person) RETURN p.name AS x ORDER BY y", [unbound("y")]),
    # SKIP and LIMIT do not see the aliases.
    ("MATCH (p:Person) RETURN p.born AS x ORDER BY x SKIP x LIMIT x", [unbound("x"), unbound("x")]),
    # Inside the subquery and after it, the columns hide the variables they are named after.
    (
        "MATCH (p:Person)-[:ACTED_IN]->(m:Movie) "
        "CALL { WITH p, m RETURN p AS m, m AS p ORDER BY m.name, p.title } "
        "RETURN m.title, p.name",
        [unknown_on("m", "title", "Person"), unknown_on("p", "name", "Movie")],
    ),
]


# An aggregating or DISTINCT projection: its ORDER BY, and a WITH's WHERE, see the projected names
# and, before the projection, only what is written inside a repetition of one of its items.
NARROW_CASES = [
    ("MATCH (p:Person) RETURN p.name, count(*) AS c ORDER BY p.name", []),
    ("MATCH (p:Person) RETURN p.name AS name, count(*) AS c ORDER BY size(p.name)", []),
    ("MATCH (p:Person) RETURN p.name, count(*) ORDER BY count(*) DESC", []),
    ("MATCH (p:Person) WITH p, count(*) AS c ORDER BY p.born RETURN p.name, c", []),
    ("MATCH (p:Person) WITH DISTINCT p.born AS b WHERE p.born > 1950 RETURN b", []),
    ("MATCH (p:Person) WITH p.name AS name, count(*) AS c WHERE c > 1 RETURN name", []),
    ("MATCH (p:Person) RETURN p AS q, count(*) AS c ORDER BY p.born, q.born", []),
    ("MATCH (p:Person) RETURN DISTINCT p.name, p.born ORDER BY p.born + 1", []),
    # The same tree however it is written: blanks, comments, keyword and function name case,
    # backticks.
    (
        "MATCH (p:Person) RETURN p.name AS n, COUNT(DISTINCT p.born) AS c "
        "ORDER BY `p` . /* x */ name, count(distinct p.born)",
        [],
    ),
    (
        "MATCH (p:Person) RETURN CASE WHEN p.born > 1 THEN 'a' ELSE 'b' END AS k, count(*) AS c "
        "ORDER BY case when p.born > 1 then 'a' else 'b' end",
        [],
    ),
    (
        "MATCH (p:Person) RETURN [x IN [1] | p.born] AS u, count(*) AS c "
        "ORDER BY [x IN [1] | p.born]",
        [],
    ),
    # A map key is a name: backticks around it do not make another key.
    ("MATCH (p:Person) RETURN DISTINCT {a: p.born} AS k ORDER BY {`a`: p.born}", []),
    ("MATCH (p:Person) RETURN DISTINCT {`a`: p.born, b: 1} AS k ORDER BY {b: 1, a: p.born}", []),
    ("MATCH (p:Person) RETURN DISTINCT {a: p.born} AS k ORDER BY {`b`: p.born}", [unbound("p")]),
    # Both written forms of one key in a map are two entries, each paired with one entry only.
    (
        "MATCH (p:Person) RETURN DISTINCT {a: p.born, `a`: p.born} AS k "
        "ORDER BY {a: p.born, x: p.born}",
        [unbound("p"), unbound("p")],
    ),
    # What is bound before, outside such a repetition, is not seen.
    (
        "MATCH (p:Person) WITH p.name AS name, count(*) AS c ORDER BY p.born RETURN name",
        [unbound("p")],
    ),
    ("MATCH (p:Person) WITH DISTINCT p.name AS name ORDER BY p.born RETURN name", [unbound("p")]),
    (
        "MATCH (p:Person) WITH p.name AS nat, count(*) AS c WHERE p.born > 1960 RETURN nat, c",
        [unbound("p")],
    ),
    ("MATCH (p:Person) RETURN p.name AS n, count(*) AS c ORDER BY p.born", [unbound("p")]),
    ("MATCH (p:Person) RETURN DISTINCT p.name ORDER BY p.born", [unbound("p")]),
    ("MATCH (p:Person) RETURN p.name AS n, count(*) AS c ORDER BY p.name, p", [unbound("p")]),
    # Near repetitions that are other trees.
    ("MATCH (p:Person) RETURN p.name + 1 AS n, count(*) AS c ORDER BY p.name", [unbound("p")]),
    (
        "MATCH (p:Person) RETURN count(DISTINCT p.born) AS c ORDER BY count(p.born)",
        [unbound("p")],
    ),
    (
        "MATCH (p:Person) RETURN [x IN [1] | p.born] AS u, count(*) AS c "
        "ORDER BY [y IN [1] | p.born]",
        [unbound("p")],
    ),
    ("MATCH (p:Person) RETURN p.name AS name, count(*) AS c ORDER BY max(p.born)", [unbound("p")]),
    # An item that holds a query is never found again.
    (
        "MATCH (p:Person) RETURN COUNT { WITH p RETURN p.born } AS k, count(*) AS c "
        "ORDER BY COUNT { WITH p RETURN p.born }",
        [unbound("p")],
    ),
    # A repetition is checked as its item was, labels included; the projected names keep theirs.
    (
        "MATCH (p:Person) RETURN p.nmae AS name, count(*) AS c ORDER BY p.nmae",
        [unknown_on("p", "nmae", "Person", "name"), unknown_on("p", "nmae", "Person", "name")],
    ),
    (
        "MATCH (p:Person) WITH p AS q, count(*) AS c WHERE q.brn > 1 RETURN q",
        [unknown_on("q", "brn", "Person", "born")],
    ),
    # A variable that is itself an item, under an alias too, carries what the item carries: its
    # property reads are checked as they would be on the item.
    (
        "MATCH (p:Person) RETURN p AS person, count(*) AS c ORDER BY p.nmae",
        [unknown_on("p", "nmae", "Person", "name")],
    ),
    ("MATCH (p:Person) RETURN p AS person, count(*) AS c ORDER BY p.name", []),
    (
        "MATCH (p:Person) RETURN DISTINCT p AS q ORDER BY p.nmae",
        [unknown_on("p", "nmae", "Person", "name")],
    ),
    ("MATCH (p:Person) RETURN DISTINCT p AS q ORDER BY p.name", []),
    (
        "MATCH (p:Person) WITH p AS q, count(*) AS c WHERE p.nmae = 'x' RETURN q",
        [unknown_on("p", "nmae", "Person", "name")],
    ),
    ("MATCH (p:Person) WITH p AS q, count(*) AS c WHERE p.name = 'x' RETURN q", []),
    (
        "MATCH (p:Person)-[r:ACTED_IN]->(m:Movie) RETURN r AS rel, count(*) AS c ORDER BY r.rols",
        [unknown_on_rel("r", "rols", "ACTED_IN", "roles")],
    ),
    ("MATCH (p:Person)-[r:ACTED_IN]->(m:Movie) RETURN r AS rel, count(*) AS c ORDER BY r.roles", []),
    (
        "MATCH (p:Person)-[:ACTED_IN]->(m:Movie) WITH DISTINCT m AS film ORDER BY m.titel "
        "RETURN film.title",
        [unknown_on("m", "titel", "Movie", "title")],
    ),
    (
        "MATCH (p:Person)-[:ACTED_IN]->(m:Movie) WITH DISTINCT m AS film ORDER BY m.title "
        "RETURN film.title",
        [],
    ),
    # ... through the alias, inside a call, without an alias, in a WITH's ORDER BY and WHERE.
    (
        "MATCH (p:Person) RETURN p AS person, count(*) AS c ORDER BY person.nmae",
        [unknown_on("person", "nmae", "Person", "name")],
    ),
    (
        "MATCH (p:Person) RETURN DISTINCT p AS q ORDER BY toUpper(p.nmae)",
        [unknown_on("p", "nmae", "Person", "name")],
    ),
    (
        "MATCH (p:Person) RETURN p, count(*) AS c ORDER BY p.nmae",
        [unknown_on("p", "nmae", "Person", "name")],
    ),
    (
        "MATCH (p:Person) WITH DISTINCT p AS q ORDER BY p.brn WHERE p.nmae = 'x' RETURN q",
        [unknown_on("p", "brn", "Person", "born"), unknown_on("p", "nmae", "Person", "name")],
    ),
    # ... inside a CALL subquery, and in a UNION ALL branch.
    (
        "MATCH (p:Person) CALL { WITH p RETURN p AS q, count(*) AS c ORDER BY p.nmae } RETURN q",
        [unknown_on("p", "nmae", "Person", "name")],
    ),
    (
        "MATCH (p:Person) RETURN p AS x ORDER BY p.name UNION ALL "
        "MATCH (p:Person) RETURN DISTINCT p AS x ORDER BY p.nmae",
        [unknown_on("p", "nmae", "Person", "name")],
    ),
    # Its own name is seen after the projection only in its ORDER BY and a WITH's WHERE; an item
    # that projects that name wins; an unbound variable is reported and nothing is read through it.
    (
        "MATCH (p:Person) WITH p AS q, count(*) AS c WHERE p.name = 'x' RETURN p.name",
        [unbound("p")],
    ),
    (
        "MATCH (p:Person), (m:Movie) RETURN DISTINCT m AS p, p AS q ORDER BY p.born",
        [unknown_on("p", "born", "Movie")],
    ),
    (
        "MATCH (p:Person), (m:Movie) RETURN DISTINCT p AS q ORDER BY m.title",
        [unbound("m")],
    ),
    (
        "MATCH (p:Person) RETURN x AS y, count(*) AS c ORDER BY x.nmae",
        [unbound("x"), unbound("x")],
    ),
    # A projected name hides the variable it is named after, also in a repetition's neighbours.
    ("MATCH (p:Person) RETURN p.name AS p, count(*) AS c ORDER BY p.brn", []),
    (
        "MATCH (p:Person), (m:Movie) WITH DISTINCT m AS p WHERE p.born > 1 RETURN p",
        [unknown_on("p", "born", "Movie")],
    ),
    # A subquery inside sees the narrow scope; one of its own projections narrows what the
    # subquery binds, not the enclosing scope.
    (
        "MATCH (p:Person) RETURN p.name AS n, count(*) AS c ORDER BY COUNT { WITH p RETURN 1 }",
        [unbound("p")],
    ),
    (
        "MATCH (p:Person) RETURN p.name AS n ORDER BY "
        "COUNT { MATCH (q:Person) RETURN q.name AS k, count(*) AS c ORDER BY p.born }",
        [],
    ),
    (
        "MATCH (p:Person) RETURN p.name AS n ORDER BY "
        "COUNT { MATCH (q:Person) RETURN q.name AS k, count(*) AS c ORDER BY p.brn }",
        [unknown_on("p", "brn", "Person", "born")],
    ),
    (
        "MATCH (p:Person) RETURN p.name AS n ORDER BY "
        "COUNT { MATCH (q:Person) RETURN q.name AS k, count(*) AS c ORDER BY q.born }",
        [unbound("q")],
    ),
    (
        "MATCH (p:Person) RETURN p.name AS n ORDER BY "
        "COUNT { MATCH (q:Person) RETURN DISTINCT q.name AS k ORDER BY q.born, p.born }",
        [unbound("q")],
    ),
    (
        "MATCH (p:Person) RETURN p.name AS n ORDER BY "
        "COUNT { MATCH (q:Person) RETURN q.name AS k, count(*) AS c ORDER BY q.name }",
        [],
    ),
    # A WITH's SKIP and LIMIT keep seeing what was bound before it; WITH * narrows nothing.
    (
        "MATCH (p:Person) WITH p.name AS name, count(*) AS c ORDER BY c SKIP p.born RETURN name",
        [],
    ),
    ("MATCH (p:Person) WITH DISTINCT * ORDER BY p.born RETURN p", []),
    ("MATCH (p:Person) RETURN DISTINCT * ORDER BY p.brn", [unknown_on("p", "brn", "Person", "born")]),
]


# An aggregate is refused in the ORDER BY of a projection that does not aggregate and in the
# WHERE of any WITH, before the expression's own findings.
AGGREGATE_CASES = [
    (
        "MATCH (n:Person) WITH n.name AS foo ORDER BY max(n.born) RETURN foo",
        [aggregate_in("non-aggregating WITH ORDER BY")],
    ),
    (
        "MATCH (n:Person) RETURN n.name ORDER BY count(n)",
        [aggregate_in("non-aggregating RETURN ORDER BY")],
    ),
    (
        "MATCH (n:Person) WITH n.name AS foo WHERE count(n) > 1 RETURN foo",
        [aggregate_in("WITH WHERE")],
    ),
    ("MATCH (p:Person) RETURN p.name, count(*) AS c ORDER BY count(*)", []),
    ("MATCH (p:Person) WITH p.name AS n, count(*) AS c ORDER BY count(*) RETURN n", []),
    (
        "MATCH (p:Person) RETURN DISTINCT p.name ORDER BY count(*)",
        [aggregate_in("non-aggregating RETURN ORDER BY")],
    ),
    (
        "MATCH (p:Person) WITH * ORDER BY count(*) + x RETURN p",
        [aggregate_in("non-aggregating WITH ORDER BY"), unbound("x")],
    ),
    ("MATCH (p:Person) RETURN * ORDER BY count(*)", [aggregate_in("non-aggregating RETURN ORDER BY")]),
    (
        "MATCH (p:Person) WITH p.name AS n, count(*) AS c WHERE count(*) > 1 RETURN n",
        [aggregate_in("WITH WHERE")],
    ),
    (
        "MATCH (p:Person) WITH DISTINCT p.name AS n WHERE max(x) > 1 RETURN n",
        [aggregate_in("WITH WHERE"), unbound("x")],
    ),
    # ... wherever the WITH stands, and beside what the WHERE may read.
    (
        "MATCH (p:Person) WITH p.name AS n, count(*) AS c WHERE n = 'x' AND count(*) > 1 RETURN n",
        [aggregate_in("WITH WHERE")],
    ),
    (
        "MATCH (p:Person) WITH p AS q, count(*) AS c WHERE count(p) > 1 RETURN q",
        [aggregate_in("WITH WHERE")],
    ),
    (
        "CALL { MATCH (p:Person) WITH p.name AS n, count(*) AS c WHERE count(*) > 1 RETURN n } "
        "RETURN n",
        [aggregate_in("WITH WHERE")],
    ),
    (
        "MATCH (p:Person) RETURN p.name AS n UNION ALL "
        "MATCH (p:Person) WITH p.name AS n, count(*) AS c WHERE count(*) > 1 RETURN n",
        [aggregate_in("WITH WHERE")],
    ),
    (
        "MATCH (p:Person) WITH p.name AS n, count(*) AS c ORDER BY count(*) WHERE c > 1 RETURN n",
        [],
    ),
    # An aggregate in a comprehension's body is refused for the comprehension, not the ORDER BY;
    # one in a subquery is the subquery's own.
    (
        "MATCH (p:Person) RETURN p.name AS n ORDER BY size([x IN [1] | count(x)])",
        [aggregate_in("list comprehension")],
    ),
    ("MATCH (p:Person) WITH p.name AS n WHERE COUNT { RETURN count(*) } > 1 RETURN n", []),
    (
        "MATCH (p:Person) RETURN p.name AS n ORDER BY p.born SKIP 1 LIMIT 2 UNION "
        "MATCH (p:Person) RETURN p.name AS n ORDER BY collect(p)[0]",
        [aggregate_in("non-aggregating RETURN ORDER BY")],
    ),
    # Only the items of a RETURN or WITH and ORDER BY may aggregate: UNWIND's list, FOREACH's
    # list, SKIP, LIMIT, a procedure's arguments and a pattern's property map refuse one, naming
    # the clause (once per expression, before its other findings).
    ("MATCH (n:Person) UNWIND collect(n) AS x RETURN x", [aggregate_in("UNWIND")]),
    ("MATCH (n:Person) UNWIND [x, count(*)] AS y RETURN y", [aggregate_in("UNWIND"), unbound("x")]),
    ("MATCH (n:Person) FOREACH (x IN collect(n) | SET x.born = 1)", [aggregate_in("FOREACH")]),
    ("MATCH (p:Person) RETURN p.name SKIP count(*)", [aggregate_in("SKIP")]),
    ("MATCH (p:Person) WITH p LIMIT max(1) RETURN p", [aggregate_in("LIMIT")]),
    ("MATCH (n) CALL db.labels(count(n)) YIELD label RETURN label", [aggregate_in("CALL")]),
    ("CALL db.x(sum(1))", [aggregate_in("CALL")]),
    ("CALL db.x([1, 2][..count(*)], collect(1)) YIELD a RETURN a", [aggregate_in("CALL")] * 2),
    ("CALL db.x(COUNT { MATCH (m:Movie) RETURN count(m) }) YIELD a RETURN a", []),
    ("MATCH (n:Person {born: count(*)}) RETURN n", [aggregate_in("MATCH")]),
    (
        "MATCH (a:Person) OPTIONAL MATCH (a)-[:ACTED_IN]->(m:Movie {released: max(a.born)}) RETURN m",
        [aggregate_in("OPTIONAL MATCH")],
    ),
    (
        "MATCH (a:Person)-[:ACTED_IN {roles: collect(a.name)}]->(m:Movie) RETURN m",
        [aggregate_in("MATCH")],
    ),
    (
        "MATCH p = shortestPath((a:Person)-[*]-(b:Person {born: count(*)})) RETURN p",
        [aggregate_in("MATCH")],
    ),
    ("MATCH (n:Person) CREATE (:Movie {title: collect(n.name)[0]})", [aggregate_in("CREATE")]),
    ("MATCH (n:Person) MERGE (:Movie {released: count(n)})", [aggregate_in("MERGE")]),
    ("FOREACH (x IN [1] | CREATE (:Movie {released: count(*)}))", [aggregate_in("CREATE")]),
    (
        "CREATE (:Movie {title: count(*) + zz, released: 1})",
        [aggregate_in("CREATE"), unbound("zz")],
    ),
    (
        "MATCH (n:Person) CREATE (:Person {name: count(n), born: sum(1)})",
        [aggregate_in("CREATE")] * 2,
    ),
    (
        "MATCH (p:Person) RETURN [(p)-[:ACTED_IN]->(m:Movie {released: count(*)}) | m.title] AS t",
        [aggregate_in("pattern comprehension")],
    ),
    (
        "MATCH (a:Person), (b:Person) RETURN shortestPath((a)-[*]-(b {born: count(*)})) AS p",
        [aggregate_in("shortestPath")],
    ),
    (
        "MATCH (a:Person), (b:Person) RETURN allShortestPaths((a)-[*]-(b {born: count(*)})) AS p",
        [aggregate_in("allShortestPaths")],
    ),
]


# An aggregate inside a slice, subscript, the list of a list comprehension, quantifier or REDUCE, or
# REDUCE's initial value (parts evaluated once per row) is an aggregate of the expression around
# it: the projection aggregates, and an ORDER BY or WHERE that must not aggregate refuses it. One
# in a part evaluated per list element (a comprehension's WHERE or projection, a quantifier's
# predicate, REDUCE's step, a pattern comprehension's WHERE or projection) is refused there, naming
# the form, and the projection does not aggregate. One inside a subquery expression aggregates
# there alone.
AGGREGATE_INSIDE_CASES = [
    (
        "MATCH (m:Movie)<-[:ACTED_IN]-(p:Person) RETURN m.title AS title, "
        "collect(p.name)[0..3] AS actors ORDER BY m.released DESC",
        [unbound("m")],
    ),
    (
        "MATCH (m:Movie)<-[:ACTED_IN]-(p:Person) RETURN m.title AS title, "
        "collect(p.name)[0..3] AS actors ORDER BY title",
        [],
    ),
    (
        "MATCH (m:Movie)<-[:ACTED_IN]-(p:Person) RETURN m.title AS title, "
        "collect(p.name)[0..3] AS actors ORDER BY m.title",
        [],
    ),
    (
        "MATCH (m:Movie)<-[:ACTED_IN]-(p:Person) RETURN DISTINCT m.title AS title, "
        "collect(p.name)[..3] AS actors ORDER BY m.released",
        [unbound("m")],
    ),
    (
        "MATCH (m:Movie)<-[:ACTED_IN]-(p:Person) WITH m.title AS title, "
        "collect(p.name)[0..3] AS actors WHERE m.released > 2000 RETURN title",
        [unbound("m")],
    ),
    (
        "MATCH (m:Movie)<-[:ACTED_IN]-(p:Person) WITH m.title AS title, "
        "[x IN collect(p.name) | toUpper(x)] AS actors ORDER BY m.released RETURN title",
        [unbound("m")],
    ),
    (
        "MATCH (m:Movie)<-[:ACTED_IN]-(p:Person) RETURN m.title AS title, "
        "collect(p.name)[0] AS first ORDER BY m.released",
        [unbound("m")],
    ),
    (
        "MATCH (m:Movie)<-[:ACTED_IN]-(p:Person) RETURN m.title AS title, "
        "[1, 2, 3][0..count(*)] AS few ORDER BY m.released",
        [unbound("m")],
    ),
    (
        "MATCH (m:Movie)<-[:ACTED_IN]-(p:Person) RETURN m.title AS title, "
        "[x IN [y IN collect(p.born) WHERE y > 1960] | x + 1] AS born ORDER BY m.released",
        [unbound("m")],
    ),
    (
        "MATCH (m:Movie) RETURN m.title AS title, [x IN [1] WHERE x < count(*)] AS c "
        "ORDER BY m.released",
        [aggregate_in("list comprehension")],
    ),
    (
        "MATCH (m:Movie) RETURN m.title AS title, [x IN [1] | x + count(*)] AS c "
        "ORDER BY m.released",
        [aggregate_in("list comprehension")],
    ),
    (
        "MATCH (m:Movie)<-[:ACTED_IN]-(p:Person) RETURN m.title AS title, "
        "any(x IN collect(p.born) WHERE x > 1960) AS young ORDER BY m.released",
        [unbound("m")],
    ),
    (
        "MATCH (m:Movie) RETURN m.title AS title, none(x IN [1] WHERE x = count(*)) AS c "
        "ORDER BY m.released",
        [aggregate_in("quantifier")],
    ),
    (
        "MATCH (m:Movie)<-[:ACTED_IN]-(p:Person) RETURN m.title AS title, "
        "reduce(s = 0, x IN collect(p.born) | s + x) AS total ORDER BY m.released",
        [unbound("m")],
    ),
    (
        "MATCH (m:Movie) RETURN m.title AS title, reduce(s = count(*), x IN [1] | s + x) AS c "
        "ORDER BY m.released",
        [unbound("m")],
    ),
    # Refused in REDUCE's step; nothing where nothing aggregates.
    (
        "MATCH (m:Movie) RETURN m.title AS title, reduce(s = 0, x IN [1] | s + count(*)) AS c "
        "ORDER BY m.released",
        [aggregate_in("REDUCE")],
    ),
    ("MATCH (p:Person) RETURN [x IN range(1, 3) | x * 2] AS xs ORDER BY p.born", []),
    ("MATCH (p:Person) RETURN p.name[0..2] AS s, p.name[0] AS c ORDER BY p.born", []),
    (
        "MATCH (p:Person) RETURN all(x IN [p.born] WHERE x > 1) AS a, "
        "reduce(s = 0, x IN [p.born] | s + x) AS r ORDER BY p.born",
        [],
    ),
    # A subquery expression aggregates on its own; a pattern's property map or a pattern
    # comprehension's projection refuses an aggregate.
    (
        "MATCH (p:Person) RETURN p.name, COUNT { MATCH (p)-[:ACTED_IN]->(:Movie) RETURN p } AS c "
        "ORDER BY p.born",
        [],
    ),
    (
        "MATCH (p:Person) RETURN p.name, "
        "COUNT { MATCH (p)-[:ACTED_IN]->(m:Movie) RETURN count(m) AS k } AS c ORDER BY p.born",
        [],
    ),
    (
        "MATCH (p:Person) RETURN p.name, "
        "EXISTS { (p)-[:ACTED_IN]->(:Movie {released: count(*)}) } AS e ORDER BY p.born",
        [aggregate_in("EXISTS")],
    ),
    (
        "MATCH (p:Person) RETURN p.name, "
        "COLLECT { MATCH (p)-[:ACTED_IN]->(m:Movie) RETURN count(m) AS k }[0] AS c "
        "ORDER BY p.born",
        [],
    ),
    (
        "MATCH (p:Person) RETURN p.name, [(p)-[:ACTED_IN]->(m:Movie) | count(m)] AS c "
        "ORDER BY p.born",
        [aggregate_in("pattern comprehension")],
    ),
    # Refused where the ORDER BY or WHERE must not aggregate.
    (
        "MATCH (p:Person) RETURN p.name ORDER BY [x IN collect(p.born) | x]",
        [aggregate_in("non-aggregating RETURN ORDER BY")],
    ),
    (
        "MATCH (p:Person) RETURN DISTINCT p.name AS n ORDER BY reduce(s = count(*), x IN [1] | s)",
        [aggregate_in("non-aggregating RETURN ORDER BY")],
    ),
    (
        "MATCH (p:Person) WITH p.name AS n ORDER BY p.name[..count(*)] RETURN n",
        [aggregate_in("non-aggregating WITH ORDER BY")],
    ),
    (
        "MATCH (p:Person) WITH p.name AS n, count(*) AS c "
        "WHERE any(x IN collect(1) WHERE x > 1) RETURN n",
        [aggregate_in("WITH WHERE")],
    ),
    (
        "MATCH (p:Person) WITH p.name AS n WHERE single(x IN [1] WHERE x = max(1)) RETURN n",
        [aggregate_in("quantifier")],
    ),
    (
        "MATCH (p:Person) RETURN p.name AS n ORDER BY "
        "size([(p)-[:ACTED_IN]->(m:Movie) | count(m)]), COUNT { RETURN collect(1)[0] }",
        [aggregate_in("pattern comprehension")],
    ),
    # Evaluated once per row, an aggregate makes the item aggregate; per element, it is refused
    # for the form, in any clause, however deep.
    ("MATCH (n) RETURN [x IN [1, 2, 3, 4, 5] | count(*)]", [aggregate_in("list comprehension")]),
    ("MATCH (n:Person) RETURN [x IN collect(n.born) | x + 1]", []),
    ("MATCH (p:Person) RETURN collect(p.name)[0..3]", []),
    ("MATCH (n:Person) RETURN reduce(s = 0, x IN collect(n.born) | s + x)", []),
    (
        "MATCH (n:Person) WHERE reduce(a = 0, x IN [1] | a + count(*)) > 0 RETURN n",
        [aggregate_in("REDUCE")],
    ),
    ("MATCH (p:Person) WITH [x IN [1] | max(x)] AS m RETURN m", [aggregate_in("list comprehension")]),
    (
        "MATCH (p:Person) RETURN DISTINCT any(x IN [1] WHERE x < count(*)) AS a",
        [aggregate_in("quantifier")],
    ),
    (
        "MATCH (p:Person) RETURN all(x IN [1] WHERE x < count(*)) AS a ORDER BY p.born",
        [aggregate_in("quantifier")],
    ),
    ("RETURN [x IN [1] | [y IN [2] | count(*)]] AS z", [aggregate_in("list comprehension")]),
    ("RETURN [x IN [1] | [y IN collect(x) | y]] AS z", [aggregate_in("list comprehension")]),
    (
        "RETURN [x IN [1] | reduce(s = count(*), y IN [1] | s)] AS z",
        [aggregate_in("list comprehension")],
    ),
    (
        "RETURN reduce(s = 0, x IN [1] | s + [y IN [x] | sum(y)][0]) AS z",
        [aggregate_in("list comprehension")],
    ),
    ("RETURN [x IN [1] | COUNT { MATCH (m:Movie) RETURN count(m) }] AS c", []),
    (
        "RETURN [x IN [1] | COUNT { MATCH (m:Movie) WHERE count(m) > 1 RETURN m }] AS c",
        [aggregate_in("MATCH WHERE")],
    ),
    (
        "MATCH (p:Person) RETURN COUNT { MATCH (m:Movie) RETURN [x IN [1] | count(m)] } AS c",
        [aggregate_in("list comprehension")],
    ),
    (
        "MERGE (p:Person) ON CREATE SET p.born = reduce(s = 0, x IN [1] | s + count(*))",
        [aggregate_in("REDUCE")],
    ),
    (
        "MATCH (n:Person) DELETE [(n)-[:ACTED_IN]->(m) | collect(m)][0]",
        [aggregate_in("pattern comprehension")],
    ),
    (
        "MATCH (n:Person) WHERE [(n)-[:ACTED_IN]->(m) WHERE count(m) > 1 | m] = [] RETURN n",
        [aggregate_in("pattern comprehension")],
    ),
    ("CALL db.x([x IN [1] | count(*)]) YIELD a RETURN a", [aggregate_in("list comprehension")]),
    (
        "CALL db.x(any(x IN [1] WHERE x > count(*)), [(a)-->(b {c: sum(1)}) | 1]) YIELD a RETURN a",
        [aggregate_in("quantifier"), aggregate_in("pattern comprehension")],
    ),
    # Each stands before the findings of what it covers: the clause's expression, or the form's
    # per-element parts.
    (
        "MATCH (n:Person) WHERE [x IN [1] | count(*)] = [] AND count(*) > 0 RETURN n",
        [aggregate_in("MATCH WHERE"), aggregate_in("list comprehension")],
    ),
    (
        "MATCH (n:Person) WHERE x > 0 AND [y IN [1] | z + count(*)] = [] AND count(*) > 0 RETURN n",
        [aggregate_in("MATCH WHERE"), unbound("x"), aggregate_in("list comprehension"), unbound("z")],
    ),
    (
        "MATCH (n:Person) RETURN [x IN [1] | a + [y IN [1] | b + count(*)][0] + count(*)] AS c",
        [
            aggregate_in("list comprehension"),
            unbound("a"),
            aggregate_in("list comprehension"),
            unbound("b"),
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
    # In a COUNT or COLLECT subquery, the variables of the enclosing scope stay visible, with their
    # labels, through every WITH of the subquery; what the subquery's own WITH drops stays dropped.
    (
        "MATCH (p:Person) RETURN p.name AS name, COLLECT { WITH 2018 AS y MATCH (m:Movie) "
        "WHERE m.released = y AND p.born < y RETURN m.title } AS films",
        [],
    ),
    ("MATCH (p:Person) RETURN COUNT { MATCH (m:Movie) WITH m RETURN p.name } AS c", []),
    ("MATCH (p:Person) RETURN COUNT { MATCH (m:Movie) WITH DISTINCT m RETURN p.name } AS c", []),
    (
        "MATCH (p:Person) RETURN COUNT { MATCH (m:Movie) WITH count(m) AS k WHERE k > p.born "
        "RETURN k } AS c",
        [],
    ),
    ("MATCH (p:Person) RETURN COUNT { MATCH (m:Movie) WITH * RETURN p.name } AS c", []),
    (
        "MATCH (p:Person) RETURN COUNT { MATCH (m:Movie) WITH m WITH m.title AS t "
        "WHERE p.born > 1 RETURN t ORDER BY p.name } AS c",
        [],
    ),
    (
        "MATCH (p:Person) RETURN COLLECT { MATCH (m:Movie) RETURN m.title AS t "
        "UNION MATCH (m:Movie) WITH m RETURN p.name AS t } AS c",
        [],
    ),
    (
        "MATCH (p:Person) RETURN COLLECT { RETURN 1 AS t UNION ALL MATCH (m:Movie) "
        "WITH count(m) AS k RETURN p.name AS t } AS c",
        [],
    ),
    (
        "MATCH (p:Person) CALL { WITH p RETURN COUNT { MATCH (m:Movie) WITH m RETURN p.name } AS c } "
        "RETURN c",
        [],
    ),
    (
        "MATCH (p:Person) WHERE COUNT { WITH 'x' AS t MATCH (p)-[:ACTED_IN]->(m:Movie) "
        "WHERE p.nmae = t RETURN m } = 1 RETURN p.name",
        [unknown_on("p", "nmae", "Person", "name")],
    ),
    (
        "MATCH (p:Person) RETURN COUNT { MATCH (m:Movie) WITH m RETURN p.nmae } AS c",
        [unknown_on("p", "nmae", "Person", "name")],
    ),
    (
        "MATCH (p:Person) RETURN COUNT { MATCH (m:Movie) WITH count(m) AS k WHERE k > p.brn "
        "RETURN k } AS c",
        [unknown_on("p", "brn", "Person", "born")],
    ),
    (
        "MATCH (p:Person) RETURN COUNT { MATCH (m:Movie) WITH DISTINCT m ORDER BY p.brn RETURN m } AS c",
        [unknown_on("p", "brn", "Person", "born")],
    ),
    (
        "MATCH (p:Person) RETURN COLLECT { RETURN 1 AS t UNION MATCH (m:Movie) WITH m "
        "RETURN p.nmae AS t } AS c",
        [unknown_on("p", "nmae", "Person", "name")],
    ),
    (
        "MATCH (p:Person) CALL { WITH p RETURN COUNT { MATCH (m:Movie) WITH m RETURN p.nmae } AS c } "
        "RETURN c",
        [unknown_on("p", "nmae", "Person", "name")],
    ),
    (
        "MATCH (p:Person) RETURN COUNT { MATCH (m:Movie) WITH m.title AS t RETURN m } AS c",
        [unbound("m")],
    ),
    ("MATCH (p:Person) RETURN COUNT { MATCH (m:Movie) WITH count(m) AS k RETURN m } AS c", [unbound("m")]),
    (
        "MATCH (p:Person) RETURN COUNT { MATCH (m:Movie) WITH DISTINCT m.title AS t RETURN m } AS c",
        [unbound("m")],
    ),
    (
        "MATCH (p:Person) RETURN COUNT { MATCH (m:Movie) WITH m.title AS t ORDER BY m.released "
        "WITH t RETURN m } AS c",
        [unbound("m")],
    ),
    (
        "MATCH (p:Person) RETURN COLLECT { MATCH (m:Movie) RETURN m.title AS t "
        "UNION MATCH (m:Movie) WITH m.title AS t RETURN m AS t } AS c",
        [unbound("m")],
    ),
    # Nested: each subquery sees what its enclosing one sees at that point.
    (
        "MATCH (p:Person) RETURN COLLECT { MATCH (m:Movie) WITH m.title AS x "
        "RETURN COUNT { WITH 2 AS y RETURN p.name, x, y } AS n } AS c",
        [],
    ),
    (
        "MATCH (p:Person) RETURN COLLECT { MATCH (m:Movie) WITH m.title AS x "
        "RETURN COUNT { WITH 2 AS y RETURN m } AS n } AS c",
        [unbound("m")],
    ),
    (
        "MATCH (p:Person) RETURN COLLECT { WITH 1 AS x RETURN COUNT { WITH 2 AS y "
        "RETURN p.nmae } AS n } AS c",
        [unknown_on("p", "nmae", "Person", "name")],
    ),
    # A name the subquery's WITH projects hides the outer variable of that name, inside only.
    ("MATCH (p:Person) RETURN COUNT { WITH 1 AS p RETURN p.nmae } AS c", []),
    (
        "MATCH (p:Person) RETURN COUNT { MATCH (m:Movie) WITH m AS p RETURN p.titel } AS c",
        [unknown_on("p", "titel", "Movie", "title")],
    ),
    (
        "MATCH (p:Person) RETURN COUNT { WITH 1 AS p RETURN p } AS c, p.nmae",
        [unknown_on("p", "nmae", "Person", "name")],
    ),
    (
        "MATCH (q:Person) RETURN COUNT { UNWIND [1] AS q WITH DISTINCT q AS m ORDER BY q.nmae "
        "RETURN m } AS c",
        [],
    ),
    (
        "MATCH (p:Person) RETURN COUNT { MATCH (q:Movie) WITH DISTINCT q AS m ORDER BY q.titel "
        "RETURN m } AS c",
        [unknown_on("q", "titel", "Movie", "title")],
    ),
    # A CALL subquery's WITH keeps its own rule: the clauses after it see what it projects.
    (
        "MATCH (p:Person) CALL { WITH p MATCH (m:Movie) WITH m RETURN p.name AS n } RETURN n",
        [unbound("p")],
    ),
    (
        "MATCH (p:Person) RETURN COUNT { CALL { MATCH (m:Movie) WITH m RETURN p.name AS n } "
        "RETURN n } AS c",
        [unbound("p")],
    ),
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
    # What the subquery binds besides its columns is not bound after it.
    ("CALL { MATCH (m:Movie) RETURN count(m) AS c } RETURN m.title, c", [unbound("m")]),
    ("CALL { CALL { RETURN 1 AS x } RETURN x AS y } RETURN x", [unbound("x")]),
    ("CALL { UNWIND [1] AS k RETURN 1 AS one } RETURN k, one", [unbound("k")]),
    ("CALL { MATCH (m:Movie) WITH m AS f RETURN 1 AS one } RETURN f", [unbound("f")]),
    ("CALL { MATCH (m:Movie) RETURN m.title AS t UNION MATCH (m:Movie) RETURN m.title AS t } "
     "RETURN m", [unbound("m")]),
    ("MATCH (p:Person) CALL { CALL { MATCH (m:Movie) RETURN m } RETURN 1 AS one } RETURN m",
     [unbound("m")]),
    # RETURN * returns what the subquery binds itself: an outer variable, imported or not, is no
    # column of it, so a branch that lacks it leaves its labels alone.
    ("CALL { MATCH (m:Movie) RETURN * } RETURN m.nmae", [unknown_on("m", "nmae", "Movie")]),
    (
        "MATCH (p:Person) CALL { MATCH (n:Person) RETURN * UNION MATCH (n:Person) RETURN n } "
        "RETURN p.nmae, n",
        [unknown_on("p", "nmae", "Person", "name")],
    ),
    (
        "MATCH (p:Person) CALL { MATCH (n:Person) RETURN * UNION MATCH (n:Person) RETURN n } "
        "RETURN p.name, n.nmae",
        [unknown_on("n", "nmae", "Person", "name")],
    ),
    (
        "MATCH (p:Person) CALL { MATCH (n:Person) RETURN * UNION ALL MATCH (n:Person) RETURN * } "
        "RETURN p.nmae, n.nmae",
        [unknown_on("p", "nmae", "Person", "name"), unknown_on("n", "nmae", "Person", "name")],
    ),
    (
        "MATCH (p:Person) CALL { WITH p MATCH (m:Movie) RETURN * UNION WITH p MATCH (m:Movie) "
        "RETURN m } RETURN p.nmae, m.titel",
        [unknown_on("p", "nmae", "Person", "name"), unknown_on("m", "titel", "Movie", "title")],
    ),
    (
        "MATCH (p:Person) CALL { MATCH (n:Movie) RETURN DISTINCT * UNION MATCH (n:Movie) "
        "RETURN n } RETURN p.nmae, n.titel",
        [unknown_on("p", "nmae", "Person", "name"), unknown_on("n", "titel", "Movie", "title")],
    ),
    (
        "MATCH (p:Person) CALL { MATCH (n:Movie) RETURN * ORDER BY n.title UNION MATCH (n:Movie) "
        "RETURN n } RETURN p.nmae",
        [unknown_on("p", "nmae", "Person", "name")],
    ),
    (
        "MATCH (p:Person) CALL { MATCH (p)-[:ACTED_IN]->(m:Movie) RETURN * UNION "
        "MATCH (m:Movie) RETURN m } RETURN p.nmae, m.titel",
        [unknown_on("p", "nmae", "Person", "name"), unknown_on("m", "titel", "Movie", "title")],
    ),
    # What the subquery binds is a column: a rename of an outer variable, a variable bound afresh
    # under an outer name, and a nested CALL's columns.
    (
        "MATCH (p:Person) CALL { WITH p AS q RETURN * } RETURN q.nmae",
        [unknown_on("q", "nmae", "Person", "name")],
    ),
    ("MATCH (m:Person) CALL { UNWIND [1] AS m RETURN * } RETURN m.nmae", []),
    (
        "CALL { CALL { MATCH (m:Movie) RETURN * } RETURN * } RETURN m.titel",
        [unknown_on("m", "titel", "Movie", "title")],
    ),
    ("CALL { MATCH (m:Movie) WITH m.title AS t RETURN * } RETURN t, m", [unbound("m")]),
    ("MATCH (p:Person) CALL { WITH p RETURN * } RETURN p.name", []),
    # An imported variable keeps, after the subquery, the labels its patterns added.
    (
        "MATCH (a:Person) CALL { WITH a MATCH (a:Movie) RETURN 1 AS x } RETURN a.nmae",
        [unknown_on("a", "nmae", "Person", "name"), unknown_on("a", "nmae", "Movie")],
    ),
    # ... and so do the importers of nested subqueries, and WITH *.
    (
        "MATCH (a:Person) CALL { WITH a CALL { WITH a MATCH (a:Movie) RETURN 1 AS y } "
        "RETURN y AS x } RETURN a.nmae",
        [unknown_on("a", "nmae", "Person", "name"), unknown_on("a", "nmae", "Movie")],
    ),
    (
        "MATCH (a:Person) CALL { WITH * MATCH (a:Movie) RETURN 1 AS x } RETURN a.nmae",
        [unknown_on("a", "nmae", "Person", "name"), unknown_on("a", "nmae", "Movie")],
    ),
    # ... when every UNION branch imports it and ends with the same labels: a branch that does
    # not import it leaves it as it was.
    (
        "MATCH (a:Person) CALL { WITH a MATCH (a:Movie) RETURN 1 AS x "
        "UNION MATCH (b:Movie) RETURN 2 AS x } RETURN a.nmae",
        [unknown_on("a", "nmae", "Person", "name")],
    ),
    (
        "MATCH (a:Person) CALL { WITH a MATCH (a:Movie) RETURN 1 AS x "
        "UNION ALL WITH a MATCH (a:Movie) RETURN 2 AS x } RETURN a.nmae",
        [unknown_on("a", "nmae", "Person", "name"), unknown_on("a", "nmae", "Movie")],
    ),
    (
        "MATCH (a:Person) CALL { WITH a MATCH (a:Movie) RETURN 1 AS x "
        "UNION WITH a RETURN 2 AS x } RETURN a.nmae",
        [unknown_on("a", "nmae", "Person", "name")],
    ),
    (
        "MATCH (a:Person) CALL { WITH * MATCH (a:Movie) RETURN 1 AS x "
        "UNION WITH * MATCH (a:Movie) RETURN 2 AS x } RETURN a.nmae",
        [unknown_on("a", "nmae", "Person", "name"), unknown_on("a", "nmae", "Movie")],
    ),
    (
        "MATCH (a:Person) CALL { WITH a AS b MATCH (a:Movie) RETURN 1 AS x "
        "UNION ALL WITH a MATCH (a:Movie) RETURN 2 AS x } RETURN a.name",
        [],
    ),
    # A variable the subquery binds without importing it is its own: it lends no labels to an
    # outer variable of the same name, bound before the CALL or after it.
    ("CALL { MATCH (m:Movie) RETURN count(m) AS c } MATCH (m:Person) RETURN m.name, c", []),
    ("MATCH (m:Person) CALL { MATCH (m:Movie) RETURN count(m) AS c } RETURN m.name", []),
    (
        "MATCH (m:Person) CALL { MATCH (m:Movie) RETURN count(m) AS c } RETURN m.title",
        [unknown_on("m", "title", "Person")],
    ),
    ("MATCH (a:Person) CALL { WITH a AS b MATCH (b:Movie) RETURN 1 AS x } RETURN a.name", []),
    # A WITH that renames imports nothing: the a matched inside is another variable.
    ("MATCH (a:Person) CALL { WITH a AS b MATCH (a:Movie) RETURN 1 AS x } RETURN a.name", []),
    (
        "MATCH (a:Person) CALL { WITH a AS b MATCH (a:Movie) RETURN 1 AS x } RETURN a.title",
        [unknown_on("a", "title", "Person")],
    ),
    (
        "MATCH (a:Person) CALL { WITH a, a AS b MATCH (a:Movie) RETURN 1 AS x } RETURN a.title",
        [unknown_on("a", "title", "Person")],
    ),
    (
        "MATCH (a:Person) CALL { WITH a AS b CALL { WITH b MATCH (b:Movie) RETURN 1 AS y } "
        "MATCH (a:Movie) RETURN y AS x } RETURN a.name, b",
        [unbound("b")],
    ),
    # Nor does an inner variable of the same name, in a UNION branch, a nested CALL or a COUNT.
    (
        "MATCH (m:Person) CALL { RETURN 1 AS c UNION MATCH (m:Movie) RETURN count(m) AS c } "
        "RETURN m.title",
        [unknown_on("m", "title", "Person")],
    ),
    (
        "MATCH (m:Person) CALL { CALL { MATCH (m:Movie) RETURN 1 AS y } RETURN y AS c } "
        "RETURN m.title",
        [unknown_on("m", "title", "Person")],
    ),
    (
        "MATCH (m:Person) WHERE COUNT { MATCH (m:Movie) } > 0 RETURN m.title",
        [unknown_on("m", "title", "Person")],
    ),
    (
        "MATCH (a:Person) CALL { CALL { WITH a MATCH (a:Movie) RETURN 1 AS y } RETURN y AS x } "
        "RETURN a.name",
        [],
    ),
    (
        "MATCH (a:Person) CALL { WITH a CALL { MATCH (a:Movie) RETURN 1 AS y } RETURN y AS x } "
        "RETURN a.name",
        [],
    ),
    (
        "MATCH (a:Person) CALL { MATCH (a:Movie) RETURN 1 AS x UNION MATCH (a:Movie) RETURN 2 AS x } "
        "RETURN a.name",
        [],
    ),
    (
        "MATCH (a:Person) WITH a CALL { MATCH (a:Movie) WITH a MATCH (a)-->(s:Series) "
        "RETURN count(s) AS x } RETURN a.name, x",
        [],
    ),
    # An imported variable hands back what the subquery added only while its name still names the
    # binding the leading WITH imported: one bound afresh under that name, or a pattern on it
    # after a rename, leaves the outer variable as it came in.
    ("MATCH (p:Person) CALL { WITH p WITH p AS q MATCH (p:Movie) RETURN 1 AS x } RETURN p.name", []),
    (
        "MATCH (p:Person) CALL { WITH p WITH p AS q MATCH (p:Movie) RETURN 1 AS x } RETURN p.titel",
        [unknown_on("p", "titel", "Person")],
    ),
    (
        "MATCH (p:Person) CALL { WITH p CALL { WITH p WITH p AS q MATCH (p:Movie) RETURN 1 AS y } "
        "RETURN y AS x } RETURN p.name",
        [],
    ),
    (
        "MATCH (p:Person) CALL { WITH p MATCH (p:Movie) WITH p AS q WITH q AS p RETURN 1 AS x } "
        "RETURN p.nmae",
        [unknown_on("p", "nmae", "Person", "name")],
    ),
    (
        "MATCH (p:Person) CALL { WITH p WITH 1 AS p RETURN 1 AS x } RETURN p.nmae",
        [unknown_on("p", "nmae", "Person", "name")],
    ),
    (
        "MATCH (p:Person) CALL { WITH p UNWIND [1] AS p RETURN 1 AS x } RETURN p.nmae",
        [unknown_on("p", "nmae", "Person", "name")],
    ),
    (
        "MATCH (p:Person) CALL { WITH p WITH 1 AS x UNWIND [1] AS p RETURN 1 AS y } RETURN p.nmae",
        [unknown_on("p", "nmae", "Person", "name")],
    ),
    (
        "MATCH (p:Person) CALL { WITH p WITH count(*) AS p RETURN 1 AS x } RETURN p.nmae",
        [unknown_on("p", "nmae", "Person", "name")],
    ),
    (
        "MATCH (p:Person) CALL { WITH p WITH DISTINCT 1 AS p RETURN 1 AS x } RETURN p.nmae",
        [unknown_on("p", "nmae", "Person", "name")],
    ),
    (
        "MATCH (p:Person) CALL { WITH * WITH 1 AS p RETURN 1 AS x } RETURN p.nmae",
        [unknown_on("p", "nmae", "Person", "name")],
    ),
    (
        "MATCH (p:Person) CALL { WITH p WITH 1 AS p RETURN 1 AS x "
        "UNION WITH p WITH 2 AS p RETURN 1 AS x } RETURN p.nmae",
        [unknown_on("p", "nmae", "Person", "name")],
    ),
    (
        "MATCH (p:Person) CALL { WITH p WITH 1 AS p RETURN 1 AS x "
        "UNION ALL WITH p WITH 2 AS p RETURN 1 AS x } RETURN p.nmae",
        [unknown_on("p", "nmae", "Person", "name")],
    ),
    (
        "MATCH (p:Person) CALL { WITH p CALL { WITH p WITH 1 AS p RETURN 1 AS y } "
        "RETURN y AS x } RETURN p.nmae",
        [unknown_on("p", "nmae", "Person", "name")],
    ),
    # Passed on under its own name, it stays the imported binding.
    (
        "MATCH (p:Person) CALL { WITH p WITH p MATCH (p:Movie) RETURN 1 AS x } RETURN p.nmae",
        [unknown_on("p", "nmae", "Person", "name"), unknown_on("p", "nmae", "Movie")],
    ),
    (
        "MATCH (p:Person) CALL { WITH p WITH p AS p MATCH (p:Movie) RETURN 1 AS x } RETURN p.nmae",
        [unknown_on("p", "nmae", "Person", "name"), unknown_on("p", "nmae", "Movie")],
    ),
    # The columns are bound where the CALL stands: a later pattern adds its labels, an earlier
    # one is replaced.
    (
        "CALL { MATCH (x:Person) RETURN x.name AS p } MATCH (p:Person) WHERE p.nmae = 1 RETURN p",
        [unknown_on("p", "nmae", "Person", "name")],
    ),
    (
        "CALL { MATCH (x:Movie) RETURN x AS p } MATCH (p:Person) RETURN p.nmae",
        [
            unknown_on("p", "nmae", "Movie"),
            unknown_on("p", "nmae", "Person", "name"),
        ],
    ),
    ("MATCH (p:Person) CALL { RETURN 1 AS p } RETURN p.nmae", []),
    # ... up to a later CALL that returns the same name, whose column the later pattern extends.
    (
        "CALL { MATCH (x:Movie) RETURN x AS p } CALL { MATCH (y:Person) RETURN y AS p } "
        "MATCH (p:Person) RETURN p.title",
        [unknown_on("p", "title", "Person")],
    ),
    # A later clause that binds afresh still empties the list; a pattern after it starts it again;
    # one before the CALL is replaced by the column.
    ("CALL { MATCH (x:Person) RETURN x AS p } UNWIND [1] AS p RETURN p.nmae", []),
    ("CALL { MATCH (x:Person) RETURN x AS p } CALL db.x() YIELD p RETURN p.nmae", []),
    (
        "CALL { MATCH (x:Person) RETURN x AS p } RETURN p.nmae",
        [unknown_on("p", "nmae", "Person", "name")],
    ),
    (
        "CALL { MATCH (x:Person) RETURN x AS p } UNWIND [1] AS p MATCH (p:Movie) RETURN p.nmae",
        [unknown_on("p", "nmae", "Movie")],
    ),
    (
        "UNWIND [1] AS p CALL { MATCH (x:Person) RETURN x AS p } RETURN p.nmae",
        [unknown_on("p", "nmae", "Person", "name")],
    ),
    # Inside a CALL, every UNION branch starts from what the subquery sees, so each may import;
    # at top level a branch starts empty.
    (
        "MATCH (p:Person) CALL { WITH p MATCH (p)-[:ACTED_IN]->(m:Movie) RETURN m.title AS t "
        "UNION WITH p MATCH (p)-[:DIRECTED]->(m:Movie) RETURN m.title AS t } RETURN p.name, t",
        [],
    ),
    (
        "MATCH (p:Person) CALL { WITH p OPTIONAL MATCH (p)-[:ACTED_IN]->(m:Movie) "
        "RETURN m.title AS t UNION ALL WITH p OPTIONAL MATCH (p)-[:DIRECTED]->(m:Movie) "
        "RETURN m.title AS t } RETURN p.name, t",
        [],
    ),
    (
        "MATCH (p:Person) CALL { WITH p MATCH (p)-[:ACTED_IN]->(m:Movie) RETURN m.title AS t "
        "UNION WITH p MATCH (p)-[:DIRECTED]->(m:Movie) RETURN m.titel AS t } RETURN p.name, t",
        [unknown_on("m", "titel", "Movie", "title")],
    ),
    (
        "MATCH (p:Person) CALL { RETURN p.name AS n UNION ALL RETURN p.nmae AS n } RETURN n",
        [unknown_on("p", "nmae", "Person", "name")],
    ),
    (
        "MATCH (p:Person) CALL { WITH p CALL { WITH p MATCH (p)-[:ACTED_IN]->(m:Movie) RETURN m "
        "UNION WITH p MATCH (p)-[:DIRECTED]->(m:Movie) RETURN m } RETURN m.title AS t } RETURN t",
        [],
    ),
    # What one branch binds is not seen in the next.
    (
        "MATCH (p:Person) CALL { MATCH (m:Movie) RETURN m.title AS t UNION RETURN m.title AS t } "
        "RETURN t",
        [unbound("m")],
    ),
    ("MATCH (p:Person) RETURN p.name AS n UNION WITH p RETURN p.name AS n", [unbound("p")]),
    ("MATCH (p:Person) RETURN p.name AS n UNION RETURN COUNT { RETURN p AS x } AS n", [unbound("p")]),
    # So does every UNION branch of a COUNT or COLLECT subquery; what one binds, the next does not
    # see.
    (
        "MATCH (p:Person) RETURN COLLECT { MATCH (m:Movie) RETURN m.title AS t "
        "UNION RETURN p.name AS t } AS c",
        [],
    ),
    (
        "MATCH (p:Person) RETURN COLLECT { MATCH (m:Movie) RETURN m.title AS t "
        "UNION ALL RETURN p.name AS t } AS c",
        [],
    ),
    (
        "MATCH (p:Person) RETURN COUNT { MATCH (p)-[:ACTED_IN]->(m:Movie) RETURN m "
        "UNION MATCH (p)-[:DIRECTED]->(m:Movie) RETURN m } AS c",
        [],
    ),
    (
        "MATCH (p:Person) WHERE COUNT { MATCH (m:Movie) RETURN m.title AS t "
        "UNION RETURN p.name AS t } > 1 RETURN p",
        [],
    ),
    (
        "MATCH (p:Person) CALL { WITH p RETURN COLLECT { RETURN 1 AS t UNION RETURN p.name AS t } "
        "AS c } RETURN c",
        [],
    ),
    (
        "MATCH (p:Person) RETURN COLLECT { MATCH (m:Movie) RETURN m.title AS t "
        "UNION RETURN m.title AS t } AS c",
        [unbound("m")],
    ),
    (
        "MATCH (p:Person) RETURN COLLECT { MATCH (m:Movie) RETURN m.title AS t "
        "UNION RETURN p.nmae AS t } AS c",
        [unknown_on("p", "nmae", "Person", "name")],
    ),
    (
        "MATCH (p:Person) RETURN COUNT { RETURN 1 AS t UNION MATCH (p)-[:DIRECTED]->(m:Movie) "
        "RETURN m.titel AS t } AS c",
        [unknown_on("m", "titel", "Movie", "title")],
    ),
    ("MATCH (p:Person) RETURN COUNT { RETURN 1 AS t UNION RETURN q.name AS t } AS c", [unbound("q")]),
    (
        "MATCH (p:Person) RETURN COLLECT { RETURN 1 AS t UNION RETURN COUNT { RETURN 1 AS u "
        "UNION RETURN p.nmae AS u } AS t } AS c",
        [unknown_on("p", "nmae", "Person", "name")],
    ),
    (
        "MATCH (p:Person) RETURN COLLECT { RETURN 1 AS t UNION RETURN COUNT { MATCH (x:Movie) "
        "RETURN 1 AS u UNION RETURN x AS u } AS t } AS c",
        [unbound("x")],
    ),
    (
        "MATCH (p:Person) RETURN COLLECT { RETURN 1 AS t UNION MATCH (p:Movie) RETURN 2 AS t } AS c, "
        "p.nmae",
        [unknown_on("p", "nmae", "Person", "name")],
    ),
    # A column carries the labels every branch gives it, and none when they differ.
    ("CALL { MATCH (n:Person) RETURN n UNION MATCH (n:Movie) RETURN n } RETURN n.title", []),
    ("CALL { MATCH (n:Person) RETURN n UNION MATCH (n:Movie) RETURN n } RETURN n.nmae", []),
    (
        "CALL { MATCH (n:Person) RETURN n UNION ALL MATCH (n:Person) RETURN n } RETURN n.nmae",
        [unknown_on("n", "nmae", "Person", "name")],
    ),
    (
        "CALL { MATCH (a:Movie) RETURN a AS f UNION MATCH (b:Movie) RETURN b AS f } "
        "RETURN f.titel",
        [unknown_on("f", "titel", "Movie", "title")],
    ),
    ("CALL { MATCH (a:Movie) RETURN a AS f UNION RETURN 1 AS f } RETURN f.titel", []),
    (
        "CALL { MATCH (n:Person:Movie) RETURN n UNION MATCH (n:Movie:Person) RETURN n } "
        "RETURN n.runtime",
        [unknown_on("n", "runtime", "Person"), unknown_on("n", "runtime", "Movie")],
    ),
    (
        "MATCH (p:Person) CALL { WITH p MATCH (p)-[:ACTED_IN]->(m:Movie) RETURN m "
        "UNION WITH p MATCH (p)-[:DIRECTED]->(m:Movie) RETURN m } RETURN m.titel",
        [unknown_on("m", "titel", "Movie", "title")],
    ),
]


# A comprehension's, quantifier's, REDUCE's or FOREACH's variable is bound afresh, without labels,
# in a scope of its own: it hides an outer variable of the same name, which is as it was
# afterwards.
SCOPED_VARIABLE_CASES = [
    ("MATCH (p:Person) RETURN [p IN [1] | p.nmae] AS x", []),
    ("MATCH (p:Person) RETURN [p IN [1] WHERE p.nmae > 1] AS x", []),
    ("MATCH (p:Person) RETURN any(p IN [1] WHERE p.nmae = 1) AS x", []),
    ("MATCH (p:Person) RETURN all(p IN [1] WHERE p.nmae = 1) AS x", []),
    ("MATCH (p:Person) RETURN none(p IN [1] WHERE p.nmae = 1) AS x", []),
    ("MATCH (p:Person) RETURN single(p IN [1] WHERE p.nmae = 1) AS x", []),
    ("MATCH (p:Person) RETURN reduce(p = 0, x IN [1] | p.nmae + x) AS x", []),
    ("MATCH (p:Person) RETURN reduce(s = 0, p IN [1] | s + p.nmae) AS x", []),
    ("MATCH (p:Person) RETURN [x IN [1] | [p IN [x] | p.nmae]] AS x", []),
    ("MATCH (p:Person) RETURN [p IN [1] | [y IN [p] | p.nmae]] AS x", []),
    ("MATCH (p:Person) RETURN [(p)-[:ACTED_IN]->(m:Movie) | [p IN [1] | p.nmae]] AS x", []),
    ("MATCH (p:Person) RETURN p AS q, count(*) AS c ORDER BY [p IN [1] | p.nmae]", []),
    ("MATCH (p:Person) RETURN DISTINCT p AS q ORDER BY [p IN [1] | p.nmae]", []),
    ("MATCH (p:Person) WITH p AS q, count(*) AS c WHERE any(p IN [1] WHERE p.nmae = 1) RETURN q", []),
    ("MATCH (p:Person) CALL { WITH p RETURN [p IN [1] | p.nmae] AS x } RETURN x", []),
    (
        "MATCH (p:Person) RETURN [p IN [1] | p.nmae] AS x UNION ALL "
        "MATCH (p:Person) RETURN [p IN [2] | p.nmae] AS x",
        [],
    ),
    # The outer variable, before and after the comprehension, in its list and in its initial value.
    (
        "MATCH (p:Person) RETURN [p IN [1] | p] AS x, p.nmae",
        [unknown_on("p", "nmae", "Person", "name")],
    ),
    ("MATCH (p:Person) RETURN [p IN [p.nmae] | p] AS x", [unknown_on("p", "nmae", "Person", "name")]),
    (
        "MATCH (p:Person) RETURN reduce(s = p.nmae, p IN [1] | s + p) AS x",
        [unknown_on("p", "nmae", "Person", "name")],
    ),
    ("MATCH (p:Person) RETURN [x IN [1] | p.nmae] AS x", [unknown_on("p", "nmae", "Person", "name")]),
    (
        "MATCH (p:Person) RETURN p AS q, count(*) AS c ORDER BY [x IN [1] | p.nmae]",
        [unknown_on("p", "nmae", "Person", "name")],
    ),
    (
        "MATCH (p:Person) CALL { WITH p RETURN [p IN [1] | p] AS x } RETURN p.nmae, x",
        [unknown_on("p", "nmae", "Person", "name")],
    ),
    # A pattern comprehension's variables are those of its pattern: a bound one is the outer
    # variable, a new one is bound inside only.
    (
        "MATCH (p:Person) RETURN [(p)-[:ACTED_IN]->(m:Movie) | p.nmae] AS x",
        [unknown_on("p", "nmae", "Person", "name")],
    ),
    (
        "MATCH (p:Person) RETURN [(p)-[:ACTED_IN]->(m:Movie) | m.titel] AS x",
        [unknown_on("m", "titel", "Movie", "title")],
    ),
    ("MATCH (p:Person) RETURN [(m:Movie) | m.title] AS x, m", [unbound("m")]),
    # A scoped variable is unbound after its comprehension.
    ("MATCH (p:Person) RETURN [x IN [1] | x] AS y, x", [unbound("x")]),
    ("MATCH (p:Person) RETURN [x IN [1] | x] AS y ORDER BY x", [unbound("x")]),
    ("MATCH (p:Person) RETURN any(x IN [1] WHERE x > 0) AS y, count(*) AS c ORDER BY x", [unbound("x")]),
    ("MATCH (p:Person) RETURN reduce(s = 0, x IN [1] | s + x) AS y, s", [unbound("s")]),
    # So is FOREACH's, for its body only.
    ("MATCH (p:Person), (m:Movie) FOREACH (p IN [m] | SET p.title = 'x')", []),
    ("MATCH (p:Person) FOREACH (p IN [1] | SET p.nmae = 1, p:Movie REMOVE p.x)", []),
    ("MATCH (p:Person) FOREACH (x IN [1] | FOREACH (p IN [x] | SET p.nmae = x))", []),
    ("MATCH (p:Person) FOREACH (p IN [1] | MERGE (m:Movie {title: p}) SET m.titel = p)", [
        unknown_on("m", "titel", "Movie", "title"),
    ]),
    ("MATCH (p:Person) FOREACH (x IN [1] | SET p.nmae = x)", [unknown_on("p", "nmae", "Person", "name")]),
    (
        "MATCH (p:Person) FOREACH (p IN [p.nmae] | SET p.x = 1)",
        [unknown_on("p", "nmae", "Person", "name")],
    ),
    (
        "MATCH (p:Person) FOREACH (p IN [1] | SET p.x = 1) SET p.nmae = 1",
        [unknown_on("p", "nmae", "Person", "name")],
    ),
    (
        "MATCH (p:Person) FOREACH (p IN [1] | FOREACH (x IN [p] | SET p.nmae = x)) SET p.brn = 1",
        [unknown_on("p", "brn", "Person", "born")],
    ),
    ("MATCH (p:Person) FOREACH (x IN [1] | SET x.nmae = 1) RETURN x", [unbound("x")]),
    (
        "MATCH (p:Person) RETURN COUNT { FOREACH (p IN [1] | SET p.nmae = 1) RETURN p.nmae } AS c",
        [unknown_on("p", "nmae", "Person", "name")],
    ),
]


# The values of a pattern's inline property maps are checked as any expression, in the scope of
# that pattern, in every kind of pattern.
PROPERTY_VALUE_CASES = [
    ("CREATE (b:Person {name: missing}) RETURN b", [unbound("missing")]),
    (
        "MATCH (a:Person) CREATE (a)-[:ACTED_IN]->(b:Movie {title: missing}) RETURN b",
        [unbound("missing")],
    ),
    ("MATCH (a:Person {name: missing}) RETURN a", [unbound("missing")]),
    ("MERGE (a:Person {name: missing})", [unbound("missing")]),
    ("MATCH (a:Person)-[r:ACTED_IN {roles: zz}]->(m:Movie) RETURN a", [unbound("zz")]),
    (
        "MATCH (n:Person) WHERE EXISTS { (n)-[:ACTED_IN]->(:Movie {title: zz}) } RETURN n",
        [unbound("zz")],
    ),
    (
        "MATCH (n:Person) RETURN [(n)-[:ACTED_IN]->(m:Movie {title: zz}) | m.title] AS t",
        [unbound("zz")],
    ),
    ("FOREACH (x IN [1] | CREATE (:Person {born: y}))", [unbound("y")]),
    ("MATCH (p:Person) WITH p.name AS n CREATE (:Movie {title: p.name})", [unbound("p")]),
    ("MATCH (a:Person) MERGE (b:Person {name: a.nmae})", [unknown_on("a", "nmae", "Person", "name")]),
    ("MATCH (p:Person) CREATE (m:Movie {title: p.nmae})", [unknown_on("p", "nmae", "Person", "name")]),
    (
        "MATCH (a:Person) OPTIONAL MATCH (a)-[:ACTED_IN]->(m:Movie {title: a.nmae}) RETURN m",
        [unknown_on("a", "nmae", "Person", "name")],
    ),
    (
        "MATCH (p:Person)-[r:ACTED_IN]->(m:Movie) MERGE (p)-[:ACTED_IN {roles: r.rols}]->(m)",
        [unknown_on_rel("r", "rols", "ACTED_IN", "roles")],
    ),
    (
        "MATCH (a:Person), (b:Person) MATCH p = shortestPath((a)-[:ACTED_IN*]-(b {name: zz})) "
        "RETURN p",
        [unbound("zz")],
    ),
    ("MATCH (a:Person), (b:Person) RETURN shortestPath((a)-[*]-(b {name: zz})) AS p", [unbound("zz")]),
    ("CREATE (:Person {name: {a: zz}.a})", [unbound("zz")]),
    # The pattern's own variables are bound in its values: those of a CREATE, an EXISTS, a
    # pattern comprehension, a FOREACH body's earlier CREATE; a FOREACH's variable is not bound
    # after it.
    (
        "CREATE (a:Person {name: 'x'}), (b:Person {name: a.nmae})",
        [unknown_on("a", "nmae", "Person", "name")],
    ),
    (
        "MATCH (n:Person) WHERE EXISTS { (n)-[:ACTED_IN]->(m:Movie {title: m.titel}) } RETURN n",
        [unknown_on("m", "titel", "Movie", "title")],
    ),
    (
        "MATCH (p:Person) RETURN [(p)-[:ACTED_IN]->(m:Movie {title: p.nmae}) | m.title] AS t",
        [unknown_on("p", "nmae", "Person", "name")],
    ),
    (
        "FOREACH (x IN [1] | CREATE (a:Person {name: 'a'}) CREATE (:Person {name: a.nmae}))",
        [unknown_on("a", "nmae", "Person", "name")],
    ),
    ("FOREACH (x IN [1] | CREATE (:Person {name: 'a'})) CREATE (:Person {name: x})", [unbound("x")]),
    # A UNION branch, a subquery and a WITH see what they see in their patterns too.
    (
        "MATCH (p:Person) RETURN p.name AS n UNION CREATE (m:Movie {title: p.name}) "
        "RETURN m.title AS n",
        [unbound("p")],
    ),
    (
        "MATCH (p:Person) CALL { CREATE (:Movie {title: p.nmae}) RETURN 1 AS one } RETURN one",
        [unknown_on("p", "nmae", "Person", "name")],
    ),
    (
        "MATCH (p:Person) RETURN COUNT { MATCH (m:Movie {title: p.nmae}) RETURN m } AS c",
        [unknown_on("p", "nmae", "Person", "name")],
    ),
    ("MATCH (p:Person) WITH p MATCH (m:Movie {title: p.name, released: q}) RETURN m", [unbound("q")]),
    # Valid, and stay so.
    ("MATCH (a:Person) MATCH (b:Person {name: a.name}) RETURN b", []),
    ("UNWIND $rows AS row MERGE (p:Person {name: row.name})", []),
    ("WITH 'Tom' AS n MATCH (p:Person {name: n}) RETURN p", []),
    ("MATCH (p:Person {name: $name}) RETURN p", []),
    ("FOREACH (x IN ['a'] | CREATE (:Person {name: x}))", []),
    ("CREATE (:Person $props)", []),
    ("RETURN [x IN ['a'] | [(p:Person {name: x}) | p.born]] AS t", []),
    ("MATCH (p:Person) WITH p.name AS name MERGE (q:Person {name: name}) RETURN q", []),
    ("MATCH (a:Person) MERGE (b:Person {name: a.name}) ON CREATE SET b.born = 1", []),
]


@pytest.mark.parametrize(
    "query, expected",
    PROPERTY_VALUE_CASES
    + RETURN_ORDER_BY_CASES
    + WITH_CASES
    + NARROW_CASES
    + AGGREGATE_CASES
    + AGGREGATE_INSIDE_CASES
    + CALL_CASES
    + SCOPED_VARIABLE_CASES,
)
def test_scope_errors(query, expected):
    assert errors(query) == expected
