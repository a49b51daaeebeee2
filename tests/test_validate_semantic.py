"""Semantic checks, through Quarlen.validate: each case is a query and the exact
(code, message) findings it must produce, in order."""

import pytest
from support import diagnostic_codes, expected_codes, function_table

import quarlen

CODES = diagnostic_codes()

MOVIES = {
    "nodes": {
        "Person": ["name", "age", "email"],
        "Movie": ["title", "released", "tagline"],
        "Company": ["name"],
    },
    "relationships": {
        "ACTED_IN": ("Person", "Movie", ["roles"]),
        "DIRECTED": ("Person", "Movie", []),
        "KNOWS": ("Person", "Person", ["since"]),
        "WORKS_AT": ("Person", "Company", ["since"]),
    },
}

# A second schema for the name search: near names that tie or sit at the edge of the distance.
NEAR = {
    "nodes": {
        "Company": [],
        "Person": [],
        "Pet": [],
        "Movie": [],
        "Movies": [],
        "Straße": [],
        "ΟΔΟΣ": [],
    },
    "relationships": {"KNOW": ("Person", "Person", []), "KNOWN": ("Person", "Person", [])},
}

W101 = (
    "W101",
    "MATCH pattern contains disconnected parts that will produce a Cartesian product; "
    "add a relationship or shared variable to connect them",
)
W201 = (
    "W201",
    "MATCH contains an unlabeled node with no WHERE clause; this will scan all nodes in the graph",
)
W202 = (
    "W202",
    "Variable-length relationship without an upper bound ([*] or [*n..]) may cause unbounded traversal",
)


def unbound(name):
    return ("E501", f"Variable '{name}' is not bound in this scope")


_validators = {}


def validator(schema):
    key = id(schema)
    if key not in _validators:
        _validators[key] = quarlen.Quarlen(
            quarlen.Schema(schema["nodes"], schema["relationships"])
        )
    return _validators[key]


def found(query, schema=MOVIES):
    result = validator(schema).validate(query)
    diagnostics = result.diagnostics
    # The message lists follow the diagnostics, split by severity.
    assert result.errors == [d.message for d in diagnostics if d.severity == "error"]
    assert result.warnings == [d.message for d in diagnostics if d.severity == "warning"]
    if result.syntax_errors:
        assert result.semantic_errors == []
    else:
        assert result.semantic_errors == result.errors
    assert result.is_valid == (result.errors == [])
    for d in diagnostics:
        assert (d.code_name, d.severity) == CODES[d.code]
    return [(d.code, d.message) for d in diagnostics]


# ---------------------------------------------------------------- syntax

SYNTAX_CASES = [
    ("MATCH (n:Person) RETURN n", []),
    (
        "MATCH (n RETURN n",
        [("E101", " --> 1:10\n  |\n1 | MATCH (n RETURN n\n  |          ^---\n  |\n"
                  "  = expected node_labels or properties")],
    ),
]


@pytest.mark.parametrize("query, expected", SYNTAX_CASES)
def test_syntax_errors(query, expected):
    assert found(query) == expected


# ---------------------------------------------------------------- labels, types, properties

PATTERN_CASES = [
    ("MATCH (n:Person) RETURN n", []),
    ("MATCH (n:Persn) RETURN n", [("E201", "Unknown node label: :Persn, did you mean :Person?")]),
    ("MATCH (n:person) RETURN n", [("E201", "Unknown node label: :person, did you mean :Person?")]),
    ("MATCH (n:Xyz) RETURN n", [("E201", "Unknown node label: :Xyz")]),
    (
        "MATCH (n:Persn), (m:Persn) RETURN n, m",
        [
            ("E201", "Unknown node label: :Persn, did you mean :Person?"),
            ("E201", "Unknown node label: :Persn, did you mean :Person?"),
            W101,
        ],
    ),
    ("MATCH (n:`Person`) RETURN n", []),
    (
        "MATCH (a:Person)-[:KNOW]->(b:Person) RETURN a",
        [("E211", "Unknown relationship type: :KNOW, did you mean :KNOWS?")],
    ),
    ("MATCH (a:Person)-[:LIKES]->(b:Person) RETURN a", [("E211", "Unknown relationship type: :LIKES")]),
    (
        "MATCH (n:Person {nmae: 'x'}) RETURN n",
        [("E301", "Unknown property 'nmae' for node label :Person, did you mean .name?")],
    ),
    (
        "MATCH (n:Person:Xyz {nmae: 1}) RETURN n",
        [
            ("E201", "Unknown node label: :Xyz"),
            ("E301", "Unknown property 'nmae' for node label :Person, did you mean .name?"),
        ],
    ),
    (
        "MATCH (n:Person:Company {postcode: 1}) RETURN n",
        [
            ("E301", "Unknown property 'postcode' for node label :Person"),
            ("E301", "Unknown property 'postcode' for node label :Company"),
        ],
    ),
    ("MATCH (n:Person $props) RETURN n", []),
    ("MATCH (n:Person {}) RETURN n", []),
    ("MATCH (n:Xyz {nmae: 1}) RETURN n", [("E201", "Unknown node label: :Xyz")]),
    # The values of inline maps are checked as expressions, after the keys.
    ("MATCH (n:Person {name: m.x}) RETURN n", [unbound("m")]),
    (
        "MATCH (n:Person {nmae: zz}) RETURN n",
        [("E301", "Unknown property 'nmae' for node label :Person, did you mean .name?"), unbound("zz")],
    ),
    # A relationship's values come right after the keys of its first declared type, before its
    # endpoints; without a declared type, after the types.
    (
        "MATCH (a:Person)-[:KNOWS {sinse: zz}]->(b:Movie) RETURN a",
        [
            ("E302", "Unknown property 'sinse' for relationship type :KNOWS, did you mean .since?"),
            unbound("zz"),
            ("E401", "Relationship :KNOWS expects target label :Person, but node has label(s): :Movie"),
        ],
    ),
    (
        "MATCH (a:Person)-[:KNOWZ|KNOWS {sinse: zz}]->(b:Movie) RETURN a",
        [
            ("E211", "Unknown relationship type: :KNOWZ, did you mean :KNOWS?"),
            ("E302", "Unknown property 'sinse' for relationship type :KNOWS, did you mean .since?"),
            unbound("zz"),
            ("E401", "Relationship :KNOWS expects target label :Person, but node has label(s): :Movie"),
        ],
    ),
    (
        "MATCH (a:Movie)-[:KNOWZ {x: zz}]->(b:Movie) RETURN a",
        [("E211", "Unknown relationship type: :KNOWZ, did you mean :KNOWS?"), unbound("zz")],
    ),
    ("MATCH (a:Movie)-[r {x: zz}]->(b:Movie) RETURN r", [unbound("zz")]),
    # A value is checked in the scope of its pattern: the variable the pattern binds is bound.
    (
        "CREATE (n:Person {nmae: n.emial + x})",
        [
            ("E301", "Unknown property 'nmae' for node label :Person, did you mean .name?"),
            ("E303", "Unknown property 'emial' on variable 'n' with label :Person, did you mean .email?"),
            unbound("x"),
        ],
    ),
    (
        "MATCH (a:Person)-[r:KNOWS {sinse: 1}]->(b:Person) RETURN r",
        [("E302", "Unknown property 'sinse' for relationship type :KNOWS, did you mean .since?")],
    ),
    # An unknown type is reported once; its properties and endpoints are not looked at.
    (
        "MATCH (a:Movie)-[r:KNOWZ {x: 1}]->(b:Movie) RETURN r",
        [("E211", "Unknown relationship type: :KNOWZ, did you mean :KNOWS?")],
    ),
    # A relationship without a type gets no check at all.
    ("MATCH (a:Movie)-[r {x: 1}]->(b:Movie) RETURN r", []),
    (
        "MATCH (a:Person)-[:WORKS_AT]->(b:Person) RETURN a",
        [
            (
                "E401",
                "Relationship :WORKS_AT expects target label :Company, but node has label(s): :Person",
            )
        ],
    ),
    (
        "MATCH (a:Company)<-[:WORKS_AT]-(b:Company) RETURN a",
        [
            (
                "E401",
                "Relationship :WORKS_AT expects source label :Person, but node has label(s): :Company",
            )
        ],
    ),
    (
        "MATCH (a:Movie)-[:WORKS_AT]->(b:Movie) RETURN a",
        [
            (
                "E401",
                "Relationship :WORKS_AT expects source label :Person, but node has label(s): :Movie",
            ),
            (
                "E401",
                "Relationship :WORKS_AT expects target label :Company, but node has label(s): :Movie",
            ),
        ],
    ),
    # Incoming: the source is the node after the arrow, and its error still comes first.
    (
        "MATCH (a:Movie)<-[:WORKS_AT]-(b:Movie) RETURN a",
        [
            ("E401", "Relationship :WORKS_AT expects source label :Person, but node has label(s): :Movie"),
            ("E401", "Relationship :WORKS_AT expects target label :Company, but node has label(s): :Movie"),
        ],
    ),
    ("MATCH (a:Company)-[:WORKS_AT]-(b:Company) RETURN a", []),
    ("MATCH (a)-[:WORKS_AT]->(b:Xyz) RETURN a", [("E201", "Unknown node label: :Xyz"), W201]),
    ("MATCH (a:Person)-[:WORKS_AT]->(b:Company:Movie) RETURN a", []),
    (
        "MATCH (a:Person)-[:WORKS_AT]->(b:Movie:Xyz) RETURN a",
        [
            (
                "E401",
                "Relationship :WORKS_AT expects target label :Company, but node has label(s): :Movie, :Xyz",
            ),
            ("E201", "Unknown node label: :Xyz"),
        ],
    ),
    # One E401 per declared alternative type.
    (
        "MATCH (a:Company)-[:KNOWS|WORKS_AT]->(b:Company) RETURN a",
        [
            ("E401", "Relationship :KNOWS expects source label :Person, but node has label(s): :Company"),
            ("E401", "Relationship :KNOWS expects target label :Person, but node has label(s): :Company"),
            ("E401", "Relationship :WORKS_AT expects source label :Person, but node has label(s): :Company"),
        ],
    ),
    # The node before a step is the previous step's node.
    (
        "MATCH (a:Person)-[:ACTED_IN]->(m:Movie)-[:ACTED_IN]->(x:Movie) RETURN a",
        [("E401", "Relationship :ACTED_IN expects source label :Person, but node has label(s): :Movie")],
    ),
    # Walk order within a chain: node, relationship (type, map, endpoints), next node.
    (
        "MATCH (a:Persn)-[:KNOWS {sinse: 1}]->(b:Movie {titel: 1}) RETURN a",
        [
            ("E201", "Unknown node label: :Persn, did you mean :Person?"),
            ("E302", "Unknown property 'sinse' for relationship type :KNOWS, did you mean .since?"),
            ("E401", "Relationship :KNOWS expects target label :Person, but node has label(s): :Movie"),
            ("E301", "Unknown property 'titel' for node label :Movie, did you mean .title?"),
        ],
    ),
    ("CREATE (n:Persn)", [("E201", "Unknown node label: :Persn, did you mean :Person?")]),
    (
        "MERGE (n:Person {nmae: 'x'})",
        [("E301", "Unknown property 'nmae' for node label :Person, did you mean .name?")],
    ),
    # Property accesses on bound variables.
    (
        "MATCH (n:Person) RETURN n.nmae",
        [("E303", "Unknown property 'nmae' on variable 'n' with label :Person, did you mean .name?")],
    ),
    ("MATCH (n:Person) RETURN n.zzzzzz", [("E303", "Unknown property 'zzzzzz' on variable 'n' with label :Person")]),
    (
        "MATCH (:Person)-[r:KNOWS]->(:Person) RETURN r.sinse",
        [
            (
                "E304",
                "Unknown property 'sinse' on variable 'r' with relationship type :KNOWS, did you mean .since?",
            )
        ],
    ),
    ("RETURN x.nmae", [unbound("x")]),
    ("MATCH (n:Person) RETURN n.nmae.x", [("E303", "Unknown property 'nmae' on variable 'n' with label :Person, did you mean .name?")]),
    ("MATCH (n:Xyz) RETURN n.anything", [("E201", "Unknown node label: :Xyz")]),
    ("MATCH (n:Person) WHERE n.name = 'a' RETURN n.age, n.email", []),
    (
        "MATCH (n:Person:Person) RETURN n.nmae",
        [
            ("E303", "Unknown property 'nmae' on variable 'n' with label :Person, did you mean .name?"),
            ("E303", "Unknown property 'nmae' on variable 'n' with label :Person, did you mean .name?"),
        ],
    ),
    # A variable carrying two declared labels is checked against each.
    (
        "MATCH (n:Person:Movie) RETURN n.title",
        [("E303", "Unknown property 'title' on variable 'n' with label :Person")],
    ),
    # Labels accumulate over the patterns that bind a variable.
    (
        "MATCH (n:Movie) MATCH (n:Company) RETURN n.title",
        [("E303", "Unknown property 'title' on variable 'n' with label :Company")],
    ),
    # Later patterns append only names not yet in the list: Movie, then Company.
    (
        "MATCH (n:Movie) MATCH (n:Company:Movie) RETURN n.zzzzzzzz",
        [
            ("E303", "Unknown property 'zzzzzzzz' on variable 'n' with label :Movie"),
            ("E303", "Unknown property 'zzzzzzzz' on variable 'n' with label :Company"),
        ],
    ),
    # Node and relationship variables share one map.
    (
        "MATCH (r:Person)-[r:KNOWS]->(b:Person) RETURN r.since",
        [("E303", "Unknown property 'since' on variable 'r' with label :Person")],
    ),
    # SET and REMOVE.
    (
        "MATCH (n:Person) SET n.address.city = 1",
        [
            ("E303", "Unknown property 'address' on variable 'n' with label :Person"),
            ("E303", "Unknown property 'city' on variable 'n' with label :Person"),
        ],
    ),
    ("MATCH (n:Person) SET n:Persn", [("E202", "Unknown node label in SET: :Persn, did you mean :Person?")]),
    ("MATCH (n:Person) SET n:Person:Xyz", [("E202", "Unknown node label in SET: :Xyz")]),
    ("MATCH (n:Person) REMOVE n:Persn", [("E203", "Unknown node label in REMOVE: :Persn, did you mean :Person?")]),
    (
        "MATCH (n:Person) REMOVE n.nmae",
        [("E303", "Unknown property 'nmae' on variable 'n' with label :Person, did you mean .name?")],
    ),
    ("MATCH (n:Person) SET n = {nmae: 1}, n += {x: 1}", []),
    ("SET x.nmae = 1", [unbound("x")]),
    # MERGE actions are checked as SET items.
    (
        "MERGE (n:Person {name: 'a'}) ON CREATE SET n.nmae = 1 ON MATCH SET n:Persn",
        [
            ("E202", "Unknown node label in SET: :Persn, did you mean :Person?"),
            ("E303", "Unknown property 'nmae' on variable 'n' with label :Person, did you mean .name?"),
        ],
    ),
]


