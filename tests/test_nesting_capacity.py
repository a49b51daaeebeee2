"""How deep a query may nest: each form is accepted at its promised depth by every entry
(parse_query, validate, validate_batch on the pool), on a thread with a pool thread's 2 MiB
stack, and the first text past the limit is refused as an ordinary syntax error. The depths that
the README gives are the ones measured here.
"""

import functools
import pathlib
import re

import pytest

from quarlen import Quarlen, Schema, parse_query
from support import nested, run_on_thread_with_stack, sanitizer_loaded
from support import deepest as deepest_accepted

TOO_DEEP = "query is nested too deeply"
POOL_STACK = 2 * 1024 * 1024
# A build with sanitizers stops at half the depth: its instrumented frames are several times larger.
SHARE = 2 if sanitizer_loaded() else 1


# (name, text of n levels, levels that must be accepted). The deepest texts of the CALL and FOREACH
# rows are what the further levels counted for those bodies keep within a pool thread's stack.
FORMS = [
    ("parentheses", nested("parentheses", "a.p"), 100),
    ("lists", nested("lists", "a.p"), 100),
    ("empty innermost list", nested("lists", ""), 100),
    ("maps", nested("maps", "a.p"), 100),
    ("maps in a node pattern", nested("maps in a node pattern", "1"), 100),
    ("COUNT subqueries", nested("COUNT subqueries", "a.p"), 40),
    ("COUNT subqueries with RETURN", nested("COUNT subqueries with RETURN", "a.p"), 40),
    ("CALL subqueries", nested("CALL subqueries", "MATCH (a:A) RETURN a.p AS p"), 40),
    ("CALL subqueries without RETURN after",
     nested("CALL subqueries without RETURN after", "RETURN 1"), 40),
    ("EXISTS subqueries", nested("EXISTS subqueries", "a.p"), 40),
    ("FOREACH", nested("FOREACH", "CREATE (a:A {p: x})"), 400),
    ("list comprehensions", nested("comprehensions", "[a.p]"), 100),
    ("list, map and call in turn", nested("list, map and call in turn", "1"), 25),
    ("function calls", nested("function calls", "1"), 100),
    ("chains in parentheses", nested("chains in parentheses", "1"), 100),
    ("additions", nested("additions", ""), 470),
    ("ANDs", nested("ANDs", ""), 470),
    ("NOTs", nested("NOTs", "a.p"), 470),
    ("property lookups", nested("property lookups", ""), 470),
    ("subscripts", nested("subscripts", ""), 470),
]


@functools.cache
def deepest(name):
    return deepest_accepted(dict((row[0], row[1]) for row in FORMS)[name])


@pytest.fixture(scope="module")
def validator():
    return Quarlen(Schema({"A": ["p"]}, {}))


def refused_as_too_deep(result):
    assert not result.is_valid
    [diagnostic] = result.diagnostics
    assert diagnostic.code == "E101"
    assert diagnostic.message.endswith("= " + TOO_DEEP)
    assert diagnostic.position_line == 1


@pytest.mark.parametrize("name, build, required", FORMS, ids=[row[0] for row in FORMS])
def test_promised_depth_is_accepted_on_a_pool_sized_stack(validator, name, build, required):
    required //= SHARE
    assert deepest(name) >= required
    text = build(deepest(name))
    outcome = {}

    def run():
        outcome["info"] = parse_query(text)
        outcome["result"] = validator.validate(text)

    run_on_thread_with_stack(run, POOL_STACK)
    assert outcome["info"].is_valid, outcome["info"].errors
    assert outcome["result"].syntax_errors == []
    # The pool's threads run the deepest text and the promised one side by side.
    results = validator.validate_batch([text, build(required)] * 4)
    assert all(r.syntax_errors == [] for r in results)


@pytest.mark.parametrize("name, build, required", FORMS, ids=[row[0] for row in FORMS])
def test_one_level_more_is_too_deep(validator, name, build, required):
    text = build(deepest(name) + 1)
    info = parse_query(text)
    assert not info.is_valid
    assert info.errors[0].startswith("Parse error: ")
    assert info.errors[0].endswith(TOO_DEEP)
    refused_as_too_deep(validator.validate(text))
    for result in validator.validate_batch([text] * 3):
        refused_as_too_deep(result)


# The limit itself: a text whose depth reaches it exactly is accepted, and one level more is
# refused where that level opens. The builds with sanitizers have a limit of their own.
@pytest.mark.skipif(sanitizer_loaded(), reason="the optimized build's limit")
@pytest.mark.parametrize(
    "depth, position",
    [(139, None), (140, (1, 150))],
    ids=["reaches the limit", "one level past it"],
)
def test_a_text_as_deep_as_the_limit_is_accepted(validator, depth, position):
    text = "RETURN " + "(" * depth + "[[1]]" + ")" * depth
    result = validator.validate(text)
    assert [(d.position_line, d.position_col) for d in result.diagnostics] == (
        [position] if position else []
    )
    assert parse_query(text).is_valid == (position is None)


README = pathlib.Path(__file__).resolve().parent.parent / "README.md"

# The README's Limits give, for each phrase, the deepest accepted depth of the forms it stands for,
# rounded down to ten (the shallowest of them, where it stands for several). These figures follow
# from the depth limit and the further levels counted for a CALL subquery's and a FOREACH's body.
README_DEPTHS = [
    ("levels of nested parentheses", ["parentheses"]),
    ("nested lists", ["lists", "empty innermost list"]),
    ("nested maps", ["maps", "maps in a node pattern"]),
    ("nested COUNT or EXISTS subqueries",
     ["COUNT subqueries", "COUNT subqueries with RETURN", "EXISTS subqueries"]),
    ("nested CALL subqueries", ["CALL subqueries", "CALL subqueries without RETURN after"]),
    ("nested FOREACH clauses", ["FOREACH"]),
    ("nested list comprehensions", ["list comprehensions"]),
    ("levels of `[({a: f(`", ["list, map and call in turn"]),
    ("operators", ["additions", "ANDs"]),
]


def readme_figure(phrase):
    limits = README.read_text(encoding="utf-8").split("\n## Limits\n", 1)[1].split("\n## ", 1)[0]
    [figure] = re.findall(r"([0-9][0-9,]*) " + re.escape(phrase), " ".join(limits.split()))
    return int(figure.replace(",", ""))


@pytest.mark.skipif(sanitizer_loaded(), reason="the README gives the optimized build's depths")
@pytest.mark.parametrize("phrase, names", README_DEPTHS, ids=[row[0] for row in README_DEPTHS])
def test_readme_gives_the_deepest_accepted_depth(phrase, names):
    assert readme_figure(phrase) == min(deepest(name) for name in names) // 10 * 10
