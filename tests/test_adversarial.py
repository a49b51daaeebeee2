"""Hostile texts: megabyte queries, deep nesting, long operator chains and odd line endings.

Each text must finish quickly and never crash, on the calling thread (validate, parse_query)
and on the pool's threads (validate_batch), whose stacks are the smallest a validation runs
on. Texts nested beyond the limit are refused as an ordinary syntax error with a position;
texts that are merely long (many list elements, clauses, branches) are not refused at all.
"""

import ast
import functools
import os
import subprocess
import sys
import time

import pytest

from quarlen import Quarlen, Schema, parse_query
from support import NESTINGS, sanitizer_loaded

N = 100_000
M = 20_000  # nesting count for constructs that take many characters per level
MB = 1_000_000


# Seconds; every text here takes well under one on an idle machine, a few times that with the
# sanitizers' instrumentation.
GUARD = 5.0 * (5 if sanitizer_loaded() else 1)
TOO_DEEP = "query is nested too deeply"

VALID, DEEP, SYNTAX = "valid", "too deep", "syntax error"


def nested(form, inner, links=False):
    """The text of n steps of a form: n levels, or with `links`, n operands joined by n - 1
    operators."""
    make = NESTINGS[form]
    return (lambda n: make(n - 1, inner)) if links else functools.partial(make, inner=inner)