@pytest.mark.parametrize("query, expected", PATTERN_CASES)
def test_pattern_and_property_checks(query, expected):
    assert found(query) == expected


# ---------------------------------------------------------------- did-you-mean search

SEARCH_CASES = [
    ("MATCH (n:Persn) RETURN n", "Unknown node label: :Persn, did you mean :Person?"),
    ("MATCH (n:PERSON) RETURN n", "Unknown node label: :PERSON, did you mean :Person?"),
    # Pet is at distance 1, Person at 3.
    ("MATCH (n:Pert) RETURN n", "Unknown node label: :Pert, did you mean :Pet?"),
    # KNOW and KNOWN are both at distance 1; the smaller name wins.
    ("MATCH (a)-[:KNOWS]->(b) RETURN a", "Unknown relationship type: :KNOWS, did you mean :KNOW?"),
    # Movi: Movie at 1, Movies at 2.
    ("MATCH (n:Movi) RETURN n", "Unknown node label: :Movi, did you mean :Movie?"),
    # Mo is 3 bytes from Movie, as far as its own length: no suggestion (Movies is 4 away).
    ("MATCH (n:Mo) RETURN n", "Unknown node label: :Mo"),
    ("MATCH (n:M) RETURN n", "Unknown node label: :M"),
    ("MATCH (n:Compnyxx) RETURN n", "Unknown node label: :Compnyxx, did you mean :Company?"),
    ("MATCH (n:Compnyxxx) RETURN n", "Unknown node label: :Compnyxxx"),
    ("MATCH (n:Cmpnyx) RETURN n", "Unknown node label: :Cmpnyx, did you mean :Company?"),
    # The search compares names without their backticks; the message keeps them. Lower-casing
    # is full Unicode and the distance counts bytes: ß is two bytes, so `STRASSE` is 2 away from
    # Straße (ss to the two bytes of ß), `STRASSEXX` 4.
    ("MATCH (n:`STRASSE`) RETURN n", "Unknown node label: :`STRASSE`, did you mean :Straße?"),
    ("MATCH (n:`STRASSEXX`) RETURN n", "Unknown node label: :`STRASSEXX`"),
    ("MATCH (n:`STRAßE`) RETURN n", "Unknown node label: :`STRAßE`, did you mean :Straße?"),
    ("MATCH (n:`ΟΔΟΣXY`) RETURN n", "Unknown node label: :`ΟΔΟΣXY`, did you mean :ΟΔΟΣ?"),
    ("MATCH (n:`ΟΔΟΣXYZW`) RETURN n", "Unknown node label: :`ΟΔΟΣXYZW`"),
    ("MATCH (n:`οδοσ`) RETURN n", "Unknown node label: :`οδοσ`, did you mean :ΟΔΟΣ?"),
]


@pytest.mark.parametrize("query, message", SEARCH_CASES)
def test_name_search(query, message):
    assert [m for _, m in found(query, NEAR) if m.startswith("Unknown")] == [message]


