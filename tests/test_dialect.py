"""The accepted dialect as Python sees it: what the grammar accepts clause by clause, where a
refused text fails (line, column and the expected rules, through validate and parse_query alike),
and words and bounds read around comments, which must never count."""

import pytest

from quarlen import Quarlen, Schema, parse_query
from support import ATOM_WORDS, refusal, reserved_words

SCHEMA = Schema({"Person": ["name", "age"]}, {"KNOWS": ("Person", "Person", ["since"])})

AFTER_ITEM = (
    "EOI, union_clause, order_clause, skip_clause, limit_clause, or_kw, xor_kw, and_kw, "
    "comparison_op, or postfix_op"
)
AFTER_LIMIT = "EOI, union_clause, or_kw, xor_kw, and_kw, comparison_op, or postfix_op"
AFTER_OPERAND = "or_kw, xor_kw, and_kw, comparison_op, or postfix_op"
AFTER_PATTERN = (
    "EOI, union_clause, reading_clause, updating_clause, with_clause, return_clause, "
    "where_clause, or left_arrow"
)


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
    ("RETURN 'é😀' x", 1, 13, "RETURN 'é😀' x", AFTER_ITEM),
    ("RETURN `ä` ö", 1, 12, "RETURN `ä` ö", AFTER_ITEM),
    # An operator with no operand after it: the failure is at the end, on an empty last line.
    ("MATCH (n) RETURN n +\n", 2, 1, "", "atom"),
    # Eleven lines, the tenth ending in a dangling comma, the text ending in a line feed: the
    # gutter widens to the two digits of the line number.
    ("MATCH (n)\n//\n//\n//\n//\n//\n//\n//\n//\nRETURN n,\n", 11, 1, "", "not_expr"),
    # Tabs are kept in the underline.
    ("\tMATCH (n) RETURN x y", 1, 21, "\tMATCH (n) RETURN x y", AFTER_ITEM),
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


