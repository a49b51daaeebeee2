"""Long texts: a parse takes memory in proportion to what a text holds, not to its length."""

import subprocess
import sys

import pytest

from quarlen import Quarlen, Schema
from support import sanitizer_loaded

# Measured in a fresh interpreter, so that nothing kept from earlier tests counts. Writing 5 to
# clear_refs resets the peak (VmHWM) to the present size, after the text is made.
CHILD = r"""
import sys
from quarlen import Quarlen, Schema, parse_query

kind, entry = sys.argv[1], sys.argv[2]
if kind == "list":
    text = "UNWIND [" + ", ".join(map(str, range(2_000_000))) + "] AS x RETURN x"
else:
    body = "x" * 10_000_000
    text = {"literal": 'RETURN "' + body + '" AS s', "comment": "RETURN 1 /* " + body + " */"}[kind]
validator = Quarlen(Schema({"A": ["p"]}, {}))


def status(key):
    with open("/proc/self/status") as f:
        for line in f:
            if line.startswith(key):
                return int(line.split()[1]) * 1024


with open("/proc/self/clear_refs", "w") as f:
    f.write("5")
before = status("VmRSS:")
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


# 2,000,000 small integers (4 MB of text): some 270 MiB, nearly all of it the matched rules and
# the syntax tree, which are alive together while the tree is built. Holding each pair that an
# item passes on its way down on its own took 940 MiB.
LIST_BOUND = 400 * 10**6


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


@pytest.mark.skipif(sanitizer_loaded(), reason="sanitizers keep freed memory")
@pytest.mark.parametrize("entry", ["parse_query", "validate"])
def test_two_million_item_list_stays_under_bound(entry):
    growth = peak_growth("list", entry)
    assert growth < LIST_BOUND, f"list in {entry}: peak grew by {growth / 2**20:.0f} MiB"


def test_long_text_is_corrected_like_a_short_one():
    # Past 64 KiB an operand's pairs are held joined; the correction reads every pair all the same.
    schema = Schema({"Person": ["name"]}, {})
    for count in (3, 20_000):
        items = ", ".join(map(str, range(count)))
        text = f"MATCH (n:Persn) WHERE n.name IN [{items}] RETURN n.name"
        result = Quarlen(schema).validate(text)
        assert result.fixed_query == text.replace("Persn", "Person"), count
