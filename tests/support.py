"""Helpers shared by the test modules."""

import dataclasses
import functools
import gc
import importlib
import os
import pathlib
import re
import site
import subprocess
import sys
import threading


def run_mypy(paths, cache):
    """mypy --strict over the paths, against the stub of the quarlen that this interpreter imports
    (an installed one, or a build on PYTHONPATH)."""
    import quarlen

    env = dict(os.environ, MYPY_CACHE_DIR=str(cache))
    package_parent = str(pathlib.Path(quarlen.__file__).parent.parent)
    if package_parent not in site.getsitepackages():
        env["MYPYPATH"] = package_parent
    return subprocess.run([sys.executable, "-m", "mypy", "--strict", *map(str, paths)], env=env,
                          capture_output=True, text=True, timeout=300)


def sanitizer_loaded():
    """Whether ASan or TSan runs in this process (they slow calls down and keep freed memory)."""
    with open("/proc/self/maps") as f:
        maps = f.read()
    return "libasan" in maps or "libtsan" in maps


def run_on_thread_with_stack(body, stack_size):
    """Runs body() on a new thread with the given stack size and waits for it."""
    previous = threading.stack_size(stack_size)
    try:
        thread = threading.Thread(target=body)
        thread.start()
        thread.join()
    finally:
        threading.stack_size(previous)


