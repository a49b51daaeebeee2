"""Semantic checks on paths that the main tables leave out: YIELD aliases, WITH chains,
subqueries with their own UNIONs, MERGE actions, relationship variables in SET, REMOVE and
pattern comprehensions, what counts as an aggregate, and the corrected query they lead to.
Each case is a query and the exact (code, message) findings it must produce, in order."""

import pytest

import quarlen

SCHEMA = {
    "nodes": {
        "Person": ["name", "age", "email"],
        "Company": ["name"],
    },
    "relationships": {
        "KNOWS": ("Person", "Person", ["since"]),
        "WORKS_AT": ("Person", "Company", ["since"]),
    },
}

_validator = quarlen.Quarlen(quarlen.Schema(SCHEMA["nodes"], SCHEMA["relationships"]))


def found(query):
    return [(d.code, d.message) for d in _validator.validate(query).diagnostics]


def unbound(name):
    return ("E501", f"Variable '{name}' is not bound in this scope")


def person_prop(var, key, hint=""):
    message = f"Unknown property '{key}' on variable '{var}' with label :Person"
    return ("E303", message + (f", did you mean .{hint}?" if hint else ""))


def knows_prop(var, key, hint=""):
    message = f"Unknown property '{key}' on variable '{var}' with relationship type :KNOWS"
    return ("E304", message + (f", did you mean .{hint}?" if hint else ""))


IN_SET = (
    "E602",
    "Aggregate function not allowed in SET context; aggregates are only valid in RETURN, WITH, "
    "or ORDER BY",
)
IN_WHERE = (
    "E602",
    "Aggregate function not allowed in MATCH WHERE context; aggregates are only valid in "
    "RETURN, WITH, or ORDER BY",
)
IN_DELETE = (
    "E602",
    "Aggregate function not allowed in DELETE context; aggregates are only valid in RETURN, "
    "WITH, or ORDER BY",
)
PERSN = ("E201", "Unknown node label: :Persn, did you mean :Person?")


def aggregate_in(context):
    return (
        "E602",
        f"Aggregate function not allowed in {context} context; aggregates are only valid in "
        "RETURN, WITH, or ORDER BY",
    )


SCOPE_CASES = [
    # YIELD binds the alias, fresh: the field name stays unbound and the old labels are gone.
    ("MATCH (n:Person) CALL db.x() YIELD m AS n RETURN n.nmae, m", [unbound("m")]),
    ("MATCH (n:Person) CALL db.x() YIELD a, b AS c RETURN a, b, c", [unbound("b")]),
    # Procedure arguments are not checked, but for an aggregate in one.
    ("MATCH (n:Person) CALL db.x(n.nmae, zz) YIELD a RETURN a", []),
    # Labels follow a variable through a chain of aliases; computed items lose them.
    (
        "MATCH (n:Person) WITH n AS m, n.name AS k WITH m AS x RETURN x.nmae, k",
        [person_prop("x", "nmae", "name"), unbound("k")],
    ),
    ("MATCH (n:Person) WITH n AS m ORDER BY m.nmae RETURN m", [person_prop("m", "nmae", "name")]),
    (
        "MATCH (:Person)-[r:KNOWS]->(:Person) WITH r AS k RETURN k.sinse",
        [knows_prop("k", "sinse", "since")],
    ),
    # UNWIND binds fresh, a later MATCH of the same part appends its label to the empty list.
    ("UNWIND [1] AS n MATCH (n:Person) RETURN n.nmae", [person_prop("n", "nmae", "name")]),
    # A nested FOREACH over the same name leaves it to the outer one, which releases it.
    (
        "MATCH (n:Person) FOREACH (x IN [1] | FOREACH (x IN [2] | SET n.age = x)) RETURN x",
        [unbound("x")],
    ),
    # A MERGE of a FOREACH body binds its variable for its own actions, with its label.
    (
        "FOREACH (x IN [1] | MERGE (m:Person {nmae: x}) ON CREATE SET m.agee = 1)",
        [
            ("E301", "Unknown property 'nmae' for node label :Person, did you mean .name?"),
            person_prop("m", "agee", "age"),
        ],
    ),
    # A UNION branch inside a CALL subquery starts from what the subquery sees, as the first
    # does; the first branch's m stays bound as a column.
    (
        "MATCH (n:Person) CALL { MATCH (m:Persn) RETURN m UNION MATCH (m:Person) RETURN n AS m } "
        "RETURN m",
        [PERSN],
    ),
    ("RETURN COUNT { RETURN 1 UNION RETURN x } AS c", [unbound("x")]),
    # A WITH inside the subquery narrows the scope for the subquery only: the enclosing
    # variables are bound after it again, with their labels.
    ("MATCH (a:Person)-[:KNOWS]->(b:Person) CALL { WITH a RETURN a.name AS x } RETURN b", []),
    (
        "MATCH (a:Person)-[:KNOWS]->(b:Person) CALL { WITH a RETURN a AS y } RETURN b.nmae",
        [person_prop("b", "nmae", "name")],
    ),
    ("MATCH (a:Person) CALL { WITH a RETURN b } RETURN a", [unbound("b")]),
    # EXISTS binds its path variable inside only.
    ("MATCH (n:Person) WHERE EXISTS { p = (n)-[:KNOWS]->(:Person) } RETURN n, p", [unbound("p")]),
    (
        "MATCH (n:Person) RETURN [(n)-[r:KNOWS]->(:Person) | r.sinse]",
        [knows_prop("r", "sinse", "since")],
    ),
]