# A candidate must be fewer edits away than the written name has characters (lowered), and at
# most 3: a short name is never "corrected" into an unrelated short one.
SHORT_NAME_CASES = [
    ("(n:Xyz)", "Unknown node label: :Xyz"),
    ("(n:Abc)", "Unknown node label: :Abc"),
    ("(n:X)", "Unknown node label: :X"),
    ("(n:Pt)", "Unknown node label: :Pt, did you mean :Pet?"),
    ("(n:pET)", "Unknown node label: :pET, did you mean :Pet?"),
    ("(n:Pez)", "Unknown node label: :Pez, did you mean :Pet?"),
    ("(n:Qxz)", "Unknown node label: :Qxz"),
    ("(n:Persn)", "Unknown node label: :Persn, did you mean :Person?"),
    ("(n:person)", "Unknown node label: :person, did you mean :Person?"),
    ("(n:Cmpnyx)", "Unknown node label: :Cmpnyx, did you mean :Company?"),
    ("()-[:KN]->()", "Unknown relationship type: :KN"),
    ("()-[:KNO]->()", "Unknown relationship type: :KNO, did you mean :KNOW?"),
    # ΟΔΟ is three characters, two edits (bytes) from ΟΔΟΣ.
    ("(n:`ΟΔΟ`)", "Unknown node label: :`ΟΔΟ`, did you mean :ΟΔΟΣ?"),
]


@pytest.mark.parametrize("pattern, message", SHORT_NAME_CASES)
def test_no_suggestion_as_far_as_the_name_is_long(pattern, message):
    assert [m for _, m in found(f"MATCH {pattern} RETURN 1", NEAR) if m.startswith("Unknown")] == [
        message
    ]


# The length that bounds the distance counts characters, the distance counts bytes: one character
# of several bytes changed is as far as a name of one character can be.
WIDE = {"nodes": {"犬": [], "Не": [], "Person": []}, "relationships": {}}

WIDE_CASES = [
    ("(n:`猫`)", "Unknown node label: :`猫`"),
    ("(n:`Да`)", "Unknown node label: :`Да`"),
    ("(n:`犬犬`)", "Unknown node label: :`犬犬`"),
    ("(n:`Нее`)", "Unknown node label: :`Нее`, did you mean :Не?"),
    ("(n:`нЕ`)", "Unknown node label: :`нЕ`, did you mean :Не?"),
    ("(n:Persn)", "Unknown node label: :Persn, did you mean :Person?"),
    ("(n:Pn)", "Unknown node label: :Pn"),
]


@pytest.mark.parametrize("pattern, message", WIDE_CASES)
def test_name_length_counts_characters(pattern, message):
    assert [m for _, m in found(f"MATCH {pattern} RETURN 1", WIDE)] == [message]


@pytest.mark.parametrize(
    "query, message",
    [
        ("MATCH (n:Person) RETURN n.ag", "Unknown property 'ag' on variable 'n' with label :Person, did you mean .age?"),
        ("MATCH (n:Person) RETURN n.x", "Unknown property 'x' on variable 'n' with label :Person"),
        ("MATCH (n:Person) RETURN n.xyz", "Unknown property 'xyz' on variable 'n' with label :Person"),
        ("MATCH (n:Person {eml: 1}) RETURN n", "Unknown property 'eml' for node label :Person, did you mean .email?"),
    ],
)
def test_short_property_names(query, message):
    assert [m for _, m in found(query)] == [message]


# ---------------------------------------------------------------- backticked names

# Backticks quote a name and are not part of it, wherever names are compared; the findings quote
# names as written.
BACKTICK_CASES = [
    ("MATCH (n:`Person`) RETURN n", []),
    ("MATCH (`n`:Person) RETURN n", []),
    ("MATCH (n:Person) RETURN `n`, `n`.name, n.`name`", []),
    ("MATCH (`my node`:Person) RETURN `my node`.name", []),
    (
        "MATCH (`a`:`Person` {`name`: 'x'})-[`r`:`KNOWS` {`since`: 1}]->(b:Person) "
        "RETURN a.`age`, `r`.since",
        [],
    ),
    ("MATCH (a:`Person`)-[:`WORKS_AT`]->(b:`Company`) RETURN a", []),
    ("MATCH (a:Person)-[:ACTED_IN|`DIRECTED`]->(m:Movie) RETURN m", []),
    ("MATCH (n:Person) SET `n`.`age` = 1, n:`Person` REMOVE n:`Company`, n.`email`", []),
    ("MATCH (n:Person) WITH `n` AS m RETURN `m`.name", []),
    ("UNWIND [1] AS `x` RETURN x", []),
    ("RETURN [`x` IN [1] | x], reduce(`a` = 0, y IN [1] | a + y)", []),
    ("CALL db.x() YIELD `y` RETURN y", []),
    # One variable, however it is written: its labels are merged, not repeated.
    (
        "MATCH (n:Person) MATCH (`n`:`Person`) RETURN n.nmae",
        [("E303", "Unknown property 'nmae' on variable 'n' with label :Person, did you mean .name?")],
    ),
    (
        "MATCH (`n`:`Person`) RETURN `n`.`nmae`",
        [("E303", "Unknown property '`nmae`' on variable '`n`' with label :`Person`, did you mean .name?")],
    ),
    (
        "MATCH (n:`Persn` {`nmae`: 1}) RETURN n",
        [("E201", "Unknown node label: :`Persn`, did you mean :Person?")],
    ),
    (
        "MATCH (n:`Person` {`nmae`: 1}) RETURN n",
        [("E301", "Unknown property '`nmae`' for node label :`Person`, did you mean .name?")],
    ),
    (
        "MATCH (a:Person)-[:`KNOWZ`]->(b:Person) RETURN a",
        [("E211", "Unknown relationship type: :`KNOWZ`, did you mean :KNOWS?")],
    ),
    (
        "MATCH (a:Person)-[r:`KNOWS` {`sinse`: 1}]->(b:Person) RETURN r.`sinse`",
        [
            ("E302", "Unknown property '`sinse`' for relationship type :`KNOWS`, did you mean .since?"),
            (
                "E304",
                "Unknown property '`sinse`' on variable 'r' with relationship type :`KNOWS`, "
                "did you mean .since?",
            ),
        ],
    ),
    (
        "MATCH (a:`Person`)-[:`WORKS_AT`]->(b:`Person`) RETURN a",
        [
            (
                "E401",
                "Relationship :`WORKS_AT` expects target label :Company, but node has label(s): :`Person`",
            )
        ],
    ),
    # The case of a backticked name still counts.
    ("MATCH (n:`person`) RETURN n", [("E201", "Unknown node label: :`person`, did you mean :Person?")]),
    ("MATCH (n:Person) RETURN `N`", [unbound("`N`")]),
    ("RETURN `x`", [unbound("`x`")]),
    ("MATCH (n:Person) WITH n.name AS `x` RETURN n", [unbound("n")]),
    ("MATCH (a:Person) RETURN a AS x, a.name AS `x`", [("E502", "Duplicate projection name '`x`' in RETURN/WITH")]),
    ("MATCH (a:Person) WITH `a`, a RETURN a", [("E502", "Duplicate projection name 'a' in RETURN/WITH")]),
    # A shared variable connects the parts of a MATCH however it is written.
    ("MATCH (a:Person), (`a`:Person)-[:KNOWS]->(b:Person) RETURN a", []),
    ("MATCH (n:Person) FOREACH (`x` IN [1] | SET n.age = x) RETURN x", [unbound("x")]),
]


@pytest.mark.parametrize("query, expected", BACKTICK_CASES)
def test_backticked_names(query, expected):
    assert found(query) == expected


# A doubled backtick between the quotes stands for one.
TICKED = {"nodes": {"A`B": ["x`y"]}, "relationships": {"R`S": ("A`B", "A`B", [])}}

DOUBLED_BACKTICK_CASES = [
    ("MATCH (n:`A``B` {`x``y`: 1})-[:`R``S`]->(m:`A``B`) RETURN n.`x``y`", []),
    ("MATCH (`n``m`:`A``B`) RETURN `n``m`.`x``y`", []),
    (
        "MATCH (n:`A``B`) RETURN n.`x``z`",
        [("E303", "Unknown property '`x``z`' on variable 'n' with label :`A``B`, did you mean .x`y?")],
    ),
    ("MATCH (n:`A``C`) RETURN n", [("E201", "Unknown node label: :`A``C`, did you mean :A`B?")]),
    ("MATCH (n:`A`) RETURN n", [("E201", "Unknown node label: :`A`")]),
    ("MATCH (`n``m`:`A``B`) RETURN `n`", [unbound("`n`")]),
]


@pytest.mark.parametrize("query, expected", DOUBLED_BACKTICK_CASES)
def test_doubled_backticks(query, expected):
    assert found(query, TICKED) == expected


def test_unknown_keys_of_one_map_in_any_order():
    # The map's iteration order is not defined; each key gets its finding.
    assert sorted(found("MATCH (n:Person {nmae: 1, aeg: 2}) RETURN n")) == [
        ("E301", "Unknown property 'aeg' for node label :Person, did you mean .age?"),
        ("E301", "Unknown property 'nmae' for node label :Person, did you mean .name?"),
    ]
    # Every key is checked before any value, whatever the order.
    findings = found("MATCH (n:Person {nmae: x, aeg: y}) RETURN n")
    assert sorted(findings[:2]) == [
        ("E301", "Unknown property 'aeg' for node label :Person, did you mean .age?"),
        ("E301", "Unknown property 'nmae' for node label :Person, did you mean .name?"),
    ]
    assert sorted(findings[2:]) == [unbound("x"), unbound("y")]


