"""The validator class Quarlen: construction, single and batch validation, binding errors."""

import os
import subprocess
import sys
import textwrap
import threading

import pytest
from hypothesis import given, settings
from hypothesis import strategies as st

from quarlen import Quarlen, Schema
from support import assert_reference_counts_unchanged


@pytest.fixture(scope="module")
def schema():
    return Schema(
        {"Person": ["name", "age"], "Movie": ["title", "year"]},
        {"ACTED_IN": ("Person", "Movie", ["role"]), "KNOWS": ("Person", "Person", [])},
    )


@pytest.fixture(scope="module")
def validator(schema):
    return Quarlen(schema)


# Mixed queries of uneven cost: valid, warnings, semantic errors, syntax errors, long chains.
MIXED = [
    "MATCH (p:Person) RETURN p.name",
    "MATCH (p:Persn) RETURN p",
    "MATCH (n) RETURN n",
    "MATCH (p:Person)-[:ACTED_IN]->(m:Movie) WHERE m.year > 2000 RETURN p.name, m.titel",
    "MATCH (a:Person)-[:KNOWS*]->(b:Person) RETURN count(*)",
    "MATCH (n:Person RETURN n",
    "",
    "RETURN " + " + ".join(str(i) for i in range(300)),
    "UNWIND range(1, 10) AS x RETURN x SKIP 'a' LIMIT 1.5",
    "MATCH (p:Person) WITH p.name AS name, p.name AS name RETURN name",
]


def results_as_dicts(results):
    return [r.to_dict() for r in results]


def test_repr(validator):
    assert repr(validator) == "Quarlen()"
    assert repr(Quarlen(Schema({}, {}))) == "Quarlen()"


def test_schema_property_is_a_fresh_copy(schema, validator):
    first, second = validator.schema, validator.schema
    assert first is not second and first is not schema
    assert first.to_json() == second.to_json() == schema.to_json()
    assert first.node_labels() == ["Movie", "Person"]


def test_validate_matches_core_result(validator):
    r = validator.validate("MATCH (p:Persn) RETURN p")
    assert [d.code for d in r.diagnostics] == ["E201"]
    assert r.fixed_query == "MATCH (p:Person) RETURN p"


def test_str_subclass_accepted(validator):
    class Text(str):
        pass

    assert validator.validate(Text("MATCH (p:Person) RETURN p")).is_valid
    assert [r.is_valid for r in validator.validate_batch([Text("RETURN 1"), "RETURN"])] == [
        True,
        False,
    ]


def test_error_raised_while_iterating_passes_through(validator):
    class Broken:
        def __len__(self):
            return 2

        def __getitem__(self, i):
            if i == 1:
                raise KeyError("boom")
            return "RETURN 1"

    with pytest.raises(KeyError):
        validator.validate_batch(Broken())


def test_sequence_whose_len_raises_is_validated_completely(validator):
    class NoLen:
        def __init__(self, items):
            self.items = items

        def __len__(self):
            raise RuntimeError("no length")

        def __getitem__(self, i):
            return self.items[i]

    queries = MIXED * 3
    results = validator.validate_batch(NoLen(queries))
    assert results_as_dicts(results) == [validator.validate(q).to_dict() for q in queries]


def test_sequence_whose_len_lies_is_validated_by_its_items(validator):
    class Huge:
        def __len__(self):
            return sys.maxsize

        def __getitem__(self, i):
            if i >= 3:
                raise IndexError
            return MIXED[i]

    assert len(validator.validate_batch(Huge())) == 3


@pytest.mark.parametrize("size", [0, 1, 2, 3, 17, 500])
@pytest.mark.parametrize("container", [list, tuple])
def test_batch_equals_single_validation_in_input_order(validator, size, container):
    queries = [MIXED[(i * 7) % len(MIXED)] + " " * (i % 3) for i in range(size)]
    results = validator.validate_batch(container(queries))
    assert isinstance(results, list)
    assert results_as_dicts(results) == [validator.validate(q).to_dict() for q in queries]


def test_batch_results_are_distinct_objects(validator):
    a, b = validator.validate_batch(["RETURN 1", "RETURN 1"])
    assert a is not b and a.to_dict() == b.to_dict()


def test_batches_from_several_threads_at_once(validator):
    queries = [[MIXED[(i + t) % len(MIXED)] for i in range(300)] for t in range(6)]
    expected = [results_as_dicts(validator.validate(q) for q in batch) for batch in queries]
    got = [None] * len(queries)
    errors = []

    def run(t):
        try:
            for _ in range(3):
                got[t] = results_as_dicts(validator.validate_batch(queries[t]))
                assert got[t] == expected[t]
        except BaseException as e:  # noqa: BLE001 - reported below
            errors.append(e)

    threads = [threading.Thread(target=run, args=(t,)) for t in range(len(queries))]
    for t in threads:
        t.start()
    for t in threads:
        t.join()
    assert errors == []
    assert got == expected