def address_space_sweep(step, stop, child):
    """Runs `child()` in a child process forked from this one under each address-space limit from
    this process's size to `stop` bytes above it, in steps of `step`; `child` returns the child's
    exit code. Returns {exit code or "signal N": [headroom in KiB, ...]}."""
    import resource

    def size():
        with open("/proc/self/status") as f:
            for line in f:
                if line.startswith("VmSize:"):
                    return int(line.split()[1]) * 1024

    outcomes = {}
    for headroom in range(0, stop, step):
        pid = os.fork()
        if pid == 0:
            code = 5  # anything child() lets through
            try:
                resource.setrlimit(resource.RLIMIT_AS, (size() + headroom, resource.RLIM_INFINITY))
                code = child()
            finally:
                os._exit(code)
        _, status = os.waitpid(pid, 0)
        outcome = (os.WEXITSTATUS(status) if os.WIFEXITED(status)
                   else "signal %d" % os.WTERMSIG(status))
        outcomes.setdefault(outcome, []).append(headroom // 1024)
    return outcomes


def reference_counts(objects):
    """The reference counts of `objects`, taken after a collection, so that garbage left by earlier
    code is not released halfway through a comparison."""
    gc.collect()
    return [sys.getrefcount(o) for o in objects]


def assert_reference_counts_unchanged(watched, exercise, rounds):
    """Runs exercise() once (caches, free lists), then `rounds` times, and checks that the watched
    objects' reference counts are where they were. The objects should be the test's own: an
    interned or shared object also counts references that other code holds."""
    exercise()
    before = reference_counts(watched)
    for _ in range(rounds):
        exercise()
    assert reference_counts(watched) == before


TESTS = pathlib.Path(__file__).resolve().parent
SRC = TESTS.parent / "src"
DIAGNOSTICS_DEF = SRC / "diagnostics.def"
FUNCTIONS_DEF = SRC / "validator" / "functions.def"
GRAMMAR_ATOMS = SRC / "parser" / "grammar_atoms.cpp"

# The generator's query kinds, in the order supported_types() gives them.
KINDS = [
    "match_return",
    "match_where_return",
    "create",
    "merge",
    "aggregation",
    "match_relationship",
    "create_relationship",
    "match_set",
    "match_delete",
    "with_chain",
    "distinct_return",
    "order_by",
    "unwind",
]

# Words that begin atoms (count(*), COUNT { }, the quantifiers) and are names all the same.
ATOM_WORDS = ["COUNT", "ANY", "NONE", "SINGLE"]


def diagnostic_codes():
    """The module's own closed list of diagnostic codes, read from the table it is built from:
    {code: (code name, severity)} in numbering order."""
    text = DIAGNOSTICS_DEF.read_text()
    rows = re.findall(
        r'^QUARLEN_DIAGNOSTIC\(\s*\w+,\s*"(\w+)",\s*"(\w+)",\s*(\w+),\s*\w+,\s*"', text, re.M
    )
    assert len(rows) == text.count("\nQUARLEN_DIAGNOSTIC("), "a row the pattern does not read"
    return {code: (name, severity.lower()) for code, name, severity in rows}


def function_table():
    """The known functions, read from the table the module is built from, in table order: (name,
    minimum, maximum or None for no upper bound, aggregate, numeric aggregate)."""
    text = FUNCTIONS_DEF.read_text()
    row = r'^QUARLEN_FUNCTION\("(\w+)", (\d+), (\d+|kNoMax), (true|false), (true|false)\)$'
    rows = re.findall(row, text, re.M)
    assert len(rows) == text.count("\nQUARLEN_FUNCTION("), "a row the pattern does not read"
    return [
        (name, int(low), None if high == "kNoMax" else int(high), aggregate == "true",
         numeric == "true")
        for name, low, high, aggregate, numeric in rows
    ]


def expected_codes():
    """The diagnostic codes that some table of the suite expects: the code of every (code, message)
    pair held, at any depth, in a module-level list of a test module (pytest.param rows are tuples
    too)."""
    codes = diagnostic_codes()
    found = set()

    def scan(value):
        if isinstance(value, dict):
            for item in value.values():
                scan(item)
        elif isinstance(value, (list, tuple)):
            if len(value) == 2 and all(isinstance(v, str) for v in value) and value[0] in codes:
                found.add(value[0])
            else:
                for item in value:
                    scan(item)

    for path in sorted(TESTS.glob("test_*.py")):
        module = importlib.import_module(path.stem)
        for value in vars(module).values():
            if isinstance(value, list):
                scan(value)
    return found


def reserved_words():
    """The grammar's reserved words, read from the table the recognizer is built from, in the order
    the keyword rule tries them."""
    table = re.search(r"kReservedWords\[\] = \{(.*?)\};", GRAMMAR_ATOMS.read_text(), re.S)
    assert table, "the reserved-word table is not where the pattern looks"
    words = re.findall(r'"([A-Z]+)",?', table[1])
    assert not re.sub(r'"[A-Z]+",?', "", table[1]).strip(), "a word the pattern does not read"
    return words


def refusal(query):
    """(line:column, expected rules) of a query that parse_query refuses, or None when it is
    accepted."""
    from quarlen import parse_query

    info = parse_query(query)
    if info.is_valid:
        return None
    lines = info.errors[0].split("\n")
    return lines[0].split("--> ")[1], lines[-1].split(" = expected ")[1]


def schemas(names):
    """A hypothesis strategy of (nodes, relationships) dicts for Schema, its names drawn from
    `names`; a relationship's endpoints are declared labels or, now and then, any name."""
    from hypothesis import strategies as st

    @st.composite
    def draw_schema(draw):
        labels = draw(st.lists(names, max_size=4, unique=True))
        nodes = {label: draw(st.lists(names, max_size=5, unique=True)) for label in labels}
        endpoints = st.sampled_from(labels) if labels and draw(st.booleans()) else names
        types = draw(st.lists(names, max_size=3, unique=True))
        rels = {t: (draw(endpoints), draw(endpoints), draw(st.lists(names, max_size=2)))
                for t in types}
        return nodes, rels

    return draw_schema()


@dataclasses.dataclass(frozen=True)
class Nesting:
    """A text nested n levels deep: the head, `opening` once per level, the innermost text between
    `before` and `after`, `closing` once per level, and the tail."""

    head: str = ""
    opening: str = ""
    closing: str = ""
    before: str = ""
    after: str = ""
    tail: str = ""

    def __call__(self, n, inner):
        return (self.head + self.opening * n + self.before + inner + self.after + self.closing * n
                + self.tail)


FORMS_FILE = pathlib.Path(__file__).resolve().parent / "nesting_forms.txt"
NESTING_PARTS = ("head", "opening", "closing", "before", "after", "tail")


def read_nesting_forms(path=FORMS_FILE):
    """The forms of nesting_forms.txt by name, in the file's order, as Nesting."""
    forms = {}
    for number, line in enumerate(path.read_text(encoding="utf-8").splitlines(), 1):
        if not line.strip() or line.startswith("#"):
            continue
        name, _, rest = line.partition(": ")
        parts = re.findall(r'(\w+) "([^"]*)"', rest)
        assert re.sub(r'\w+ "[^"]*"', "", rest).strip() == "", f"line {number}: {line}"
        assert all(part in NESTING_PARTS for part, _ in parts), f"line {number}: {line}"
        assert len(dict(parts)) == len(parts), f"line {number}: a part written twice"
        assert name not in forms, f"line {number}: {name} again"
        forms[name] = Nesting(**dict(parts))
    assert len(set(forms.values())) == len(forms), "a form spelled under two names"
    return forms


# Every way a text nests that the tests and benchmarks build, by name.
NESTINGS = read_nesting_forms()

def nested(form, inner):
    """The texts of the form named `form` around `inner`, by depth."""
    return functools.partial(NESTINGS[form], inner=inner)


# The ways a text nests around one expression (a long list, in the memory tests and benchmarks),
# one per construct that the retry cache stores at every level or that counts towards the
# nesting limit in its own way.
NESTING_FORMS = {name: NESTINGS[name] for name in (
    "foreach", "call", "comprehensions", "parentheses", "lists", "maps", "count", "exists",
    "mixed", "chain")}


def deepest(build):
    """The largest n whose text build(n) parse_query accepts (such texts are accepted up to some
    depth and refused past it)."""
    from quarlen import parse_query

    assert parse_query(build(1)).is_valid
    low, high = 1, 2
    while parse_query(build(high)).is_valid:
        low, high = high, 2 * high
        assert high < 1 << 18, "never refused"
    while high - low > 1:
        middle = (low + high) // 2
        low, high = (middle, high) if parse_query(build(middle)).is_valid else (low, middle)
    return low