@pytest.mark.parametrize(
    "query, expected",
    [
        (
            "MATCH (n:Persn {nmae: 1}) RETURN n",
            (":Persn", ":Person", "Replace :Persn with :Person"),
        ),
        (
            "MATCH (n:Person {nmae: 1}) RETURN n",
            ("nmae", "name", "Replace property 'nmae' with 'name'"),
        ),
        ("MATCH (n:Xyz) RETURN n", (None, None, None)),
        # The original is the text as written, backticks and all, so that it can be found.
        (
            "MATCH (n:`Persn`) RETURN n",
            (":`Persn`", ":Person", "Replace :`Persn` with :Person"),
        ),
        (
            "MATCH (n:Person) RETURN n.`nmae`",
            ("`nmae`", "name", "Replace property '`nmae`' with 'name'"),
        ),
    ],
)
def test_suggestion_fields(query, expected):
    d = validator(MOVIES).validate(query).diagnostics[0]
    assert (d.suggestion_original, d.suggestion_replacement, d.suggestion_description) == expected


# ---------------------------------------------------------------- performance warnings

WARNING_CASES = [
    ("MATCH (a:Person), (b:Movie) RETURN a, b", [W101]),
    ("MATCH (a), (b) RETURN a, b", [W101, W201]),
    ("MATCH (a:Person)-[:KNOWS]->(b:Person), (b:Person)-[:ACTED_IN]->(c:Movie) RETURN c", []),
    ("MATCH (a:Person), (b:Person), (a:Person)-[:KNOWS]->(b:Person) RETURN a", [W101]),
    ("MATCH ()-[:KNOWS]->(), (x:Person) RETURN x", [W101, W201]),
    ("MATCH p = (a:Person), (b:Person)-[:KNOWS]->(c:Person) RETURN p", [W101]),
    # The path variable alone joins the two parts.
    ("MATCH p = (a:Person), (b:Person)-[:KNOWS]->(p:Person) RETURN a", []),
    ("MATCH (a:Person)-[r:KNOWS]->(b:Person), ()-[r]->() RETURN a", [W201]),
    ("MATCH (a:Person), (b:Movie), (c:Company) RETURN a", [W101]),
    ("MATCH (n) RETURN n", [W201]),
    ("MATCH (n) WHERE n.x = 1 RETURN n", []),
    ("OPTIONAL MATCH (n) RETURN n", [W201]),
    ("MATCH (n:Person)-[:KNOWS]->(m) RETURN m", [W201]),
    ("MATCH (n:Person)-[:KNOWS*]->(m:Person) WHERE n.name = 'a' RETURN m", [W202]),
    ("MATCH (n)-[:KNOWS*]->(m) RETURN m", [W201, W202]),
    ("MATCH (n:Person)-[:KNOWS*2..]->(m:Person) RETURN m", [W202]),
    ("MATCH (n:Person)-[:KNOWS*..]->(m:Person) RETURN m", [W202]),
    ("MATCH (n:Person)-[:KNOWS*..5]->(m:Person) RETURN m", []),
    ("MATCH (n:Person)-[:KNOWS*3]->(m:Person) RETURN m", []),
    ("MATCH (n:Person)-[:KNOWS*1..3]->(m:Person) RETURN m", []),
    ("MATCH (n:Person)-[:KNOWS*]->(m:Person)-[:KNOWS*]->(o:Person) RETURN o", [W202, W202]),
    ("CREATE (n)", []),
    ("CREATE (a), (b)", []),
    ("MERGE (a)-[:KNOWS*]->(b)", []),
    ("MATCH (n:Person) WHERE EXISTS { (a), (b) } RETURN n", []),
    ("MATCH (n:Person) RETURN COUNT { MATCH (a), (b) RETURN a } AS c", [W101, W201]),
    ("MATCH (n:Person) RETURN [(n)-[:KNOWS*]->(m) | m]", []),
    # Order within one MATCH: pattern checks, WHERE, then W101, W201, W202.
    (
        "MATCH (a:Persn)-[:KNOWS*]->(b), (c) RETURN a",
        [("E201", "Unknown node label: :Persn, did you mean :Person?"), W101, W201, W202],
    ),
    (
        "MATCH (a)-[:KNOWS*]->(b), (c) WHERE count(a) > x RETURN a",
        [
            (
                "E602",
                "Aggregate function not allowed in MATCH WHERE context; aggregates are only valid "
                "in RETURN, WITH, or ORDER BY",
            ),
            unbound("x"),
            W101,
            W202,
        ],
    ),
]


@pytest.mark.parametrize("query, expected", WARNING_CASES)
def test_performance_warnings(query, expected):
    assert found(query) == expected


# ---------------------------------------------------------------- scopes

