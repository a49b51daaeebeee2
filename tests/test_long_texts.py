"""Long texts: a parse takes memory in proportion to what a text holds, not to its length."""

import functools
import os
import pathlib
import re
import subprocess
import sys

import pytest

from quarlen import Quarlen, Schema
from support import NESTING_FORMS, sanitizer_loaded

# The child scripts import support.py from here, wherever the tests are run from.
TESTS = os.path.dirname(os.path.abspath(__file__))

# Measured in a fresh interpreter, so that nothing kept from earlier tests counts. Every child
# script below starts with MEASURE: the process's memory figures, and a reset of its peak (VmHWM)
# to the present size (writing 5 to clear_refs), made after the text is built. Before the reset,
# memory that the allocator keeps after a free (building the text frees large blocks) goes back
# to the system, so that the call cannot reuse it unseen.
MEASURE = r"""
import ctypes


def status(key):
    with open("/proc/self/status") as f:
        for line in f:
            if line.startswith(key):
                return int(line.split()[1]) * 1024


def reset_peak():
    ctypes.CDLL(None).malloc_trim(0)
    with open("/proc/self/clear_refs", "w") as f:
        f.write("5")
    return status("VmRSS:")
"""

CHILD = MEASURE + r"""
import sys
from quarlen import Quarlen, Schema, parse_query

kind, entry = sys.argv[1], sys.argv[2]
if kind == "list":
    text = "UNWIND [" + ", ".join(map(str, range(2_000_000))) + "] AS x RETURN x"
elif kind == "ones":
    text = "UNWIND [" + ",".join(["1"] * 2_000_000) + "] AS x RETURN x"
else:
    # Only the text measured is built, so no freed text of its size lies ready for reuse.
    head, tail = {"literal": ('RETURN "', '" AS s'), "comment": ("RETURN 1 /* ", " */")}[kind]
    text = head + "x" * 10_000_000 + tail
validator = Quarlen(Schema({"A": ["p"]}, {}))


before = reset_peak()
if entry == "parse_query":
    info = parse_query(text)
    assert info.is_valid and info.labels_used == []
else:
    assert validator.validate(text).is_valid
print(status("VmHWM:") - before)
"""

# About six times what such a call takes; a cache sized by the text's length would take some
# 300 MiB by itself.
BOUND = 60 * 2**20


# 2,000,000 integers (16.9 MB of text, or 4 MB when all are 1): some 280 MiB, nearly all of it the
# matched rules and the syntax tree, which are alive together while the tree is built. A parse that
# held each pair an item passes on its way down on its own would take some 940 MiB.
LIST_BOUND = 400 * 10**6

# The README's figures of what these texts add, which must stay within a tenth of the measure.
README = " ".join((pathlib.Path(__file__).resolve().parent.parent / "README.md").read_text().split())
README_FIGURES = {
    "literal": r"a 10 MB string literal adds about ([\d.]+) MiB",
    "comment": r"a 10 MB comment about ([\d.]+) MiB",
    "list": r"([\d.]+) MiB for `0, 1, \.\.\., 1999999`",
    "ones": r"([\d.]+) MiB for `1,1,\.\.\.,1`",
}


def assert_as_the_readme_says(kind, growth):
    stated = re.search(README_FIGURES[kind], README)
    assert stated, f"the README states no figure for {kind}"
    figure = float(stated.group(1))
    measured = growth / 2**20
    assert abs(measured - figure) <= figure / 10, f"{kind}: {measured:.1f} MiB, README {figure}"


def peak_growth(kind, entry):
    run = subprocess.run(
        [sys.executable, "-c", CHILD, kind, entry], capture_output=True, text=True, check=True
    )
    return int(run.stdout)


@pytest.mark.skipif(sanitizer_loaded(), reason="sanitizers keep freed memory")
@pytest.mark.parametrize("entry", ["parse_query", "validate"])
@pytest.mark.parametrize("kind", ["literal", "comment"])
def test_ten_megabyte_literal_or_comment_stays_small(kind, entry):
    growth = peak_growth(kind, entry)
    assert growth < BOUND, f"{kind} in {entry}: peak grew by {growth / 2**20:.0f} MiB"
    assert_as_the_readme_says(kind, growth)