# What the grammar accepts, clause by clause, and where and with what it refuses the near misses:
# (query, None) for an accepted text, else (query, (line:column, the expected rules)).
AFTER_RETURN_STAR = "EOI, union_clause, order_clause, skip_clause, or limit_clause"
GRAMMAR = {
    "clause sequences": [
        ("MATCH (n)", None),
        ("MATCH (n) WITH n", None),
        ("WITH 1 AS x RETURN x", None),
        ("CALL p()", None),
        ("CALL p() RETURN 1", None),
        ("MATCH (n) RETURN n;", None),
        ("MATCH (n) RETURN n ; ", None),
        ("MATCH (n) RETURN n /* a */ ; // b", None),
        ("match (n) return n", None),
        ("MATCH (n) RETURN n; MATCH (m) RETURN m", ("1:21", "EOI")),
        ("MATCH (n) RETURN n;;", ("1:20", "EOI")),
        (";", ("1:1", "statement")),
        ("FOO", ("1:1", "statement")),
        ("  \n\t ", ("2:3", "statement")),
        ("// only a comment", ("1:18", "statement")),
        ("MATCH (n) /* a */ RETURN /* b */ n // c", None),
        ("RETURN 1 // c\n+ 2", None),
        # An unterminated block comment is no comment: its "/" divides and its "*" starts nothing.
        ("MATCH (n) RETURN n /* open", ("1:21", "atom")),
        # Block comments do not nest.
        ("RETURN /* a /* b */ 1 */", ("1:24", "atom")),
        ("CREATE (n) MATCH (m) RETURN m", ("1:12", "EOI, union_clause, updating_clause, "
                                                  "with_clause, return_clause, or left_arrow")),
        ("CREATE (n) WITH n MATCH (m) RETURN m", None),
        ("MATCH (n) RETURN n WHERE n.x = 1", ("1:20", AFTER_ITEM)),
        ("MATCH (n) RETURN n LIMIT 1 SKIP 1", ("1:28", AFTER_LIMIT)),
        ("MATCH (n) RETURN n ORDER BY n.x DESCENDING, n.y asc SKIP 2 LIMIT 3", None),
        ("MATCH (n) RETURN n LIMIT -1", None),
        ("MATCH (n) RETURN n SKIP 'x' LIMIT $n", None),
        ("MATCH (n) RETURN n UNION", ("1:25", "single_query")),
        ("RETURN 1 UNION ALL RETURN 2 UNION RETURN 3", None),
        ("MATCH (a) CALL { WITH a RETURN a AS b } RETURN b", None),
        ("CALL { RETURN 1 UNION RETURN 2 } RETURN 3", None),
        ("MATCH (n) RETURN *", None),
        ("MATCH (n) WITH * RETURN n", None),
        ("MATCH (n) RETURN *, n", ("1:19", AFTER_RETURN_STAR)),
        ("MATCH (n) RETURN", ("1:17", "not_expr")),
        ("MATCH (n) DELETE", ("1:17", "not_expr")),
    ],
    # Keywords are literals without a word boundary.
    "keywords run into the next word": [
        ("OPTIONALMATCH (n) RETURNn", None),
        ("RETURN 1 UNIONALL RETURN 2", None),
        ("MATCH (n) DETACHDELETE n", None),
        ("UNWIND [1] ASx RETURN x", None),
        ("MATCH (n) RETURN distinctValue", None),
        ("MATCH (n) RETURN n ORDER BY n ascending", None),
    ],
    "procedure calls": [
        ("CALL util.labels", ("1:6", "explicit_procedure_invocation")),
        ("CALL util.labels() YIELD *", ("1:26", "yield_item")),
        ("CALL util.labels() YIELD label WHERE label = 1", (
            "1:32",
            "EOI, union_clause, reading_clause, updating_clause, with_clause, or return_clause")),
        ("CALL p(1, 2) YIELD name AS n, total RETURN n, total", None),
        ("CALL db . labels()", ("1:6", "explicit_procedure_invocation")),
        ("CALL `my proc`.x() YIELD `a b` AS c", None),
    ],
    "updating clauses": [
        ("FOREACH (x IN [1] | )", ("1:21", "updating_clause")),
        ("FOREACH (x IN [1] | CREATE (n))", None),
        ("FOREACH (x IN [1] | CREATE (n) SET n.x = x)", None),
        ("MATCH (n) SET n:Label", None),
        ("MATCH (n) SET n:A:B", None),
        ("MATCH (n) SET n :Label", None),
        ("MATCH (n) REMOVE n:Label, n.x", None),
        ("MATCH (n) SET n::Label", ("1:17", "label_name")),
        ("MATCH (n) SET n += {a: 1}", None),
        ("MATCH (n) SET n = {a: 1}, n.x = 2", None),
        ("MERGE (n:A {id: 1}) ON CREATE SET n.c = 1 ON MATCH SET n.m = 2 RETURN n", None),
        ("MERGE (a), (b)", ("1:10", "EOI, union_clause, updating_clause, on_match_or_create, "
                                   "with_clause, return_clause, or left_arrow")),
    ],
    "pattern shapes": [
        ("MATCH (a)<-[r:KNOWS|:LIKES *1..3 {since: 2000}]->(b) RETURN r", None),
        ("MATCH (a)-[*..5]->(b) RETURN a", None),
        ("MATCH (a)-[*..]->(b) RETURN a", None),
        ("MATCH (a)-[* 1 .. 3]->(b) RETURN a", None),
        ("MATCH (a)-[*0x2..0o7]->(b) RETURN a", None),
        ("MATCH (a)-[r:T*2.. $p]->(b) RETURN a", None),
        ("MATCH (a)-  [r] -(b) RETURN a", None),
        ("MATCH (a)< -[r]-(b) RETURN a", None),
        ("MATCH (a)-- >(b) RETURN a", None),
        ("MATCH (a)<-[r]->(b) RETURN a", None),
        ("MATCH (a)<-->(b) RETURN a", None),
        ("MATCH (a)-[]-(b) RETURN a", None),
        ("MATCH (a)- -(b) RETURN a", ("1:10", AFTER_PATTERN)),
        ("MATCH (a)- ->(b) RETURN a", ("1:10", AFTER_PATTERN)),
        ("MATCH (n:Set) RETURN n", None),
        ("MATCH (n:`Set`) RETURN n", None),
        ("MATCH (n:Order) RETURN n", None),
        ("MATCH (n:Asset) RETURN n", None),
        ("MATCH (n: A : B) RETURN n", None),
        ("MATCH (n {a:1}:L) RETURN n", ("1:14", AFTER_OPERAND)),
        ("MATCH (n:) RETURN n", ("1:10", "label_name")),
        ("MATCH ()-[:]->() RETURN 1", ("1:12", "rel_type_name")),
        ("MATCH ()-[:A|B|C]->() RETURN 1", None),
        ("MATCH ()-[:A|:B]->() RETURN 1", None),
        ("MATCH ()-[:A | B]->() RETURN 1", None),
        ("MATCH (n $props), (m {name: 'x'}) RETURN n", None),
        ("MATCH p = (a)-->(b), q=(c) RETURN p", None),
        ("MATCH p = shortestPath((a)-[*]-(b)) RETURN p", None),
        ("MATCH p = allShortestPaths((a)-[*]-(b)) RETURN p", None),
    ],
    "operators": [
        ("RETURN a OR b XOR c AND NOT d = e", None),
        ("RETURN NOT NOT x", None),
        ("RETURN -2 ^ 2, 2 ^ -1, a * b % c", None),
        ("RETURN a < b < c", None),
        ("RETURN name =~ 'A.*'", None),
        ("RETURN a != b", ("1:10", AFTER_ITEM)),
        ("RETURN a<-1", None),
        ("RETURN x IN list, x IN [1, 2], x IN[1,2], x in $p", None),
        ("RETURN x INlist", ("1:10", AFTER_ITEM)),
        ("RETURN x IN_a", ("1:10", AFTER_ITEM)),
        ("RETURN s STARTS WITH 'a', s starts   with 'a', s STARTSWITH 'a'", None),
        ("RETURN s STARTS /* note */ WITH 'a', s ENDS\nWITH 'b', s CONTAINS 'c'", None),
        ("RETURN s STARTS WITHx", ("1:10", AFTER_ITEM)),
        ("RETURN a ORb", ("1:10", AFTER_ITEM)),
        ("RETURN a OR(b), NOT(a)", None),
        ("RETURN x NOT IN list", ("1:10", AFTER_ITEM)),
        ("RETURN NOT x IN list", None),
        ("RETURN a +", ("1:11", "atom")),
        ("RETURN - -1", ("1:10", "atom")),
        ("RETURN --1", ("1:9", "atom")),
        ("RETURN +1", ("1:8", "not_expr")),
        ("RETURN 1 - -1, 1--1", None),
    ],
    "null checks": [
        ("RETURN x IS NULL", None),
        ("RETURN x is not null", None),
        ("RETURN x IS\nNOT\r\n\tNULL", None),
        ("RETURN a + b IS NULL, n.age = 1 IS NOT NULL, -x IS NULL", None),
        ("RETURN x ISNULL", ("1:10", AFTER_ITEM)),
        ("RETURN x IS  NOTNULL", ("1:10", AFTER_ITEM)),
        ("RETURN x IS /* note */ NULL", ("1:10", AFTER_ITEM)),
        ("RETURN x IS NULLABLE", ("1:10", AFTER_ITEM)),
        ("RETURN x IS NOT NULL_", ("1:10", AFTER_ITEM)),
    ],
    "lookups, subscripts and slices": [
        ("RETURN n . name, xs [0], xs[..], xs[..3], xs[a..b], xs[1 ..3], xs[1...3]", None),
        ("RETURN xs[]", ("1:11", "not_expr")),
        ("RETURN xs[1..3]", None),
        ("RETURN xs[1..]", None),
        ("RETURN m.a.b[0][a..][..2].c", None),
    ],
    "names and reserved words": [
        ("RETURN n.count", None),
        ("RETURN n.end", None),
        ("MATCH (n:Match) RETURN n", None),
        ("WITH 1 AS limit RETURN 1", ("1:11", "variable")),
        ("RETURN n.order, n.asc, n.descending, n.ends", None),
        ("RETURN n.`count`, {`set`: 1}, `match`", None),
        ("RETURN orders, end_date, Nothing, Inside, asset, format, settings", None),
        ("RETURN nullable", None),
        ("RETURN trueCount", None),
        ("MATCH (nullable) RETURN nullable.x", None),
        ("MATCH (n {nullable: 1}) RETURN n.nullable", None),
        ("RETURN ``, `a``", ("1:12", "not_expr")),
        ("RETURN `line\nbreak`", None),
        ("RETURN café", ("1:11", AFTER_ITEM)),
    ],
    "literals": [
        ("RETURN 0x1F, 0o17, 0042, 1.5e3, 1.e3, 1., 2.5E-3", None),
        ("RETURN 0X1F", ("1:9", AFTER_ITEM)),
        ("RETURN 0o8", ("1:9", AFTER_ITEM)),
        ("RETURN 0b1", ("1:9", AFTER_ITEM)),
        ("RETURN 1e3", None),
        ("RETURN .5", None),
        ("RETURN 'It''s'", ("1:12", AFTER_ITEM)),
        ("RETURN \"It's\", 'say \"hi\"', 'a\\'", None),
        ("RETURN 'open", ("1:8", "not_expr")),
        ("RETURN $p, $_p, $0, $42, $match", None),
        ("RETURN $1a", ("1:10", AFTER_ITEM)),
        ("RETURN $`p`", ("1:8", "not_expr")),
        ("RETURN true, FALSE, Null", None),
        ("RETURN [], {}, [1, [2, {a: [3]}]]", None),
        ("RETURN [1, 2,]", ("1:14", "not_expr")),
        ("RETURN {a: 1,}", ("1:14", "property_key_name")),
        ("RETURN {'a': 1}", ("1:9", "property_key_name")),
    ],
    "calls, subqueries and comprehensions": [
        ("RETURN toUpper (x), util.labels(), ns.`create`.node(), ns.merge()", None),
        ("RETURN ns.create.node()", ("1:22", AFTER_ITEM)),
        ("RETURN count(*), COUNT ( * ), count(x), count(DISTINCT x), count(distinctValue)", None),
        ("RETURN counter, reduced, any_of(x), exists(n.x), collect(x)", None),
        ("RETURN COUNT { MATCH (a)-->(b) }", None),
        ("RETURN COLLECT { MATCH (a) RETURN a.x }", None),
        ("RETURN COUNT { (a)-->(b) }", ("1:16", "single_query")),
        ("MATCH (a) WHERE EXISTS { (a)-->(b) } RETURN a", None),
        ("RETURN EXISTS { MATCH (a) RETURN a }", ("1:17", "pattern_part")),
        ("RETURN all(x IN xs WHERE x > 0), none(x IN xs), any(x IN xs), single(x IN xs)", None),
        ("RETURN CASE x WHEN 1 THEN 'a' ELSE 'b' END, CASE WHEN a THEN b ELSE c END", None),
        ("RETURN CASE x WHEN 1 THEN 'a' END", None),
        ("RETURN CASE x END", ("1:15", AFTER_OPERAND)),
        ("RETURN reduce(s = 0, x IN xs | s + x)", None),
        ("RETURN shortestPath((a)-[*]-(b)), ALLSHORTESTPATHS((a)-[*]-(b))", None),
        ("RETURN [x IN list], [x IN list WHERE x > 1], [x IN list | x * 2], [x INlist WHERE x]",
         None),
        ("RETURN [(a)-->(b) | b.name], [(a) | a], [(a)], [(a)-[:T]->(b) WHERE b.x | b]", None),
    ],
}


@pytest.mark.parametrize("query, outcome", [row for group in GRAMMAR.values() for row in group])
def test_grammar_accepts_or_refuses_at_the_expected_place(query, outcome):
    assert refusal(query) == outcome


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


# The grammar's reserved words and the words that begin atoms. A plain variable is reserved when
# it equals the first reserved word that is a prefix of it; so the five that begin with an earlier
# word and go on with a name character are ordinary names, and so are the atom words.
RESERVED = reserved_words() + ATOM_WORDS
ORDINARY = {"ASC", "ASCENDING", "DESCENDING", "ENDS", "ORDER", *ATOM_WORDS}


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