SCOPE_CASES = [
    ("RETURN x", [unbound("x")]),
    ("MATCH (a:Person) WHERE b.name = 'x' MATCH (b:Person) RETURN a, b", []),
    ("MATCH (n:Person) WITH n.name AS name RETURN n", [unbound("n")]),
    ("MATCH (n:Person) WITH n.name AS name RETURN name", []),
    (
        "MATCH (n:Person) WITH n AS m RETURN m.nmae",
        [("E303", "Unknown property 'nmae' on variable 'm' with label :Person, did you mean .name?")],
    ),
    ("MATCH (n:Person) WITH * RETURN n.name", []),
    (
        "MATCH (n:Person) WITH * RETURN n.nmae",
        [("E303", "Unknown property 'nmae' on variable 'n' with label :Person, did you mean .name?")],
    ),
    # A RETURN's ORDER BY sees its aliases; a WITH's ORDER BY, SKIP, LIMIT and WHERE see its
    # aliases and what was bound before it.
    ("MATCH (n:Person) RETURN n.name AS x ORDER BY x", []),
    ("MATCH (n:Person) WITH n.name AS x ORDER BY x RETURN x", []),
    ("MATCH (n:Person) WITH n.name AS x ORDER BY n.age RETURN x", []),
    ("MATCH (n:Person) WITH n.name AS x WHERE n.age > 1 RETURN x", []),
    ("MATCH (n:Person) WITH n.name AS x SKIP n LIMIT x RETURN x", []),
    ("MATCH (n:Person) WITH n.name AS x WHERE n.age > 1 RETURN n", [unbound("n")]),
    # A WITH's own parts are checked in the order ORDER BY, SKIP, LIMIT, WHERE.
    (
        "MATCH (n:Person) WITH n.name AS x ORDER BY a SKIP b LIMIT c WHERE d RETURN x",
        [unbound("a"), unbound("b"), unbound("c"), unbound("d")],
    ),
    # The WITH items are checked in the scope before the projection.
    ("MATCH (n:Person) WITH n, x AS y RETURN y", [unbound("x")]),
    # A later item with the same name replaces the earlier one in the projection.
    (
        "MATCH (n:Person), (m:Movie) WITH n AS k, m AS k RETURN k.title",
        [
            W101,
            ("E502", "Duplicate projection name 'k' in RETURN/WITH"),
        ],
    ),
    (
        "MATCH (n:Person), (m:Movie) WITH m AS k, n AS k RETURN k.title",
        [
            W101,
            ("E502", "Duplicate projection name 'k' in RETURN/WITH"),
            ("E303", "Unknown property 'title' on variable 'k' with label :Person"),
        ],
    ),
    ("MATCH (n:Person) WITH n.name AS n RETURN n.nmae", []),
    ("MATCH (n:Person) WITH n MATCH (n)-[:KNOWS]->(m:Person) RETURN m", [W201]),
    ("MATCH (n:Person) WITH n MATCH (m:Person) WITH m RETURN n", [unbound("n")]),
    ("MATCH (a) RETURN a UNION MATCH (b) RETURN a", [W201, W201, unbound("a")]),
    ("MATCH (a:Person) RETURN a UNION ALL MATCH (b:Person) RETURN b", []),
    # A UNION branch leaves nothing behind for the next one.
    ("MATCH (a:Person) RETURN a UNION MATCH (b:Person) RETURN b UNION RETURN b", [unbound("b")]),
    ("MATCH (a:Person) CALL { MATCH (b:Person) RETURN b } RETURN a, b", []),
    ("CALL { RETURN 1 AS x } RETURN x", []),
    ("CALL { RETURN 1 AS x } RETURN y", [unbound("y")]),
    ("MATCH (a:Person) CALL { RETURN a.nmae AS x } RETURN a", [
        ("E303", "Unknown property 'nmae' on variable 'a' with label :Person, did you mean .name?")
    ]),
    ("CALL util.labels() YIELD label RETURN label", []),
    ("CALL db.x() YIELD node AS n RETURN n", []),
    ("CALL db.x() YIELD node AS n RETURN node", [unbound("node")]),
    ("CALL db.x(y)", []),
    ("UNWIND [1, 2] AS x RETURN x", []),
    ("UNWIND xs AS x RETURN x", [unbound("xs")]),
    # UNWIND rebinds with an empty list: property reads are no longer checked.
    ("MATCH (n:Person) UNWIND [1] AS n RETURN n.nmae", []),
    ("MATCH p = (a:Person)-[:KNOWS]->(b:Person) RETURN p.nmae, nodes(p)", []),
    ("CREATE (n:Person {name: 'a'}) RETURN n.nmae", [
        ("E303", "Unknown property 'nmae' on variable 'n' with label :Person, did you mean .name?")
    ]),
    ("MATCH (n:Person) DELETE m", [unbound("m")]),
    ("MATCH (n:Person) DETACH DELETE n", []),
    # FOREACH binds its variable for the body only; a CREATE or MERGE of the body binds its
    # variables for itself and the body's later clauses, nested bodies included, and they are
    # gone after the FOREACH.
    ("MATCH (n:Person) FOREACH (x IN [1, 2] | SET n.age = x)", []),
    ("MATCH (n:Person) FOREACH (x IN [1, 2] | SET n.age = x) RETURN x", [unbound("x")]),
    ("MATCH (n:Person) FOREACH (x IN xs | CREATE (m:Person)) RETURN n", [unbound("xs")]),
    ("MATCH (n:Person) FOREACH (n IN [1] | SET n.nmae = 1) RETURN n.nmae", [
        ("E303", "Unknown property 'nmae' on variable 'n' with label :Person, did you mean .name?"),
    ]),
    ("FOREACH (x IN [1] | FOREACH (y IN [x] | SET y.p = x))", []),
    ("MATCH (n:Person) FOREACH (x IN [n] | SET x.nmae = 1, x:Person REMOVE x.p, x:Movie)", []),
    ("MATCH (n:Person) FOREACH (i IN [1] | MERGE (m:Person {name: i}) SET m.nmae = 1)", [
        ("E303", "Unknown property 'nmae' on variable 'm' with label :Person, did you mean .name?"),
    ]),
    ("MATCH (n:Person) FOREACH (i IN [1] | CREATE (m:Person {name: i}) SET m.nmae = 1)", [
        ("E303", "Unknown property 'nmae' on variable 'm' with label :Person, did you mean .name?"),
    ]),
    ("MATCH (n:Person) FOREACH (i IN [1] | CREATE (m:Person {name: i}) SET m.name = i REMOVE m.age)", []),
    ("MATCH (n:Person) FOREACH (i IN [1] | MERGE (m:Person) ON MATCH SET m.age = i SET m:Movie)", []),
    ("FOREACH (i IN [1] | CREATE p = (a:Person)-[r:ACTED_IN]->(b:Movie) SET r.role = i, p.x = i)", [
        ("E304", "Unknown property 'role' on variable 'r' with relationship type :ACTED_IN, did you mean .roles?"),
    ]),
    (
        "FOREACH (i IN [1] | CREATE (m:Person) FOREACH (j IN [i] | MERGE (k:Movie) SET m.nmae = j, k.titel = j))",
        [
            ("E303", "Unknown property 'nmae' on variable 'm' with label :Person, did you mean .name?"),
            ("E303", "Unknown property 'titel' on variable 'k' with label :Movie, did you mean .title?"),
        ],
    ),
    ("FOREACH (i IN [1] | SET m.name = i CREATE (m:Person))", [unbound("m")]),
    ("FOREACH (i IN [1] | FOREACH (j IN [i] | CREATE (m:Person)) SET m.name = i)", [unbound("m")]),
    ("MATCH (n:Person) FOREACH (i IN [1] | CREATE (m:Person)) SET m.name = 1", [unbound("m")]),
    ("MATCH (n:Person) FOREACH (i IN [1] | MERGE (m:Person)) RETURN m", [unbound("m")]),
    # SET and REMOVE write through a variable that must be bound: one E501 per item, where the
    # item stands, and the item's other checks as for a bound one.
    ("MATCH (n:Person) SET x.name = 1 RETURN n", [unbound("x")]),
    ("MATCH (n:Person) REMOVE x.name RETURN n", [unbound("x")]),
    ("MATCH (n:Person) SET x:Person RETURN n", [unbound("x")]),
    ("MATCH (n:Person) REMOVE x:Person RETURN n", [unbound("x")]),
    ("MATCH (n:Person) SET x = {name: 1} RETURN n", [unbound("x")]),
    ("MATCH (n:Person) SET x += {name: 1} RETURN n", [unbound("x")]),
    ("MERGE (n:Person {name: 'x'}) ON MATCH SET x.name = 1", [unbound("x")]),
    ("MERGE (n:Person {name: 'x'}) ON CREATE SET x:Person, n.name = 1", [unbound("x")]),
    (
        "MATCH (n:Person) SET x.nmae = count(*), y:Persn, x = z REMOVE y.p, n.nmae, x:Person",
        [
            unbound("x"),
            ("E602", "Aggregate function not allowed in SET context; aggregates are only valid in RETURN, WITH, or ORDER BY"),
            unbound("y"),
            ("E202", "Unknown node label in SET: :Persn, did you mean :Person?"),
            unbound("x"),
            unbound("z"),
            unbound("y"),
            ("E303", "Unknown property 'nmae' on variable 'n' with label :Person, did you mean .name?"),
            unbound("x"),
        ],
    ),
    ("MATCH (n:Person) SET n.name = 1, n:Person, n = {name: 1}, n += {name: 1} REMOVE n.name, n:Person", []),
    ("MERGE (n:Person {name: 'x'}) ON MATCH SET n.name = 1 ON CREATE SET n:Person", []),
    ("MATCH (n:Person) SET `x`.name = 1", [unbound("`x`")]),
    ("MATCH (n:Person) SET `n`.name = 1 REMOVE `n`:Person", []),
    # A target bound by a later clause of the part is bound: the part's bindings come first.
    ("MATCH (n:Person) SET m.nmae = 1 CREATE (m:Person) RETURN n", [
        ("E303", "Unknown property 'nmae' on variable 'm' with label :Person, did you mean .name?"),
    ]),
    ("MATCH (n:Person) REMOVE m:Person MERGE (m:Movie) RETURN n", []),
    ("MATCH (n:Person) FOREACH (i IN [1] | SET m.nmae = i) MERGE (m:Person)", [
        ("E303", "Unknown property 'nmae' on variable 'm' with label :Person, did you mean .name?"),
    ]),
    # A subquery's own variable that is not a column, or one a WITH leaves behind, is unbound.
    (
        "MATCH (n:Person) CALL { MATCH (m:Person) RETURN count(m) AS c } SET m.name = c RETURN n",
        [unbound("m")],
    ),
    ("MATCH (n:Person) CALL { WITH n MATCH (m:Movie) RETURN m.title AS t } SET m += {title: t}", [unbound("m")]),
    ("MATCH (n:Person)-[:KNOWS]->(m:Person) WITH n SET m.name = 1 RETURN n", [unbound("m")]),
    ("MATCH (n:Person)-[:KNOWS]->(m:Person) WITH n AS k REMOVE n:Person RETURN k", [unbound("n")]),
    ("MATCH (n:Person) CALL { WITH n SET k:Person } RETURN n", [unbound("k")]),
    # Comprehensions, quantifiers and REDUCE.
    ("RETURN [x IN [1, 2] WHERE x > 1 | x * 2]", []),
    ("RETURN [x IN [1, 2] | x], x", [unbound("x")]),
    ("RETURN [x IN x | x]", [unbound("x")]),
    ("RETURN all(x IN [1] WHERE x > 0), any(y IN [1] WHERE y > z)", [unbound("z")]),
    ("RETURN none(x IN [1] WHERE x > 0), single(x IN [1] WHERE x > 0), x", [unbound("x")]),
    ("RETURN reduce(acc = 0, y IN [1, 2] | acc + y)", []),
    ("RETURN reduce(acc = acc, y IN [y] | acc + y)", [unbound("acc"), unbound("y")]),
    ("RETURN reduce(acc = 0, y IN [1] | acc + y), acc, y", [unbound("acc"), unbound("y")]),
    # A scoped variable hides an outer one of the same name: it is the list element, without its
    # labels, and the outer one is as it was after the comprehension.
    ("MATCH (n:Person) RETURN [n IN [1] | n.nmae], n.name", []),
    (
        "MATCH (n:Person) RETURN [n IN [1] | n], n.nmae",
        [("E303", "Unknown property 'nmae' on variable 'n' with label :Person, did you mean .name?")],
    ),
    # Pattern comprehensions and EXISTS bind their variables inside only.
    ("MATCH (n:Person) RETURN [(n)-[:KNOWS]->(m:Person) WHERE m.age > 1 | m.name]", []),
    ("MATCH (n:Person) RETURN [(n)-[:KNOWS]->(m:Person) | m.name], m", [unbound("m")]),
    (
        "MATCH (n:Person) RETURN [(n)-[:KNOWS]->(m:Movie) | m.nmae]",
        [
            ("E401", "Relationship :KNOWS expects target label :Person, but node has label(s): :Movie"),
            ("E303", "Unknown property 'nmae' on variable 'm' with label :Movie"),
        ],
    ),
    ("MATCH (n:Person) WHERE EXISTS { (n)-[:KNOWS]->(m) } RETURN n", []),
    ("MATCH (n:Person) WHERE EXISTS { (n)-[:KNOWS]->(m) } RETURN m", [unbound("m")]),
    ("MATCH (n:Person) WHERE EXISTS { (n)-[:KNOWZ]->(m:Persn) } RETURN n", [
        ("E211", "Unknown relationship type: :KNOWZ, did you mean :KNOWS?"),
        ("E201", "Unknown node label: :Persn, did you mean :Person?"),
    ]),
    ("MATCH (n:Person) RETURN COUNT { MATCH (n:Person)-[:KNOWS]->(m:Person) RETURN m } AS c", []),
    ("MATCH (n:Person) RETURN COUNT { MATCH (n:Person)-[:KNOWS]->(m:Person) } AS c, m", [unbound("m")]),
    # The subquery sees the enclosing scope.
    (
        "MATCH (n:Person) RETURN COUNT { MATCH (m:Person) WHERE m.age > n.agee } AS c",
        [("E303", "Unknown property 'agee' on variable 'n' with label :Person, did you mean .age?")],
    ),
    ("MATCH (n:Person) RETURN COLLECT { MATCH (m:Person) RETURN m.nmae } AS c, m", [
        ("E303", "Unknown property 'nmae' on variable 'm' with label :Person, did you mean .name?"),
        unbound("m"),
    ]),
    (
        "MATCH (a:Person), (b:Person) RETURN shortestPath((a)-[:KNOWS*]->(b:Movie))",
        [
            W101,
            ("E401", "Relationship :KNOWS expects target label :Person, but node has label(s): :Movie"),
        ],
    ),
    ("RETURN shortestPath((a)-[:KNOWS]->(b))", []),
    # Aliases and duplicate names.
    ("MATCH (a:Person), (b:Person), (c:Person) RETURN a AS x, b AS x, c AS x", [
        W101,
        ("E502", "Duplicate projection name 'x' in RETURN/WITH"),
        ("E502", "Duplicate projection name 'x' in RETURN/WITH"),
    ]),
    ("MATCH (a:Person) RETURN a, a", [("E502", "Duplicate projection name 'a' in RETURN/WITH")]),
    ("MATCH (a:Person) RETURN a.name, a.name", []),
    ("MATCH (a:Person) RETURN a.name AS a, a", [("E502", "Duplicate projection name 'a' in RETURN/WITH")]),
    ("MATCH (a:Person) WITH a, a RETURN a", [("E502", "Duplicate projection name 'a' in RETURN/WITH")]),
    ("MATCH (a:Person) RETURN *", []),
]