PATTERN_CASES = [
    (
        "MATCH (:Person)-[r:KNOWS]->(:Person) SET r.sinse = 1 REMOVE r.x",
        [knows_prop("r", "sinse", "since"), knows_prop("r", "x")],
    ),
    # Each declared type of an alternative checks the map, then its endpoints.
    (
        "MATCH (a:Person)-[:KNOWS|WORKS_AT {sinse: 1}]->(b:Company) RETURN a",
        [
            ("E302", "Unknown property 'sinse' for relationship type :KNOWS, did you mean .since?"),
            (
                "E401",
                "Relationship :KNOWS expects target label :Person, but node has label(s): :Company",
            ),
            (
                "E302",
                "Unknown property 'sinse' for relationship type :WORKS_AT, did you mean .since?",
            ),
        ],
    ),
    ("MATCH (a:Person)-[:KNOWS $p]->(b:Person) RETURN a", []),
    # MERGE actions are checked like SET items: ON MATCH first, then ON CREATE.
    (
        "MERGE (n:Person) ON CREATE SET n.nmae = 1 ON MATCH SET n.agee = 2",
        [person_prop("n", "agee", "age"), person_prop("n", "nmae", "name")],
    ),
    (
        "MERGE (n:Person) ON CREATE SET n.age = count(*), n:Persn, n += {a: x}",
        [
            IN_SET,
            ("E202", "Unknown node label in SET: :Persn, did you mean :Person?"),
            unbound("x"),
        ],
    ),
]


