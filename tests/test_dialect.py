"""The accepted dialect as Python sees it: where a refused text fails (line, column and the
expected rules, through validate and parse_query alike), and words and bounds read around
comments, which must never count."""

import pytest

from quarlen import Quarlen, Schema, parse_query
from support import refusal

SCHEMA = Schema({"Person": ["name", "age"]}, {"KNOWS": ("Person", "Person", ["since"])})

AFTER_ITEM = (
    "EOI, union_clause, order_clause, skip_clause, limit_clause, or_kw, xor_kw, and_kw, "
    "comparison_op, or postfix_op"
)
AFTER_LIMIT = "EOI, union_clause, or_kw, xor_kw, and_kw, comparison_op, or postfix_op"


@pytest.fixture(scope="module")
def validator():
    return Quarlen(SCHEMA)


# (query, line, column, the displayed line, the expected rules)
REFUSED = [
    # Where the statement begins; leading blanks move the column.
    ("", 1, 1, "", "statement"),
    ("   FOO", 1, 4, "   FOO", "statement"),
    # A keyword where a name belongs names the enclosing normal rule.
    ("MATCH (n) RETURN match", 1, 18, "MATCH (n) RETURN match", "not_expr"),
    ("MATCH (set) RETURN 1", 1, 8, "MATCH (set) RETURN 1", "node_labels, properties, or variable"),
    # Two and three or more names.
    ("MATCH (n RETURN n", 1, 10, "MATCH (n RETURN n", "node_labels or properties"),
    ("MATCH (n) RETURN n LIMT 5", 1, 20, "MATCH (n) RETURN n LIMT 5", AFTER_ITEM),
    # A literal's word run on into a longer name is that name, not the literal and a word.
    ("RETURN nullAS x", 1, 15, "RETURN nullAS x", AFTER_ITEM),
    # Lines: a line feed ends one; CR LF is one break; a lone CR counts as a column.
    ("MATCH (n:Person)\nWHERE n.age >\nRETURN n", 3, 1, "RETURN n", "atom"),
    ("MATCH (n) RETURN n\r\nLIMIT 1 2", 2, 9, "LIMIT 1 2", AFTER_LIMIT),
    ("MATCH (n)\rRETURN x y", 1, 20, "MATCH (n)RETURN x y", AFTER_ITEM),
    # Columns count characters, not bytes.
    ("RETURN 'é€😀' x", 1, 14, "RETURN 'é€😀' x", AFTER_ITEM),
    ("RETURN `ä` ö", 1, 12, "RETURN `ä` ö", AFTER_ITEM),
    # An operator with no operand after it: the failure is at the end, on an empty last line.
    ("MATCH (n) RETURN n +\n", 2, 1, "", "atom"),
]


def expected_text(line, column, shown, rules):
    s = " " * len(str(line))
    underline = "".join("\t" if c == "\t" else " " for c in shown[: column - 1]) + "^---"
    return "\n".join([
        f"{s}--> {line}:{column}", f"{s} |", f"{line} | {shown}", f"{s} | {underline}", f"{s} |",
        f"{s} = expected {rules}",
    ])


@pytest.mark.parametrize("query, line, column, shown, rules", REFUSED)
def test_refused_text_position_and_message(validator, query, line, column, shown, rules):
    text = expected_text(line, column, shown, rules)
    result = validator.validate(query)
    [d] = result.diagnostics
    assert (d.code, d.position_line, d.position_col) == ("E101", line, column)
    assert d.message == text and result.syntax_errors == [text]
    info = parse_query(query)
    assert not info.is_valid and info.errors == ["Parse error: " + text]


# Comments between the parts of a clause are blanks: a word, an operator or a bound written
# inside one never counts, and one around a bound never loses it. A variable-length
# relationship without an upper bound is the only thing that draws W202.
BOUNDS = [
    ("[:KNOWS*2 /* c */]", False),
    ("[:KNOWS* /* .. */ 3]", False),
    ("[:KNOWS*1 /* x */ .. /* y */ 3]", False),
    ("[:KNOWS*..5 // upper\n]", False),
    ("[:KNOWS*2 /* ..5 */ ..]", True),
    ("[:KNOWS* /* 5 */]", True),
    ("[:KNOWS*]", True),
]


@pytest.mark.parametrize("rel, unbounded", BOUNDS)
def test_range_bounds_read_around_comments(validator, rel, unbounded):
    result = validator.validate(f"MATCH (a:Person)-{rel}->(b:Person) RETURN a.name")
    assert result.is_valid
    assert [d.code for d in result.diagnostics] == (["W202"] if unbounded else [])


# The reserved words, in the order the reserved-word test tries them, with COUNT, ANY, NONE and
# SINGLE, which were once among them. A plain variable is reserved when it equals the first of
# them that is a prefix of it; so the five that begin with an earlier word and go on with a name
# character are ordinary names, and so are the four former ones.
RESERVED = (
    "ALL AND ANY AS ASC ASCENDING BY CALL CASE CONTAINS COUNT CREATE DELETE DESC DESCENDING "
    "DETACH DISTINCT DO DROP ELSE END ENDS EXISTS FALSE FOREACH FOR FROM IN IS LIMIT MATCH "
    "MERGE NEW NONE NOT NULL ON OPTIONAL OR ORDER REDUCE REMOVE RETURN SET SINGLE SKIP STARTS "
    "THEN TRUE UNION UNWIND WHEN WHERE WITH XOR YIELD"
).split()
ORDINARY = {"ASC", "ASCENDING", "DESCENDING", "ENDS", "ORDER", "COUNT", "ANY", "NONE", "SINGLE"}


@pytest.mark.parametrize("word", RESERVED)
def test_reserved_words_as_plain_names(word):
    reserved = word not in ORDINARY
    for spelling in (word, word.lower(), word.title()):
        # After a dot, after the colon of a label or type, and as a map key every word is a name.
        assert refusal(f"RETURN n.{spelling}") is None
        assert refusal(f"MATCH (n:{spelling})-[:{spelling}]->() RETURN n") is None
        assert refusal(f"RETURN {{{spelling}: 1}}") is None
        # As a variable only the ordinary ones are.
        assert refusal(f"WITH 1 AS {spelling} RETURN 1") == (
            ("1:11", "variable") if reserved else None)
        assert refusal(f"MATCH ({spelling}) RETURN 1") == (
            ("1:8", "node_labels, properties, or variable") if reserved else None)
    # Backticked, run on into a longer name, or after "$", every word is a name.
    names = f"n.`{word}`, n.{word}_x, n.{word.lower()}1, ${word}"
    assert refusal(f"MATCH (n:`{word}`) RETURN {names}") is None