@pytest.mark.parametrize("query, expected", SCOPE_CASES)
def test_scopes(query, expected):
    assert found(query) == expected


# ---------------------------------------------------------------- expressions

E602 = "Aggregate function not allowed in {} context; aggregates are only valid in RETURN, WITH, or ORDER BY"


def aggregate_in(context):
    return ("E602", E602.format(context))


EXPRESSION_CASES = [
    # Function names and arity.
    ("RETURN toUpper('a', 'b')", [("E603", "Function toUpper() expects 1 argument(s), got 2")]),
    ("RETURN substring('a')", [("E603", "Function substring() expects 2-3 argument(s), got 1")]),
    ("RETURN coalesce()", [("E603", "Function coalesce() expects at least 1 argument(s), got 0")]),
    ("RETURN rand(1)", [("E603", "Function rand() expects 0 argument(s), got 1")]),
    ("RETURN date(), round(1.5, 1), coalesce(1, 2, 3, 4)", []),
    ("RETURN COUNT(1), count(1), Count(1)", []),
    ("RETURN util.sum(x)", [
        ("W103", "Unknown function util.sum(); if this is a user-defined function, ignore this warning"),
        unbound("x"),
    ]),
    ("RETURN frobnicate(DISTINCT 1, 2, 3)", [
        ("W103", "Unknown function frobnicate(); if this is a user-defined function, ignore this warning"),
    ]),
    # The arguments are checked after the call's own findings.
    ("RETURN toUpper(x, y)", [
        ("E603", "Function toUpper() expects 1 argument(s), got 2"),
        unbound("x"),
        unbound("y"),
    ]),
    ("RETURN toLower(DISTINCT 'A')", [
        ("W104", "DISTINCT is used with non-aggregate function toLower(); DISTINCT only has meaning with aggregate functions"),
    ]),
    ("RETURN count(DISTINCT 1), collect(DISTINCT 1)", []),
    ("RETURN toUpper(DISTINCT 'a', 'b')", [
        ("E603", "Function toUpper() expects 1 argument(s), got 2"),
        ("W104", "DISTINCT is used with non-aggregate function toUpper(); DISTINCT only has meaning with aggregate functions"),
    ]),
    ("RETURN sum('x')", [("E601", "Aggregate function sum() received a string literal; expected a numeric expression")]),
    ("RETURN percentileCont('a', 'b')", [
        ("E601", "Aggregate function percentileCont() received a string literal; expected a numeric expression"),
        ("E601", "Aggregate function percentileCont() received a string literal; expected a numeric expression"),
    ]),
    ("RETURN AVG('x', 'y')", [
        ("E603", "Function AVG() expects 1 argument(s), got 2"),
        ("E601", "Aggregate function AVG() received a string literal; expected a numeric expression"),
        ("E601", "Aggregate function AVG() received a string literal; expected a numeric expression"),
    ]),
    ("RETURN min('x'), max('x'), collect('x'), count('x'), sum($p), sum(1 + 'a')", []),
    ("RETURN stdev('x'), stdevp('x'), percentileDisc(1, 'x')", [
        ("E601", "Aggregate function stdev() received a string literal; expected a numeric expression"),
        ("E601", "Aggregate function stdevp() received a string literal; expected a numeric expression"),
        ("E601", "Aggregate function percentileDisc() received a string literal; expected a numeric expression"),
    ]),
    # Pagination.
    ("RETURN 1 SKIP 'a'", [("E611", "SKIP expression must be an integer, got a string literal")]),
    ("RETURN 1 LIMIT 'a'", [("E611", "LIMIT expression must be an integer, got a string literal")]),
    ("RETURN 1 SKIP true", [("E612", "SKIP expression must be an integer, got a boolean literal")]),
    ("RETURN 1 LIMIT NULL", [("E613", "LIMIT expression must be an integer, got NULL")]),
    ("RETURN 1 LIMIT 1.5", [("E614", "LIMIT expression must be an integer, got a float literal")]),
    ("RETURN 1 SKIP 1.5 LIMIT false", [
        ("E614", "SKIP expression must be an integer, got a float literal"),
        ("E612", "LIMIT expression must be an integer, got a boolean literal"),
    ]),
    ("RETURN 1 SKIP 0 LIMIT -1", []),
    ("RETURN 1 LIMIT $n", []),
    ("RETURN 1 LIMIT 2 + 3", []),
    ("RETURN 1 LIMIT toInteger('1.5')", []),
    ("RETURN 1 LIMIT x", [unbound("x")]),
    ("MATCH (n:Person) WITH n LIMIT 'a' RETURN n", [("E611", "LIMIT expression must be an integer, got a string literal")]),
    # Aggregates in forbidden places; the E602 comes before the expression's own findings.
    ("MATCH (n:Person) WHERE count(n) > 1 RETURN n", [aggregate_in("MATCH WHERE")]),
    ("MATCH (n:Person) WHERE count(*) > x RETURN n", [aggregate_in("MATCH WHERE"), unbound("x")]),
    ("MATCH (n:Person) WITH n WHERE count(n) > 1 RETURN n", [aggregate_in("WITH WHERE")]),
    ("MATCH (n:Person) DELETE collect(n)", [aggregate_in("DELETE")]),
    ("MATCH (n:Person) SET n.age = sum(1)", [aggregate_in("SET")]),
    ("MATCH (n:Person) SET n = {a: max(1)}, n += {b: min(1)}", [aggregate_in("SET"), aggregate_in("SET")]),
    ("MATCH (n:Person) SET n.nmae = count(*)", [
        ("E303", "Unknown property 'nmae' on variable 'n' with label :Person, did you mean .name?"),
        aggregate_in("SET"),
    ]),
    ("MATCH (n:Person) RETURN count(n) ORDER BY count(n)", []),
    ("UNWIND collect(1) AS x RETURN x", [aggregate_in("UNWIND")]),
    # An E602 found late stands before what its expression or form reported first, warnings
    # included, and the error list follows.
    (
        "MATCH (n) WHERE foo(1) AND [x IN [1] | bar(x) + count(*)] = [] AND max(1) > 0 RETURN n",
        [
            aggregate_in("MATCH WHERE"),
            ("W103", "Unknown function foo(); if this is a user-defined function, ignore this warning"),
            aggregate_in("list comprehension"),
            ("W103", "Unknown function bar(); if this is a user-defined function, ignore this warning"),
        ],
    ),
    # What counts as containing an aggregate.
    ("MATCH (n:Person) WHERE count(*) + 1 > 0 RETURN n", [aggregate_in("MATCH WHERE")]),
    ("MATCH (n:Person) WHERE CASE WHEN true THEN max(1) END RETURN n", [aggregate_in("MATCH WHERE")]),
    ("MATCH (n:Person) WHERE toUpper(collect(1)[0]) = 'A' RETURN n", [aggregate_in("MATCH WHERE")]),
    ("MATCH (n:Person) WHERE foo(SUM(1)) RETURN n", [
        aggregate_in("MATCH WHERE"),
        ("W103", "Unknown function foo(); if this is a user-defined function, ignore this warning"),
    ]),
    ("MATCH (n:Person) WHERE NOT ({a: [avg(1)]}.a IS NULL) RETURN n", [aggregate_in("MATCH WHERE")]),
    ("MATCH (n:Person) WHERE size([y IN collect(1) | y]) > 0 RETURN n", [aggregate_in("MATCH WHERE")]),
    ("MATCH (n:Person) WHERE size([1, 2][..count(*)]) > 0 RETURN n", [aggregate_in("MATCH WHERE")]),
    ("MATCH (n:Person) WHERE COUNT { MATCH (m:Person) RETURN count(m) } > 0 RETURN n", []),
    # Maps, CASE, lists, subscripts and slices are walked.
    ("RETURN {a: x}, {b: [y]}", [unbound("x"), unbound("y")]),
    ("RETURN CASE a WHEN b THEN c ELSE d END", [unbound("a"), unbound("b"), unbound("c"), unbound("d")]),
    ("RETURN a[b], c[d..e], f[..g]", [unbound(v) for v in "abcdefg"]),
    ("RETURN -a + b * c ^ d / e % f - g", [unbound(v) for v in "abcdefg"]),
    ("RETURN a IS NULL OR b IS NOT NULL AND NOT c XOR d =~ 'x'", [unbound(v) for v in "abcd"]),
    ("RETURN a IN b, c STARTS WITH d, e ENDS WITH f, g CONTAINS h", [unbound(v) for v in "abcdefgh"]),
    ("RETURN a = b, a <> b, a < b, a <= b, a > b, a >= b", [unbound(v) for v in "ab" * 6]),
    ("RETURN $param, 1, 1.5, 'a', true, null, count(*)", []),
]