EXPRESSION_CASES = [
    # Aggregates are found through negation, list elements, string and boolean operators,
    # null tests, powers and modulo.
    ("MATCH (n:Person) WHERE -sum(n.age) < 0 RETURN n", [IN_WHERE]),
    ("MATCH (n:Person) WHERE 1 IN [min(1)] RETURN n", [IN_WHERE]),
    ("MATCH (n:Person) WHERE n.name STARTS WITH max('a') XOR true RETURN n", [IN_WHERE]),
    ("MATCH (n:Person) WHERE count(n) IS NOT NULL RETURN n", [IN_WHERE]),
    ("MATCH (n:Person) WHERE 2 ^ count(n) % 2 = 0 RETURN n", [IN_WHERE]),
    # ... and through slices and the lists of comprehensions, quantifiers and REDUCE, and REDUCE's
    # initial value, which are evaluated once per row,
    ("MATCH (n:Person) WHERE any(x IN collect(n.age) WHERE x > 1) RETURN n", [IN_WHERE]),
    ("MATCH (n:Person) WHERE size([y IN collect(n.age) | y]) > 1 RETURN n", [IN_WHERE]),
    ("MATCH (n:Person) WHERE reduce(a = sum(1), x IN [1] | a + x) > 0 RETURN n", [IN_WHERE]),
    ("MATCH (n:Person) WHERE reduce(a = 0, x IN collect(1) | a + x) > 0 RETURN n", [IN_WHERE]),
    ("MATCH (n:Person) WHERE n.name IN collect(n.name)[1..] RETURN n", [IN_WHERE]),
    ("MATCH (n:Person) SET n.email = collect(n.name)[0..1]", [IN_SET]),
    ("MATCH (n:Person) DELETE [x IN collect(n) | x][0]", [IN_DELETE]),
    # ... while one in a part evaluated per element, or in a pattern's property map, is refused
    # for that form whatever the clause; a subquery aggregates on its own.
    ("MATCH (n:Person) WHERE all(x IN [1] WHERE count(x) > 0) RETURN n", [aggregate_in("quantifier")]),
    (
        "MATCH (n:Person) WHERE size([y IN [1] WHERE y < min(n.age)]) > 1 RETURN n",
        [aggregate_in("list comprehension")],
    ),
    ("MATCH (n:Person) SET n += {a: [x IN [1] | count(*)]}", [aggregate_in("list comprehension")]),
    (
        "MATCH (n:Person) WHERE reduce(a = 0, x IN [1] | a + count(x)) > 0 RETURN n",
        [aggregate_in("REDUCE")],
    ),
    (
        "MATCH (n:Person) WHERE size([(n)-[:KNOWS]->(m) | count(m)]) > 0 RETURN n",
        [aggregate_in("pattern comprehension")],
    ),
    (
        "MATCH (n:Person) WHERE EXISTS { (n)-[:KNOWS]->(:Person {age: count(*)}) } RETURN n",
        [aggregate_in("EXISTS")],
    ),
    ("MATCH (n:Person) WHERE size(COLLECT { MATCH (m:Person) RETURN count(m) }) > 0 RETURN n", []),
    # Only the top-level kind of SKIP and LIMIT is looked at; parentheses leave the literal.
    ("RETURN 1 SKIP -1.5 LIMIT -'a'", []),
    ("RETURN 1 SKIP (1.5)", [("E614", "SKIP expression must be an integer, got a float literal")]),
    # CASE: subject, then each WHEN before its THEN, then ELSE.
    (
        "MATCH (n:Person) RETURN CASE n.nmae WHEN n.agee THEN n.emial ELSE n.nam END",
        [
            person_prop("n", "nmae", "name"),
            person_prop("n", "agee", "age"),
            person_prop("n", "emial", "email"),
            person_prop("n", "nam", "name"),
        ],
    ),
    # A subscript with a string key is not a property read.
    ("MATCH (n:Person) RETURN n['nmae']", []),
    # DISTINCT on an aggregate is fine; its string literal is still refused.
    (
        "RETURN sum(DISTINCT 'x')",
        [
            (
                "E601",
                "Aggregate function sum() received a string literal; expected a numeric expression",
            )
        ],
    ),
]


@pytest.mark.parametrize("query, expected", SCOPE_CASES + PATTERN_CASES + EXPRESSION_CASES)
def test_findings(query, expected):
    assert found(query) == expected


FIXED_CASES = [
    # Suggestions from MERGE actions and relationship variables take part in the correction.
    ("MERGE (n:Person) ON MATCH SET n.agee = 2", "MERGE (n:Person) ON MATCH SET n.age = 2"),
    (
        "MATCH (:Person)-[r:KNOWS]->(:Person) RETURN r.sinse",
        "MATCH (:Person)-[r:KNOWS]->(:Person) RETURN r.since",
    ),
    # An alternative's two unknown types: the second, without a colon of its own, is renamed too.
    (
        "MATCH (a:Person)-[:KNOWZ|WORKS_ATT]-(b:Person) RETURN a",
        "MATCH (a:Person)-[:KNOWS|WORKS_AT]-(b:Person) RETURN a",
    ),
    # Directed, the renamed WORKS_AT would check its endpoints and find b no Company: a finding the
    # query did not have, so there is no correction.
    ("MATCH (a:Person)-[:KNOWZ|WORKS_ATT]->(b:Person) RETURN a", None),
    # The pairs nam -> name and nmae -> name: each renames its own written name, and neither
    # touches the name the other one wrote.
    (
        "MATCH (n:Person) RETURN n.nam, n.nmae",
        "MATCH (n:Person) RETURN n.name, n.name",
    ),
]


@pytest.mark.parametrize("query, fixed", FIXED_CASES)
def test_corrected_query(query, fixed):
    assert _validator.validate(query).fixed_query == fixed