@pytest.mark.skipif(sanitizer_loaded(), reason="sanitizers keep freed memory")
@pytest.mark.parametrize("entry", ["parse_query", "validate"])
@pytest.mark.parametrize("kind", ["list", "ones"])
def test_two_million_item_list_stays_under_bound(kind, entry):
    growth = peak_growth(kind, entry)
    assert growth < LIST_BOUND, f"{kind} in {entry}: peak grew by {growth / 2**20:.0f} MiB"
    assert_as_the_readme_says(kind, growth)


# Nested texts around one long list. The retry cache stores a result at every level of such
# nesting, each holding the next level's; a copy per level would take depth times size (some
# 3.5 GiB for the 65 KB FOREACH text below). Each form nests `depth` levels around `inner`; the child takes the
# deepest that the grammar accepts, so that a level more or less of the limit is covered too.
# The forms in ONE_LEVEL hold the list once, without nesting.
#
# A variant other than "whole" is a refused twin of the text: "cut" without its last character,
# "half" without its second half (cut inside the list), "deeper" nested one level past the
# deepest accepted. A refused text is run a second time with failure bookkeeping to name what was
# expected; pairs kept by that run beside the first run's would take up to five times what the
# accepted twin takes.
NESTED_CHILD = MEASURE + r"""
import os, sys
sys.path.insert(0, os.environ["QUARLEN_TESTS"])
from quarlen import Quarlen, Schema, parse_query
from support import NESTING_FORMS, Nesting, deepest

ONE_LEVEL = {
    "flat": Nesting("RETURN ", ""),
    "case": Nesting("RETURN CASE WHEN true THEN ", "", tail=" END"),
}
entry, size, forms, variant = sys.argv[1], int(sys.argv[2]), sys.argv[3].split(","), sys.argv[4]
texts = []
for form in forms:
    if form in ONE_LEVEL:
        make, depth = ONE_LEVEL[form], 0
    else:
        make = NESTING_FORMS[form]
        depth = deepest(lambda n: make(n, "[1, 1]"))
        assert not parse_query(make(depth + 1, "[1, 1]")).is_valid
    # Items of two bytes each, so that the text has about `size` bytes.
    text = make(depth + (variant == "deeper"), "[" + ",".join(["1"] * (size // 2)) + "]")
    texts.append({"cut": text[:-1], "half": text[: len(text) // 2]}.get(variant, text))
validator = Quarlen(Schema({"A": ["p"]}, {}))
accepted = variant == "whole"
before = reset_peak()
if entry == "parse_query":
    info = parse_query(texts[0])
    assert info.is_valid == accepted, info.errors
    if variant == "deeper":
        assert info.errors[0].endswith("= query is nested too deeply"), info.errors
elif entry == "validate":
    assert (not validator.validate(texts[0]).syntax_errors) == accepted
else:
    results = validator.validate_batch(texts)
    assert all((not r.syntax_errors) == accepted for r in results)
print(status("VmHWM:") - before, max(len(t) for t in texts))
"""


def nested_peak_growth(entry, size, forms, threads=1, variant="whole"):
    env = dict(os.environ, QUARLEN_NUM_THREADS=str(threads), QUARLEN_TESTS=TESTS)
    run = subprocess.run(
        [sys.executable, "-c", NESTED_CHILD, entry, str(size), ",".join(forms), variant],
        capture_output=True, text=True, check=True, env=env,
    )
    growth, length = map(int, run.stdout.split())
    return growth, length


# What one call may add at its peak, as the README bounds it: 16 MiB, so many bytes per byte of
# text, and for validate so many per finding.
@functools.cache
def readme_bound():
    stated = re.search(
        r"one `parse_query` call adds at its peak at most 16 MiB plus (\d+) bytes per byte of "
        r"text, and one `validate` call at most that plus (\d+) bytes per finding",
        README,
    )
    assert stated, "the README states no bound"
    per_byte, per_finding = map(int, stated.groups())
    return per_byte, per_finding


def linear_bound(length, findings=0):
    per_byte, per_finding = readme_bound()
    return 16 * 2**20 + per_byte * length + per_finding * findings


NESTED_FORMS = list(NESTING_FORMS)


@pytest.mark.skipif(sanitizer_loaded(), reason="sanitizers keep freed memory")
@pytest.mark.parametrize("entry", ["parse_query", "validate"])
@pytest.mark.parametrize("form", NESTED_FORMS)
def test_deepest_nesting_around_a_long_list_stays_linear(form, entry):
    growth, length = nested_peak_growth(entry, 60_000, [form])
    assert growth <= linear_bound(length), f"{form}: {growth / 2**20:.0f} MiB for {length} bytes"
    assert growth < 32 * 2**20