@pytest.mark.parametrize("query, expected", EXPRESSION_CASES)
def test_expression_checks(query, expected):
    assert found(query) == expected


# ---------------------------------------------------------------- the function table

# name, minimum, maximum (None: no upper bound), aggregate, numeric aggregate
FUNCTIONS = function_table()


def call(name, n, distinct=False):
    args = ", ".join(["1"] * n)
    return f"RETURN {name}({'DISTINCT ' if distinct else ''}{args})"


def expected_count(low, high):
    if high is None:
        return f"at least {low}"
    return str(low) if low == high else f"{low}-{high}"


@pytest.mark.parametrize("name, low, high, aggregate, numeric", FUNCTIONS)
def test_function_table(name, low, high, aggregate, numeric):
    allowed = range(low, (high if high is not None else low + 3) + 1)
    for n in allowed:
        assert found(call(name, n)) == [], n
    refused = [n for n in (low - 1, (high or 0) + 1) if n >= 0 and n not in allowed]
    for n in refused:
        expected = f"Function {name}() expects {expected_count(low, high)} argument(s), got {n}"
        assert found(call(name, n)) == [("E603", expected)], n
    # Upper case finds the same row.
    assert found(call(name.upper(), low)) == []
    n = max(low, 1)
    if high is None or n <= high:
        w104 = (
            "W104",
            f"DISTINCT is used with non-aggregate function {name}(); "
            "DISTINCT only has meaning with aggregate functions",
        )
        assert found(call(name, n, distinct=True)) == ([] if aggregate else [w104])
    where = f"MATCH (n:Person) WHERE {name}({', '.join(['1'] * low)}) RETURN n"
    assert (aggregate_in("MATCH WHERE") in found(where)) == aggregate
    if low > 0:
        string_arg = (
            "E601",
            f"Aggregate function {name}() received a string literal; expected a numeric expression",
        )
        assert (string_arg in found(call(name, low).replace("(1", "('x'", 1))) == numeric


def test_every_code_is_covered():
    assert sorted(set(CODES) - expected_codes()) == []


# ---------------------------------------------------------------- corrected queries

FIXED_CASES = [
    ("MATCH (n:Persn) RETURN n", "MATCH (n:Person) RETURN n"),
    # Every occurrence changes, the pair is applied once.
    ("MATCH (a:Persn), (b:Persn) RETURN a, b", "MATCH (a:Person), (b:Person) RETURN a, b"),
    # A property key is replaced where it stands as a key, not inside the string literal; the
    # pair comes twice and is applied once.
    (
        "MATCH (n:Person {nam: 'nam'}) RETURN n.nam",
        "MATCH (n:Person {name: 'nam'}) RETURN n.name",
    ),
    # Label, type and property fixes together, longest original first.
    (
        "MATCH (a:Persn)-[r:KNOWS {sinse: 1}]->(b:Person)-[:ACTED_IM]->(:Movie) RETURN b.nmae",
        "MATCH (a:Person)-[r:KNOWS {since: 1}]->(b:Person)-[:ACTED_IN]->(:Movie) RETURN b.name",
    ),
    ("MATCH (n:Person) SET n:Persn REMOVE n:Compny", "MATCH (n:Person) SET n:Person REMOVE n:Company"),
    # A label written after a blank is still a label after its colon.
    ("MATCH (n: Persn) RETURN n", "MATCH (n: Person) RETURN n"),
    # A type after the bar of an alternative, without a colon of its own, is replaced too.
    (
        "MATCH (a:Person)-[:ACTED_IN|DIRECTD]->(m:Movie) RETURN m",
        "MATCH (a:Person)-[:ACTED_IN|DIRECTED]->(m:Movie) RETURN m",
    ),
    # A key of an inline map and a property read in its value are renamed alike.
    (
        "MATCH (a:Person) MERGE (b:Person {nmae: a.nmae})",
        "MATCH (a:Person) MERGE (b:Person {name: a.name})",
    ),
    # One error without a suggestion spoils the correction.
    ("MATCH (n:Persn) RETURN x", None),
    ("MATCH (a:Person) MERGE (b:Person {nmae: zz})", None),
    ("MATCH (n:Xyz) RETURN n", None),
    ("MATCH (n:Persn) RETURN n LIMIT 'a'", None),
    # Warnings neither need nor block a correction.
    ("MATCH (n) RETURN n", None),
    ("MATCH (n), (m:Persn) RETURN n, m", "MATCH (n), (m:Person) RETURN n, m"),
    ("MATCH (n RETURN n", None),
]


# The correction replaces whole names in the places where they are names of the finding's kind,
# never text inside literals, comments, longer names or replaced names.
NAME_FIX_CASES = [
    # nam -> name, the string literal and the longer name stay.
    (
        "MATCH (p:Person) WHERE p.nam = 'Vietnam' RETURN p.nam AS nam_x",
        "MATCH (p:Person) WHERE p.name = 'Vietnam' RETURN p.name AS nam_x",
    ),
    (
        "MATCH (p:Person) WHERE p.nam = \"nam\" /* p.nam */ RETURN p // p.nam\n",
        "MATCH (p:Person) WHERE p.name = \"nam\" /* p.nam */ RETURN p // p.nam\n",
    ),
    # Blanks and comments between the colon or dot and the name.
    (
        "MATCH (a:/* x */Persn)-[: // x\nKNWS]->(b:Person) RETURN b. nmae",
        "MATCH (a:/* x */Person)-[: // x\nKNOWS]->(b:Person) RETURN b. name",
    ),
    ("MATCH (a:Person)-[:ACTED_IN|:DIRECTD]->(m:Movie) RETURN m", "MATCH (a:Person)-[:ACTED_IN|:DIRECTED]->(m:Movie) RETURN m"),
    # A label's pair renames labels only: the variable and the property of the same text stay.
    ("MATCH (Persn:Persn) RETURN Persn", "MATCH (Persn:Person) RETURN Persn"),
    ("MATCH (n:Person) SET n.nmae = {nmae: 1} RETURN nmae", None),
    # The key of a map literal is no property of a label: it keeps its name.
    ("MATCH (n:Person) SET n.nmae = {nmae: 1} RETURN n", "MATCH (n:Person) SET n.name = {nmae: 1} RETURN n"),
    # Backticked names are found as written.
    ("MATCH (n:`Person`) SET n:`Persn` RETURN n.`nmae`", "MATCH (n:`Person`) SET n:Person RETURN n.name"),
    (
        "MATCH (n:`Persn`), (m:Persn) RETURN n, m",
        "MATCH (n:Person), (m:Person) RETURN n, m",
    ),
]


@pytest.mark.parametrize("query, fixed", NAME_FIX_CASES)
def test_corrected_query_replaces_names(query, fixed):
    assert validator(MOVIES).validate(query).fixed_query == fixed