def test_batch_releases_the_interpreter_lock(validator):
    """While a long batch runs, another thread runs Python code and uses the same validator."""
    started = threading.Event()
    queries = ["MATCH (p:Person)-[:ACTED_IN]->(m:Movie) WHERE " +
               " AND ".join(f"p.age > {i}" for i in range(200)) + " RETURN p.name"] * 4000

    class Announcing(list):
        def __iter__(self):
            started.set()
            return super().__iter__()

    done = []
    worker = threading.Thread(target=lambda: done.append(validator.validate_batch(Announcing(queries))))
    worker.start()
    assert started.wait(30)
    # Binding is quick; once it is over, the batch must not keep the lock.
    single = validator.validate("MATCH (p:Persn) RETURN p")
    alive_after_single = worker.is_alive()
    worker.join()
    assert [d.code for d in single.diagnostics] == ["E201"]
    assert len(done[0]) == len(queries)
    assert alive_after_single, "validate() could only run after the batch had finished"


POOL_SCRIPT = textwrap.dedent(
    """
    import os
    from quarlen import Quarlen, Schema
    before = len(os.listdir("/proc/self/task"))
    Quarlen(Schema({}, {})).validate_batch([])
    print(len(os.listdir("/proc/self/task")) - before)
    """
)


@pytest.mark.skipif(not os.path.isdir("/proc/self/task"), reason="needs /proc")
@pytest.mark.parametrize(
    "num_threads, max_threads, expected",
    [
        ("3", None, 3),
        ("+2", "5", 2),
        ("0", "5", None),      # 0: the processor count, the alternative is not read
        ("many", "5", 5),      # not a number: the alternative decides
        (" 4", "1", 1),
        (None, "2", 2),
        (None, "0", None),
        (None, None, None),
        ("1000000", None, 1024),  # more than a pool starts: its most
        ("+01025", "7", 1024),
        ("1024", None, 1024),
    ],
)
def test_pool_size_from_environment(num_threads, max_threads, expected):
    env = {k: v for k, v in os.environ.items()
           if k not in ("QUARLEN_NUM_THREADS", "QUARLEN_MAX_THREADS")}
    if num_threads is not None:
        env["QUARLEN_NUM_THREADS"] = num_threads
    if max_threads is not None:
        env["QUARLEN_MAX_THREADS"] = max_threads
    out = subprocess.run([sys.executable, "-c", POOL_SCRIPT], env=env, capture_output=True,
                         text=True, timeout=60, check=True)
    # An empty first batch still starts the pool.
    assert int(out.stdout) == (expected or len(os.sched_getaffinity(0)))


def test_calls_leave_reference_counts_unchanged(schema):
    validator = Quarlen(schema)
    query = "MATCH (p:Persn) RETURN p.nmae"
    batch = [query, "RETURN 1"]

    def exercise():
        Quarlen(schema)
        r = validator.validate(query)
        r.to_dict(), r.to_json(), r.diagnostics, repr(r)
        validator.validate_batch(batch)
        validator.schema

    assert_reference_counts_unchanged([schema, validator, query, batch], exercise, 200)


FRAGMENTS = ["MATCH", "(p:Person)", "(m:Movi)", "-[:ACTED_IN]->", "-[r:KNOWS*]-", "WHERE",
             "p.name = 'x'", "m.year > 1", "RETURN", "p", "m.titel", "count(*)", ",", "(", ")",
             "WITH p", "LIMIT 1", "UNION", "\n", "é"]


@settings(max_examples=60, deadline=None)
@given(st.lists(st.one_of(st.lists(st.sampled_from(FRAGMENTS), max_size=12).map(" ".join),
                          st.text(max_size=30)),
                max_size=40))
def test_batch_equals_validate_one_by_one(validator, queries):
    assert results_as_dicts(validator.validate_batch(queries)) == [
        validator.validate(q).to_dict() for q in queries
    ]


FORK_SCRIPT = textwrap.dedent(
    """
    import os, signal, sys, threading
    from quarlen import Quarlen, Schema
    validator = Quarlen(Schema({"Person": ["name"]}, {}))
    queries = ["MATCH (p:Person) RETURN p.name", "MATCH (p:Persn) RETURN p", "RETURN"] * 50
    expected = [r.to_dict() for r in validator.validate_batch(queries)]
    stop = threading.Event()
    def keep_batching():
        while not stop.is_set():
            validator.validate_batch(queries)
    busy = [threading.Thread(target=keep_batching) for _ in range(int(sys.argv[1]))]
    for t in busy:
        t.start()
    pid = os.fork()
    if pid == 0:
        signal.alarm(30)  # a hang ends the child by the signal
        ok = [r.to_dict() for r in validator.validate_batch(queries)] == expected
        os._exit(0 if ok else 1)
    stop.set()
    for t in busy:
        t.join()
    _, status = os.waitpid(pid, 0)
    print(os.waitstatus_to_exitcode(status))
    """
)


@pytest.mark.skipif(not hasattr(os, "fork"), reason="needs fork")
@pytest.mark.parametrize("busy_threads", [0, 3], ids=["after-a-batch", "during-batches"])
def test_batch_in_a_forked_child(busy_threads):
    """A child forked after the pool started (or while it works) runs batches of its own."""
    out = subprocess.run([sys.executable, "-W", "ignore", "-c", FORK_SCRIPT, str(busy_threads)],
                         capture_output=True, text=True, timeout=120, check=True)
    assert out.stdout.strip() == "0", out.stderr