@pytest.mark.skipif(sanitizer_loaded(), reason="sanitizers keep freed memory")
@pytest.mark.parametrize("form", ["foreach", "call", "comprehensions"])
def test_deepest_nesting_around_a_two_megabyte_list_stays_linear(form):
    growth, length = nested_peak_growth("parse_query", 2_000_000, [form])
    assert growth <= linear_bound(length), f"{form}: {growth / 2**20:.0f} MiB for {length} bytes"


@pytest.mark.skipif(sanitizer_loaded(), reason="sanitizers keep freed memory")
def test_nested_texts_in_a_batch_stay_linear_per_worker():
    threads = 4
    growth, length = nested_peak_growth("validate_batch", 60_000, NESTED_FORMS, threads)
    assert growth <= threads * linear_bound(length), f"{growth / 2**20:.0f} MiB"


@functools.cache
def accepted_twin_growth(form):
    return nested_peak_growth("parse_query", 2_000_000, [form])[0]


# A refused text costs what its accepted twin costs, within the bound and (with some slack for
# what the allocator keeps) no more than the twin itself.
@pytest.mark.skipif(sanitizer_loaded(), reason="sanitizers keep freed memory")
@pytest.mark.parametrize(
    "form, variant",
    [("flat", "cut"), ("comprehensions", "cut"), ("case", "cut"), ("call", "cut"),
     ("foreach", "half"), ("mixed", "cut"), ("chain", "half")]
    + [(form, "deeper") for form in NESTED_FORMS],
)
def test_refused_twin_of_a_two_megabyte_text_costs_what_the_text_costs(form, variant):
    growth, length = nested_peak_growth("parse_query", 2_000_000, [form], variant=variant)
    assert growth <= linear_bound(length), f"{form}: {growth / 2**20:.0f} MiB for {length} bytes"
    twin = accepted_twin_growth(form)
    assert growth <= twin + 8 * 2**20, f"{growth / 2**20:.0f} MiB, accepted {twin / 2**20:.0f} MiB"


@pytest.mark.skipif(sanitizer_loaded(), reason="sanitizers keep freed memory")
@pytest.mark.parametrize(
    "variant, entry",
    [("cut", "parse_query"), ("half", "parse_query"), ("deeper", "parse_query"),
     ("cut", "validate")],
)
@pytest.mark.parametrize("form", NESTED_FORMS)
def test_refused_nesting_around_a_long_list_stays_linear(form, variant, entry):
    growth, length = nested_peak_growth(entry, 60_000, [form], variant=variant)
    assert growth <= linear_bound(length), f"{form}: {growth / 2**20:.0f} MiB for {length} bytes"
    assert growth < 32 * 2**20


@pytest.mark.skipif(sanitizer_loaded(), reason="sanitizers keep freed memory")
def test_texts_too_deep_in_a_batch_stay_linear_per_worker():
    threads = 4
    forms = ["comprehensions", "call", "foreach", "mixed"]
    growth, length = nested_peak_growth("validate_batch", 2_000_000, forms, threads, "deeper")
    assert growth <= threads * linear_bound(length), f"{growth / 2**20:.0f} MiB"


# Many bound variables around subqueries. Each subquery sees the enclosing scope; a copy of it per
# subquery would take variables times subqueries (some 378 MiB for 30,000 variables around 140
# nested CALLs).
SCOPE_CHILD = MEASURE + r"""
import sys
from quarlen import Quarlen, Schema

VARIABLES = "MATCH " + ",".join(f"(a{i})" for i in range(3000)) + " "
FORMS = {
    "call": VARIABLES + "CALL { " * 140 + "RETURN 1 AS z" + " } RETURN 1 AS y" * 139 + " } RETURN z",
    "count": VARIABLES + "RETURN " + "COUNT { MATCH (b) WHERE " * 85 + "true" + " }" * 85 + " AS c",
    "exists": VARIABLES + "WHERE " + "EXISTS { (b {k: " * 60 + "1" + "}) }" * 60 + " RETURN 1",
    "exists side by side": VARIABLES + "WHERE [" + ", ".join(["EXISTS { (p)-->() }"] * 3000)
    + "] IS NULL RETURN 1",
    "call side by side": VARIABLES + "CALL { MATCH (b) RETURN 1 AS c } " * 1000 + "RETURN 1",
}


text = FORMS[sys.argv[1]]
validator = Quarlen(Schema({"A": ["p"]}, {}))
before = reset_peak()
result = validator.validate(text)
assert not result.syntax_errors
print(status("VmHWM:") - before, len(text))
"""