def test_corrected_query_leaves_a_name_it_wrote():
    # :Per -> :Pet and :Persn -> :Person; a textual replacement made the second one :Petson.
    result = validator(NEAR).validate("MATCH (a:Per)-->(b:Persn) RETURN a, b")
    assert [(d.suggestion_original, d.suggestion_replacement) for d in result.diagnostics][:2] == [
        (":Per", ":Pet"),
        (":Persn", ":Person"),
    ]
    assert result.fixed_query == "MATCH (a:Pet)-->(b:Person) RETURN a, b"


# A suggestion renames the written name only where its finding is: a key after a dot only on a
# variable whose label (type) the finding names, a map key only in the inline map of a pattern
# with that label (type), never a key of a map literal. Person and Dog share no key, and M
# declares nmb: the same written name can have two different corrections.
WHERE_CASES = [
    ("MATCH (p:Person), (d:Dog) RETURN p.nam, d.nam", "MATCH (p:Person), (d:Dog) RETURN p.name, d.nam"),
    ("MATCH (p:Person) RETURN p.nam, {nam: 1} AS m", "MATCH (p:Person) RETURN p.name, {nam: 1} AS m"),
    ("MATCH (p:Person), (m:M) RETURN p.nme, m.nme", "MATCH (p:Person), (m:M) RETURN p.name, m.nmb"),
    ("MATCH (p:Person), (m:M) WHERE m.nme = p.nme RETURN m.nme", "MATCH (p:Person), (m:M) WHERE m.nmb = p.name RETURN m.nmb"),
    # Inline maps: the node's own label decides, a map in a value is a map literal.
    (
        "MATCH (p:Person {nam: 1}), (d:Dog {nam: 2}) RETURN p",
        "MATCH (p:Person {name: 1}), (d:Dog {nam: 2}) RETURN p",
    ),
    ("CREATE (p:Person {nam: {nam: 1}})", "CREATE (p:Person {name: {nam: 1}})"),
    ("MATCH (a:Dog)-[r:OWNS {sinse: 1}]->(b:Dog) RETURN r.sinse, {sinse: 2}", "MATCH (a:Dog)-[r:OWNS {since: 1}]->(b:Dog) RETURN r.since, {sinse: 2}"),
    # SET and REMOVE targets are checked, and renamed, key by key.
    ("MATCH (p:Person), (d:Dog) SET p.nam = 1, d.nam = 2 REMOVE p.nam", "MATCH (p:Person), (d:Dog) SET p.name = 1, d.nam = 2 REMOVE p.name"),
    # A variable with no declared label is not checked, so its key stays.
    ("MATCH (p:Person) UNWIND [1] AS x RETURN p.nam, x.nam", "MATCH (p:Person) UNWIND [1] AS x RETURN p.name, x.nam"),
    # Labels: every reported writing, and only those.
    ("MATCH (a:Persn) WITH a MATCH (b:Persn) SET b:Persn RETURN a, b", "MATCH (a:Person) WITH a MATCH (b:Person) SET b:Person RETURN a, b"),
    # Two labels that suggest different keys for one writing: left as written, the other finding
    # stays, and nothing new appears.
    ("MATCH (n:Person:M) RETURN n.nme", "MATCH (n:Person:M) RETURN n.nme"),
    # A rename that would bring a finding the query did not have gives no correction: renaming
    # :Persn makes p.nmae a read of a Person; renaming nam for Person would take it from Dog.
    ("MATCH (p:Persn) RETURN p.nmae", None),
    ("MATCH (n:Person:Dog) RETURN n.nam", None),
    # The same through a relationship variable: one type declares the written key, the other
    # suggests a key the first lacks.
    ("MATCH (a:Dog)-[r:OWNS]->(b:Dog) RETURN r.sinse", "MATCH (a:Dog)-[r:OWNS]->(b:Dog) RETURN r.since"),
    ("MATCH (a:Dog)-[r:OWNS|LIKES]->(b:Dog) RETURN r.sinse", None),
]

WHERE = {
    "nodes": {"Person": ["name", "born"], "Dog": ["nam", "age"], "M": ["nmb"]},
    "relationships": {"OWNS": ("Dog", "Dog", ["since"]), "LIKES": ("Dog", "Dog", ["sinse"])},
}


@pytest.mark.parametrize("query, fixed", WHERE_CASES)
def test_corrected_query_renames_where_the_finding_is(query, fixed):
    v = validator(WHERE)
    result = v.validate(query)
    assert result.fixed_query == fixed
    if fixed is not None:
        had = {(d.code, d.message) for d in result.diagnostics}
        assert {(d.code, d.message) for d in v.validate(fixed).diagnostics} <= had


# Schema names a query must write between backticks: a blank, a dash, a backtick, a leading digit.
QUOTED = {
    "nodes": {"Movie Star": ["first-name"], "2ndPlace": []},
    "relationships": {"ACTS`IN": ("Movie Star", "Movie Star", ["role"])},
}

QUOTED_FIX_CASES = [
    ("MATCH (n:MovieStar) RETURN n", ":Movie Star", "MATCH (n:`Movie Star`) RETURN n"),
    (
        "MATCH (n:`Movie Star`) SET n:MovieStr RETURN n",
        ":Movie Star",
        "MATCH (n:`Movie Star`) SET n:`Movie Star` RETURN n",
    ),
    (
        "MATCH (n:`Movie Star`) RETURN n.firstname",
        "first-name",
        "MATCH (n:`Movie Star`) RETURN n.`first-name`",
    ),
    (
        "CREATE (n:`Movie Star` {first_name: 1})",
        "first-name",
        "CREATE (n:`Movie Star` {`first-name`: 1})",
    ),
    ("MATCH (a)-[:ACTSIN]->(b) RETURN a", ":ACTS`IN", "MATCH (a)-[:`ACTS``IN`]->(b) RETURN a"),
    (
        "MATCH (a)-[:`ACTS``IN`|ACTS_IN]->(b) RETURN a",
        ":ACTS`IN",
        "MATCH (a)-[:`ACTS``IN`|`ACTS``IN`]->(b) RETURN a",
    ),
    ("MATCH (n:ndPlace) RETURN n", ":2ndPlace", "MATCH (n:`2ndPlace`) RETURN n"),
]


@pytest.mark.parametrize("query, replacement, fixed", QUOTED_FIX_CASES)
def test_corrected_query_quotes_names(query, replacement, fixed):
    result = validator(QUOTED).validate(query)
    (error,) = [d for d in result.diagnostics if d.severity == "error"]
    # The suggestion and its message give the bare name; only the corrected query quotes it.
    assert error.suggestion_replacement == replacement
    assert error.message.endswith(replacement.lstrip(":") + "?")
    assert result.fixed_query == fixed
    again = validator(QUOTED).validate(fixed)
    assert again.syntax_errors == []
    assert error.code not in [d.code for d in again.diagnostics]


# The corrected query is checked as the text it is: a renamed name that keeps its form (plain or
# between backticks) is read where the old one stood, one that changes form may run into the text
# beside it. `order` is a reserved word, a name after a dot.
FORMS = {
    "nodes": {"Person": ["name", "order"], "Movie Star": ["x"]},
    "relationships": {"ACTED_IN": ("Person", "Person", ["roles"])},
}

FORM_CASES = [
    ("MATCH (a:Persn)-[:ACTED_INN]->(b:Person) RETURN a.name", "MATCH (a:Person)-[:ACTED_IN]->(b:Person) RETURN a.name"),
    ("MATCH (n:Person) RETURN n.ordr", "MATCH (n:Person) RETURN n.order"),
    ("MATCH (n:`Movie Sta`) RETURN n.x", "MATCH (n:`Movie Star`) RETURN n.x"),
    ("MATCH (n:MovieStar) RETURN n.x", "MATCH (n:`Movie Star`) RETURN n.x"),
    ("MATCH (n:`Persn`) RETURN n", "MATCH (n:Person) RETURN n"),
    # Written plain, the name would run into the word after it: the correction does not parse.
    ("MATCH (n:Person) SET n:`Persn`RETURN n", None),
    ("MATCH (n:Person) RETURN n.`nmae`AS x", None),
    # A key renamed onto one the map writes already: one entry, as the builder makes of it.
    ("CREATE (n:Person {nmae: 1, name: 2})", "CREATE (n:Person {name: 1, name: 2})"),
    # A label that, renamed, brings a property check the query did not have.
    ("MATCH (a:Persn)-[:ACTED_INN]->(b:Person) RETURN a.nmae", None),
]


@pytest.mark.parametrize("query, fixed", FORM_CASES)
def test_corrected_query_read_as_written(query, fixed):
    v = validator(FORMS)
    result = v.validate(query)
    assert result.fixed_query == fixed
    if fixed is not None:
        again = v.validate(fixed)
        assert again.syntax_errors == []
        assert {(d.code, d.message) for d in again.diagnostics} <= {
            (d.code, d.message) for d in result.diagnostics
        }


@pytest.mark.parametrize("query, fixed", FIXED_CASES)
def test_corrected_query(query, fixed):
    result = validator(MOVIES).validate(query)
    assert result.fixed_query == fixed
    if fixed is not None:
        # The correction names only declared things.
        assert validator(MOVIES).validate(fixed).errors == [] or fixed == query