# Shapes that nest one level (or one chain link) per step: (name, text of n steps, steps).
# Each is grammatical when shallow, so a refusal at the given count is the nesting limit's.
NESTED = [
    # brackets
    ("parentheses", nested("parentheses", "1"), N),
    ("list brackets", nested("lists", "1"), N),
    ("map braces", nested("maps", "1"), N),
    ("mixed brackets", nested("mixed brackets", "1"), N // 3),
    ("maps in a node pattern", nested("maps in an unlabelled node pattern", "1"), N),
    ("function calls", nested("function calls", "1"), N),
    # operator chains
    ("additions", nested("chain", "1", links=True), N),
    ("string concatenation", nested("string concatenation", "'s'", links=True), N),
    ("ORs", nested("ORs", "true", links=True), N),
    ("ANDs", nested("ANDs of comparisons", "a.p = 1", links=True), N),
    ("XORs", nested("XORs", "true", links=True), N),
    ("NOTs", nested("NOTs in RETURN", "true"), N),
    ("comparisons", nested("comparisons", "1", links=True), N),
    ("mixed arithmetic", nested("mixed arithmetic", ""), N // 5),
    ("property lookups", nested("property lookups", ""), N),
    ("subscripts", nested("subscripts", ""), N),
    ("slices", nested("slices", ""), N),
    ("null checks", nested("null checks", ""), N),
    # nested expressions and subqueries
    ("list comprehensions", nested("comprehensions", "[1]"), M),
    ("pattern comprehensions", nested("pattern comprehensions", "1"), M),
    ("reduce", nested("reduce", "[1]"), M),
    ("CASE in WHEN", nested("CASE in WHEN", "true"), M),
    ("CASE in THEN", nested("CASE in THEN", "1"), M),
    ("COUNT subqueries", nested("COUNT subqueries with RETURN", "1"), M),
    ("COLLECT subqueries", nested("COLLECT subqueries", "1"), M),
    ("EXISTS subqueries", nested("EXISTS subqueries", "1"), M),
    ("CALL subqueries", nested("CALL subqueries", "MATCH (a:A) RETURN a.p AS p"), M),
]

# (name, text builder, outcome): the outcome is VALID (no syntax error), DEEP (refused by the
# nesting limit), SYNTAX (an ordinary syntax error anywhere) or the (line, column) of a syntax
# error.
TEXTS = [(name, functools.partial(shape, steps), DEEP) for name, shape, steps in NESTED] + [
    # unbalanced or ungrammatical nesting
    ("opening parentheses only", lambda: "RETURN " + "(" * N, DEEP),
    ("opening list brackets only", lambda: "RETURN " + "[" * N, DEEP),
    ("closing brackets only", lambda: "RETURN 1" + ")]}" * N, (1, 9)),
    ("braces without keys", lambda: "RETURN " + "{" * N + "}" * N, (1, 9)),
    ("nested node patterns", lambda: "MATCH " + "(" * N + "a" + ")" * N + " RETURN a", (1, 8)),
    ("signs", lambda: "RETURN " + "-" * N + "1", (1, 9)),
    # long but flat: never refused for depth
    ("list of 1 MB", lambda: "RETURN [" + ", ".join(["1"] * (MB // 3)) + "]", VALID),
    ("map of 100k entries",
     lambda: "RETURN {" + ", ".join(f"k{i}: {i}" for i in range(N)) + "}", VALID),
    ("100k WHEN branches", lambda: "RETURN CASE " + "WHEN false THEN 0 " * N + "ELSE 1 END", VALID),
    ("100k arguments", lambda: "RETURN coalesce(" + "null, " * N + "1)", VALID),
    ("100k return items", lambda: "RETURN " + ", ".join(f"{i} AS x{i}" for i in range(N)), VALID),
    ("10k MATCH clauses", lambda: "MATCH (a:A) " * 10_000 + "RETURN a", VALID),
    ("10k UNION branches", lambda: " UNION ".join(["RETURN 1 AS x"] * 10_000), VALID),
    ("25k CALL subqueries, each column bound again by a pattern",
     lambda: "CALL { RETURN 1 AS x } MATCH (x:A) " * 25_000 + "RETURN x", VALID),
    # A branch's RETURN * hands out what the branch binds, not every variable it sees: handing
    # those out too made this row take branches times variables.
    ("10k CALL branches returning *, after 10k variables",
     lambda: "WITH " + ", ".join(f"{i} AS v{i}" for i in range(10_000)) + " CALL { "
     + " UNION ".join(["MATCH (m:A) RETURN *"] * 10_000) + " } RETURN m", VALID),
    ("100k aggregated items, each repeated in ORDER BY",
     lambda: "MATCH (a:A) RETURN count(*) AS c, " + ", ".join(f"a.p + {i} AS x{i}" for i in range(N))
     + " ORDER BY [" + ", ".join(f"a.p + {i}" for i in range(N)) + "]", VALID),
    # Items that repeat one expression are kept once, so a look-up never walks the repetitions;
    # a look-up that walked them would make this row quadratic in the items.
    ("100k equal aggregated items, each repeated in ORDER BY",
     lambda: "MATCH (a:A) RETURN count(*) AS c, " + ", ".join(["a.p"] * N)
     + " ORDER BY " + ", ".join(["a.p"] * N), VALID),
    # An item that holds a pattern is never found again, so however many there are, none is
    # compared with the ORDER BY's parts (they once shared one hash: 20k x 20k comparisons).
    ("20k DISTINCT items holding a pattern, as many in ORDER BY",
     lambda: "MATCH (a:A) RETURN DISTINCT "
     + ", ".join(f"[shortestPath((a)-[*]-(a))] AS x{i}" for i in range(20_000))
     + " ORDER BY " + ", ".join(["[shortestPath((a)-[*]-(a))]"] * 20_000), VALID),
    ("50k relationship steps", lambda: "MATCH (a:A)" + "-[:R]->(:A)" * 50_000 + " RETURN a",
     VALID),
    ("100k labels", lambda: "MATCH (a" + ":A" * N + ") RETURN a", VALID),
    ("10k pattern parts",
     lambda: "MATCH " + ", ".join(f"(a{i}:A)" for i in range(10_000)) + " RETURN 1", VALID),
    # one megabyte
    ("string literal of 1 MB", lambda: "RETURN '" + "x" * MB + "'", VALID),
    ("line comment of 1 MB", lambda: "// " + "c" * MB + "\nRETURN 1", VALID),
    ("block comment of 1 MB", lambda: "RETURN /* " + "c" * MB + " */ 1", VALID),
    ("blanks of 1 MB", lambda: "RETURN" + " \t\r\n" * (MB // 4) + "1", VALID),
    ("variable of 1 MB", lambda: "MATCH (" + "a" * MB + ":A) RETURN 1", VALID),
    ("quoted label of 1 MB", lambda: "MATCH (a:`" + "L" * MB + "`) RETURN a", VALID),
    ("string of 1 MB of non-BMP characters", lambda: "RETURN '" + "\U0001f600" * (MB // 4) + "'",
     VALID),
    ("1 MB of punctuation", lambda: "MATCH " + "@" * MB, (1, 7)),
    ("unterminated string of 1 MB", lambda: "RETURN '" + "x" * MB, (1, 8)),
    ("unterminated block comment of 1 MB", lambda: "RETURN 1 /*" + "x" * MB, (1, 11)),
    ("1 MB of NUL characters", lambda: "\x00" * MB, (1, 1)),
    ("1 MB of line feeds", lambda: "\n" * MB + "x", (MB + 1, 1)),
    ("1 MB of carriage returns", lambda: "\r" * MB + "x", (1, MB + 1)),
    ("1 MB of CRLF pairs", lambda: "\r\n" * (MB // 2) + "x", (MB // 2 + 1, 1)),
    ("1 MB of lone CRs and LFs", lambda: "\r\r\n\n" * (MB // 4) + "x", (MB // 2 + 1, 1)),
    ("1 MB of statements", lambda: "RETURN 1; " * (MB // 10), (1, 11)),
    # line endings and odd characters
    ("CRLF before the error", lambda: "MATCH (n) RETURN n\r\nLIMIT 1 2", (2, 9)),
    ("lone CR before the error", lambda: "MATCH (n)\rRETURN x y", (1, 20)),
    ("LF, CRLF and a lone CR", lambda: "MATCH (n)\n\r\n\rRETURN n x", (3, 11)),
    ("CR CR LF", lambda: "RETURN 1\r\r\nx", (2, 1)),
    ("mixed line endings", lambda: "MATCH (n)\r\n\rWHERE n.p = 1\n\r\nRETURN n", VALID),
    ("tab before the error", lambda: "\tMATCH (n) RETURN x y", (1, 21)),
    ("NUL between tokens", lambda: "MATCH (n)\x00 RETURN n", (1, 10)),
    ("NUL in a string", lambda: "RETURN 'a\x00b'", VALID),
    ("non-BMP characters before the error", lambda: "RETURN '\U0001f600\U0001f600' x", (1, 13)),
    ("non-BMP quoted names", lambda: "MATCH (n:`\U0001f600`) RETURN n.`\U00010348`", VALID),
    ("line separator", lambda: "RETURN 1\u2028x", (1, 9)),
    ("byte order mark", lambda: "\ufeffRETURN 1", (1, 1)),
    ("form feed", lambda: "MATCH (n)\x0cRETURN n", (1, 10)),
    ("zero-width space", lambda: "RETURN 1\u200b", (1, 9)),
    ("replacement character", lambda: "RETURN \ufffd", (1, 8)),
]


@functools.cache
def text_of(name):
    return dict((row[0], row[1]) for row in TEXTS)[name]()


@pytest.fixture(scope="module")
def validator():
    return Quarlen(Schema({"A": ["p"]}, {"R": ("A", "A", [])}))


def timed(call, *args):
    start = time.perf_counter()
    result = call(*args)
    elapsed = time.perf_counter() - start
    assert elapsed < GUARD, f"took {elapsed:.2f} s"
    return result


def check_result(result, outcome, text):
    if outcome == VALID:
        assert result.syntax_errors == []
        assert all(d.code != "E101" for d in result.diagnostics)
        return
    assert not result.is_valid
    [d] = [d for d in result.diagnostics if d.code == "E101"]
    assert result.syntax_errors == [d.message] == result.errors
    assert d.position_line >= 1 and d.position_col >= 1
    if outcome == DEEP:
        assert d.message.endswith("= " + TOO_DEEP)
        # Every nested text here is one line; the refusal points into it or at its end.
        assert d.position_line == 1 and d.position_col <= len(text) + 1
    else:
        assert not d.message.endswith(TOO_DEEP)
        if outcome != SYNTAX:
            assert (d.position_line, d.position_col) == outcome


@pytest.mark.parametrize("shape", [row[1] for row in NESTED], ids=[row[0] for row in NESTED])
def test_nested_shapes_are_accepted_when_shallow(validator, shape):
    assert parse_query(shape(3)).is_valid
    check_result(validator.validate(shape(3)), VALID, shape(3))


@pytest.mark.parametrize("name, outcome", [(r[0], r[2]) for r in TEXTS], ids=[r[0] for r in TEXTS])
def test_on_the_calling_thread(validator, name, outcome):
    text = text_of(name)
    check_result(timed(validator.validate, text), outcome, text)
    info = timed(parse_query, text)
    assert info.is_valid == (outcome == VALID)
    if outcome == DEEP:
        assert info.errors[0].startswith("Parse error: ")
        assert info.errors[0].endswith(TOO_DEEP)


@pytest.mark.parametrize("name, outcome", [(r[0], r[2]) for r in TEXTS], ids=[r[0] for r in TEXTS])
def test_on_the_pool_threads(validator, name, outcome):
    text = text_of(name)
    small = "MATCH (a:A) RETURN a.p"
    results = timed(validator.validate_batch, [text, small, text])
    for result in results[::2]:
        check_result(result, outcome, text)
    assert results[0].to_dict() == results[2].to_dict()
    assert results[1].is_valid


def test_all_texts_at_once_in_one_batch(validator):
    """Every pool thread busy with hostile texts at the same time; results by input order."""
    names = [row[0] for row in TEXTS if len(text_of(row[0])) < 600_000]
    results = validator.validate_batch([text_of(name) for name in names])
    assert len(results) == len(names)
    for name, result in zip(names, results):
        check_result(result, dict((r[0], r[2]) for r in TEXTS)[name], text_of(name))


# An address-space limit (RLIMIT_AS) a little above the process's size: a deep parse on the main
# thread needs stack pages that the kernel maps on first touch, and a page it refuses there ends
# the process with SIGSEGV. Each headroom, in steps of 16 KiB, runs in a child forked from one
# fresh interpreter that has built the text but not yet parsed anything deep, so that its stack
# is as short as a new process's; every child must give a result or MemoryError.
ADDRESS_SPACE_CHILD = r"""
import os, sys
sys.path.insert(0, os.environ["QUARLEN_TESTS"])
from quarlen import Quarlen, Schema, parse_query
from support import NESTING_FORMS, address_space_sweep

# The deepest FOREACH nesting accepted, around 30,001 items.
text = NESTING_FORMS["foreach"](490, "[" + "1," * 30000 + "1]")
entry, step, stop = sys.argv[1], int(sys.argv[2]), int(sys.argv[3])
validator = Quarlen(Schema({"A": ["p"]}, {}))


def child():
    try:
        ok = (parse_query(text).is_valid if entry == "parse_query"
              else validator.validate(text).is_valid)
        return 0 if ok else 1
    except MemoryError:
        return 2


print(address_space_sweep(step, stop, child))
"""


@pytest.mark.skipif(sanitizer_loaded(), reason="sanitizers reserve address space of their own")
@pytest.mark.parametrize("entry", ["parse_query", "validate"])
def test_address_space_limit_gives_a_result_or_memory_error(entry):
    env = dict(os.environ, QUARLEN_TESTS=os.path.dirname(os.path.abspath(__file__)))
    run = subprocess.run(
        [sys.executable, "-c", ADDRESS_SPACE_CHILD, entry, str(16 * 1024), str(8 * 2**20)],
        capture_output=True, text=True, check=True, env=env,
    )
    outcomes = ast.literal_eval(run.stdout)
    # 0: accepted, 2: MemoryError; a refusal (1) or a signal is a fault, listed by headroom (KiB).
    assert set(outcomes) <= {0, 2}, outcomes
    assert 0 in outcomes and 2 in outcomes, outcomes


# The first validate_batch of a process under an address-space limit, on a pool of two threads:
# starting the threads, their thread-local data and the exceptions they raise all need memory,
# and none of it may end the process (a signal, or an abort of the C library) or raise the panic
# exception. Each headroom runs in a child forked from one fresh interpreter that has not started
# the pool; a child that gets MemoryError lifts the limit and batches again on the same pool.
BATCH_ADDRESS_SPACE_CHILD = r"""
import os, resource, sys
sys.path.insert(0, os.environ["QUARLEN_TESTS"])
from quarlen import Quarlen, Schema
from support import NESTING_FORMS, address_space_sweep, deepest

name, step, stop = sys.argv[1], int(sys.argv[2]), int(sys.argv[3])
if name == "small":
    text = "MATCH (a:A) RETURN a.p"
else:
    form = NESTING_FORMS[name]
    text = form(deepest(lambda n: form(n, "a.p")), "a.p")
validator = Quarlen(Schema({"A": ["p"]}, {}))
expected = validator.validate(text).to_json()


def batch_gives_expected():
    return all(r.to_json() == expected for r in validator.validate_batch([text, text]))


def child():
    try:
        return 0 if batch_gives_expected() else 1
    except MemoryError:
        resource.setrlimit(resource.RLIMIT_AS, (resource.RLIM_INFINITY,) * 2)
        return 2 if batch_gives_expected() else 3
    except BaseException:
        return 4


print(address_space_sweep(step, stop, child))
"""


@pytest.mark.skipif(sanitizer_loaded(), reason="sanitizers reserve address space of their own")
@pytest.mark.parametrize("name", ["chain", "foreach", "call", "small"])
def test_first_batch_under_address_space_limit_gives_results_or_memory_error(name):
    env = dict(os.environ, QUARLEN_TESTS=os.path.dirname(os.path.abspath(__file__)),
               QUARLEN_NUM_THREADS="2")
    run = subprocess.run(
        [sys.executable, "-c", BATCH_ADDRESS_SPACE_CHILD, name, str(512 * 1024), str(64 * 2**20)],
        capture_output=True, text=True, check=True, env=env,
    )
    outcomes = ast.literal_eval(run.stdout)
    # 0: the results, 2: MemoryError and then the results; anything else (a wrong result, no
    # results after MemoryError, another exception, an exit of the C library or a signal) is a
    # fault, listed by headroom (KiB).
    assert set(outcomes) <= {0, 2}, (outcomes, run.stderr[-2000:])
    assert 0 in outcomes and 2 in outcomes, outcomes


# A pool size that the system will not give, asked for under an address-space limit that leaves
# room for a few threads' stacks: the batch raises MemoryError naming the variable that asked, and
# the next batch tries again; nothing ends the process or raises the panic exception.
POOL_UNDER_LIMIT_CHILD = r"""
import os, resource
from quarlen import Quarlen, Schema


def size():
    with open("/proc/self/status") as f:
        for line in f:
            if line.startswith("VmSize:"):
                return int(line.split()[1]) * 1024


validator = Quarlen(Schema({"A": ["p"]}, {}))
resource.setrlimit(resource.RLIMIT_AS, (size() + 48 * 2**20, resource.RLIM_INFINITY))
for attempt in range(2):
    try:
        validator.validate_batch(["MATCH (a:A) RETURN a.p"] * 10)
        print("results")
    except MemoryError as error:
        print(str(error).replace(" ", "_"))
"""


@pytest.mark.skipif(sanitizer_loaded(), reason="sanitizers reserve address space of their own")
def test_pool_larger_than_the_system_gives_is_a_memory_error_naming_the_variable():
    env = dict(os.environ, QUARLEN_NUM_THREADS="1000000")
    env.pop("QUARLEN_MAX_THREADS", None)
    run = subprocess.run([sys.executable, "-c", POOL_UNDER_LIMIT_CHILD], capture_output=True,
                         text=True, timeout=120, env=env)
    assert run.returncode == 0, run.stderr[-2000:]
    processors = len(os.sched_getaffinity(0))
    message = ("cannot start 1024 pool threads: Resource temporarily unavailable "
               f"(QUARLEN_NUM_THREADS=1000000, {processors} processors)").replace(" ", "_")
    assert run.stdout.split() == [message, message]