@pytest.mark.skipif(sanitizer_loaded(), reason="sanitizers keep freed memory")
@pytest.mark.parametrize(
    "form", ["call", "count", "exists", "exists side by side", "call side by side"]
)
def test_subqueries_among_many_variables_stay_linear(form):
    run = subprocess.run(
        [sys.executable, "-c", SCOPE_CHILD, form], capture_output=True, text=True, check=True
    )
    growth, length = map(int, run.stdout.split())
    assert growth <= linear_bound(length), f"{form}: {growth / 2**20:.0f} MiB for {length} bytes"


def test_long_text_is_corrected_like_a_short_one():
    # Past 64 KiB an operand's pairs are held joined; the correction reads every pair all the same.
    schema = Schema({"Person": ["name"]}, {})
    for count in (3, 20_000):
        items = ", ".join(map(str, range(count)))
        text = f"MATCH (n:Persn) WHERE n.name IN [{items}] RETURN n.name"
        result = Quarlen(schema).validate(text)
        assert result.fixed_query == text.replace("Persn", "Person"), count


# A misspelt property on a long text: the corrected text is parsed and validated once more, which
# must not keep the first run's pairs and tree alive beside the second's (keeping them would take
# some 279 MiB against 129 MiB for the text spelt right, at 2 MB).
CORRECTED_CHILD = MEASURE + r"""
import sys
from quarlen import Quarlen, Schema

key, size = sys.argv[1], int(sys.argv[2])
text = "MATCH (p:Person) UNWIND [" + ",".join(["1"] * (size // 2)) + "] AS x RETURN p." + key
validator = Quarlen(Schema({"Person": ["name"]}, {}))


before = reset_peak()
result = validator.validate(text)
assert result.fixed_query == (text[: -len(key)] + "name" if key != "name" else None)
print(status("VmHWM:") - before, len(text))
"""


def corrected_peak_growth(key, size):
    run = subprocess.run(
        [sys.executable, "-c", CORRECTED_CHILD, key, str(size)],
        capture_output=True, text=True, check=True,
    )
    growth, length = map(int, run.stdout.split())
    return growth, length


@pytest.mark.skipif(sanitizer_loaded(), reason="sanitizers keep freed memory")
@pytest.mark.parametrize("size", [60_000, 2_000_000])
def test_re_validated_correction_stays_linear(size):
    growth, length = corrected_peak_growth("nam", size)
    assert growth <= linear_bound(length), f"{growth / 2**20:.0f} MiB for {length} bytes"
    # The bound alone leaves room for two runs alive at once; the second must not add to the first.
    if size >= 2_000_000:
        plain, _ = corrected_peak_growth("name", size)
        assert growth < 1.5 * plain, f"{growth / 2**20:.0f} MiB, spelt right {plain / 2**20:.0f} MiB"


# A refused text is read again with the bookkeeping that names what was expected there; the first
# run's retry cache carries none and must not serve that run. A cache for a text of 16 KiB or more
# is not kept for a later parse, so it is released rather than handed back: the failure is the
# same on either side of that size.
@pytest.mark.parametrize(
    "text, column",
    [("MATCH (a) " * 10 + "WHERE", 106), ("MATCH (a) " * 1638 + "WHERE", 16386)],
    ids=["short", "16 KiB"],
)
def test_a_refused_text_names_what_was_expected_whatever_its_length(text, column):
    [diagnostic] = Quarlen(Schema({"A": ["p"]}, {})).validate(text).diagnostics
    assert (diagnostic.code, diagnostic.position_line, diagnostic.position_col) == ("E101", 1, column)
    assert diagnostic.message.endswith("\n  = expected not_expr")


