"""Reserved words where no keyword can stand, literal words that run on into names, the number
forms, CASE WHEN (...), and how the generator writes names that are reserved words or need
backticks."""

import pytest

from quarlen import CypherGenerator, Quarlen, Schema
from support import refusal

AFTER_ITEM = (
    "EOI, union_clause, order_clause, skip_clause, limit_clause, or_kw, xor_kw, and_kw, "
    "comparison_op, or postfix_op"
)
IN_CASE = "or_kw, xor_kw, and_kw, comparison_op, or postfix_op"


ACCEPTED = {
    "reserved words as names": [
        "MATCH (a)-[:CONTAINS]->(b) RETURN a",
        "MATCH (m:Match) RETURN m",
        "MATCH (f) RETURN f.end",
        "MATCH (n) RETURN n.count",
        "RETURN {set: 1}",
        "MATCH (n) SET n.limit = 1",
        "MATCH (n:Order:Return)-[:WHERE|:WITH|IN]->(m) RETURN n.`match`, m.null.true",
        "MATCH (n {end: 1, return: 2}) REMOVE n.end, n:Match SET n:Set",
        "RETURN count(*) AS count ORDER BY count DESC",
        "MATCH (any)-[single]->(none) RETURN any, single, none",
        "WITH [1] AS count UNWIND count AS any RETURN any(x IN count WHERE x = any)",
        "RETURN count(x), count(*), COUNT { MATCH (a) RETURN a }, none(x IN xs WHERE x)",
    ],
    "literal words": [
        "WITH 1 AS nullable RETURN nullable",
        "MATCH (n) RETURN n.x AS trueCount",
        "UNWIND xs AS null_id RETURN null_id",
        "RETURN falsePositives, TRUE_, null1",
        "RETURN null, TRUE AND false, NOT null",
    ],
    "numbers": [
        "RETURN 1E8, 2e-3, 3E+2, .5, .5e3, 0e0",
        "RETURN 1.5e3, 1., 1.e3, 0x1F, 0o17",
        "RETURN xs[1..3], xs[1..], xs[0..-1], xs[1 ..3], xs[1...3]",
        "RETURN xs[.5..], xs[...5], xs[1....3]",
        "MATCH (a)-[*1..3]->(b) RETURN a",
    ],
    "CASE WHEN": [
        "RETURN CASE WHEN (a > 1) THEN 1 END",
        "RETURN CASE WHEN(a) THEN 1 WHEN (b) THEN 2 ELSE 3 END",
        "RETURN CASE x WHEN 1 THEN 2 END",
        "RETURN CASE WHEN a > 1 THEN 1 END",
        # A WHEN followed by "(" and no branch after it is still a call as the subject.
        "RETURN CASE WHEN(x) WHEN 1 THEN 2 END",
    ],
    "backticked names": [
        "MATCH (n:`a``b`)-[:`two words`]->(m:``) RETURN n.`x``y`, {`1st`: 1}",
    ],
}

# (query, line:column, expected rules)
REFUSED = {
    "reserved words as names": [
        ("WITH 1 AS limit RETURN limit", "1:11", "variable"),
        ("MATCH (return) RETURN 1", "1:8", "node_labels, properties, or variable"),
        ("UNWIND [1] AS end RETURN 1", "1:15", "variable"),
        ("MATCH (n) RETURN n.x AS null", "1:25", "variable"),
        ("MATCH (n:Person:) RETURN n", "1:17", "label_name"),
        ("RETURN {count 1}", "1:9", "property_key_value_pair"),
        ("RETURN count(*) AS count ORDER BY count(", "1:41", "not_expr"),
        ("RETURN any(x IN xs WHERE)", "1:25", "not_expr"),
    ],
    "literal words": [
        # A literal's word glued to the next word is one name.
        ("RETURN nullAS x", "1:15", AFTER_ITEM),
        ("RETURN trueAND false", "1:16", AFTER_ITEM),
        ("WITH 1 AS null RETURN 1", "1:11", "variable"),
    ],
    "numbers": [
        ("RETURN 1e", "1:9", AFTER_ITEM),
        ("RETURN 2e-", "1:9", AFTER_ITEM),
        ("RETURN 1.5e", "1:11", AFTER_ITEM),
        ("RETURN .e3", "1:8", "not_expr"),
        ("RETURN .", "1:8", "not_expr"),
        ("RETURN 1.5.5", "1:12", "property_key_name"),
        ("RETURN 0x1F.5", "1:13", "property_key_name"),
        ("RETURN xs[1..2..3]", "1:16", "property_key_name"),
        # The digits before ".." are an integer, so no float takes a property lookup there.
        ("RETURN 1..p.name", "1:10", "property_key_name"),
    ],
    "CASE WHEN": [
        ("RETURN CASE WHEN (a > 1) 1 END", "1:26", IN_CASE),
        ("RETURN CASE WHEN THEN 1 END", "1:18", "not_expr"),
        ("RETURN CASE WHEN (a) THEN 1", "1:28", IN_CASE),
        ("RETURN CASE END", "1:13", "not_expr"),
        # WHEN run on into a name is a subject, and no WHEN follows it.
        ("RETURN CASE WHENx > 1 THEN 1 END", "1:23", IN_CASE),
    ],
    "backticked names": [
        ("RETURN `a``", "1:8", "not_expr"),
    ],
}


@pytest.mark.parametrize(
    "query", [q for group in ACCEPTED.values() for q in group]
)
def test_accepted(query):
    assert refusal(query) is None


@pytest.mark.parametrize(
    "query, position, expected", [c for group in REFUSED.values() for c in group]
)
def test_near_misses_stay_refused(query, position, expected):
    assert refusal(query) == (position, expected)


def test_validation_reads_reserved_words_as_schema_names():
    schema = Schema({"Match": ["end", "count"]}, {"CONTAINS": ("Match", "Match", ["limit"])})
    result = Quarlen(schema).validate(
        "MATCH (a:Match)-[r:CONTAINS]->(b:Match) WHERE r.limit > 1 "
        "WITH a.end AS finish, b.count AS count RETURN finish, count"
    )
    assert result.is_valid and result.diagnostics == []


# --- Generated queries: names are written bare where the grammar reads them bare.

def test_generator_backticks_names_that_need_it():
    schema = Schema(
        {"two words": ["e-mail"], "Match": ["end"]},
        {"1st": ("two words", "Match", []), "CONTAINS": ("Match", "Match", [])},
    )
    queries = set()
    for seed in range(40):
        gen = CypherGenerator(schema, seed=seed)
        queries.update(gen.generate(kind) for kind in ("match_where_return", "create_relationship"))
    assert 'MATCH (n:`two words`) WHERE n.`e-mail` = "Alice" RETURN n.`e-mail`' in queries
    assert 'MATCH (n:Match) WHERE n.end = "Alice" RETURN n.end' in queries
    assert "MATCH (a:`two words`),(b:Match) CREATE (a)-[r:`1st`]->(b) RETURN r" in queries
    assert "MATCH (a:Match),(b:Match) CREATE (a)-[r:CONTAINS]->(b) RETURN r" in queries


def test_generator_doubles_backticks_inside_names():
    gen = CypherGenerator(Schema({"a`b": ["`"]}, {}), seed=3)
    assert gen.generate("aggregation") == "MATCH (n:`a``b`) RETURN count(n.````) AS result"