# A long text in a batch is read where Python holds it: the batch takes what validate takes for
# it, where a copy would add the text's 64 MB. (The text is refused at its first character, and
# its first line is short, so nothing else grows with its length but the retry cache.)
BATCH_CHILD = MEASURE + r"""
import sys
from quarlen import Quarlen, Schema

text = "\x00\n" + "x" * 64_000_000
validator = Quarlen(Schema({"A": ["p"]}, {}))
validator.validate_batch([])  # the pool's threads start before the measure
before = reset_peak()
if sys.argv[1] == "validate":
    results = [validator.validate(text)]
else:
    results = validator.validate_batch([text])
assert [(d.position_line, d.position_col) for d in results[0].diagnostics] == [(1, 1)]
print(status("VmHWM:") - before)
"""


@pytest.mark.skipif(sanitizer_loaded(), reason="sanitizers keep freed memory")
def test_a_long_text_in_a_batch_is_not_copied():
    def growth(entry):
        run = subprocess.run(
            [sys.executable, "-c", BATCH_CHILD, entry], capture_output=True, text=True, check=True
        )
        return int(run.stdout)

    single, batch = growth("validate"), growth("validate_batch")
    assert batch < single + 16 * 2**20, f"{batch / 2**20:.0f} MiB, validate {single / 2**20:.0f} MiB"


# Texts dense with findings: each item of a RETURN is an unbound variable (E501) and, but the
# first, a duplicate column (E502). "same" is the README's text, two messages in all; "distinct"
# names every item apart, so that every message is a text of its own.
FINDINGS_CHILD = MEASURE + r"""
import sys
from quarlen import Quarlen, Schema, parse_query

kind, view = sys.argv[1], sys.argv[2]
if kind == "same":
    text = "RETURN " + ",".join(["a"] * 1_000_000)
else:
    text = "RETURN " + ",".join(f"a{i}" for i in range(1_000_000))
validator = Quarlen(Schema({"A": ["p"]}, {}))
if view == "parse_query":
    before = reset_peak()
    assert parse_query(text).is_valid
elif view == "validate":
    before = reset_peak()
    result = validator.validate(text)
else:
    result = validator.validate(text)
    before = reset_peak()
    shown = {
        "errors": lambda: result.errors,
        "diagnostics": lambda: result.diagnostics,
        "to_dict": result.to_dict,
        "to_json": result.to_json,
    }[view]()
growth = status("VmHWM:") - before
print(growth, len(text), 0 if view == "parse_query" else len(result.diagnostics))
"""


def findings_peak_growth(kind, view):
    run = subprocess.run(
        [sys.executable, "-c", FINDINGS_CHILD, kind, view],
        capture_output=True, text=True, check=True,
    )
    return tuple(map(int, run.stdout.split()))


@pytest.mark.skipif(sanitizer_loaded(), reason="sanitizers keep freed memory")
@pytest.mark.parametrize("kind", ["same", "distinct"])
def test_a_text_dense_with_findings_stays_within_the_stated_bound(kind):
    growth, length, findings = findings_peak_growth(kind, "validate")
    assert findings == {"same": 1_999_999, "distinct": 1_000_000}[kind]
    bound = linear_bound(length, findings)
    assert growth <= bound, f"{growth / 2**20:.0f} MiB, bound {bound / 2**20:.0f} MiB"


# What the README gives for the text of two messages, each within a tenth of the measure: what
# validate adds beyond parse_query of the same text, and what each view adds to a result.
README_VIEW_FIGURES = {
    "validate": r"adds (\d+) MiB at its peak, (\d+) MiB more than `parse_query`",
    "errors": r"`errors`, `semantic_errors` and `warnings` take (\d+) bytes a finding",
    "diagnostics": r"`diagnostics` about (\d+) bytes a finding",
    "to_dict": r"`to_dict\(\)` about (\d+) bytes a finding",
    "to_json": r"`to_json\(\)` about (\d+) bytes a finding",
}


@pytest.mark.skipif(sanitizer_loaded(), reason="sanitizers keep freed memory")
@pytest.mark.parametrize("view", list(README_VIEW_FIGURES))
def test_readme_gives_what_a_finding_costs(view):
    stated = re.search(README_VIEW_FIGURES[view], README)
    assert stated, f"the README states no figure for {view}"
    growth, _, findings = findings_peak_growth("same", view)
    if view == "validate":
        total, beyond = map(int, stated.groups())
        parse, _, _ = findings_peak_growth("same", "parse_query")
        measured = {total: growth / 2**20, beyond: (growth - parse) / 2**20}
    else:
        measured = {int(stated.group(1)): growth / findings}
    for figure, value in measured.items():
        assert abs(value - figure) <= figure / 10, f"{view}: {value:.1f}, README {figure}"
