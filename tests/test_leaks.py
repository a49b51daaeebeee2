"""Repeated calls, successful or failing, keep reference counts and process memory flat.

Every row of CALLS is run a few thousand times after a warm-up. Three things must stay put:
the reference counts of the objects involved (the arguments, the instances and the classes,
whose counts also rise with every instance left alive), the memory that Python's allocators
hold (tracemalloc, exact to the byte: a leaked object of any size shows), and the process's
resident memory (for the C++ side, which tracemalloc does not see). The texts and names are
long, so that one leaked copy per call adds up to far more than the resident tolerance.
"""

import gc
import os
import tracemalloc
from types import SimpleNamespace

import pytest

from quarlen import (
    CypherGenerator,
    QueryInfo,
    Quarlen,
    Schema,
    ValidationDiagnostic,
    ValidationResult,
    parse_query,
)
from support import NESTING_FORMS, reference_counts, sanitizer_loaded

PAGE = os.sysconf("SC_PAGE_SIZE")
BIG = 8 * 1024  # bytes in the long literal and names that one leaked copy would keep
REPEATS = 1000
PYTHON_TOLERANCE = 16 * 1024  # far below one leaked object per call
RESIDENT_TOLERANCE = 4 * 1024 * 1024  # far below one leaked BIG text per call


def resident_bytes():
    with open("/proc/self/statm") as f:
        return int(f.read().split()[1]) * PAGE


def fresh(text):
    """A string object of its own (literals are interned and immortal: their counts never move)."""
    return "".join(list(text))


class Opaque:
    """A value of no accepted type."""


class BrokenSequence:
    """A sequence whose len() raises and whose iteration fails after some long queries."""

    def __init__(self, items, fail_at):
        self.items, self.fail_at = items, fail_at

    def __len__(self):
        raise RuntimeError("no length")

    def __getitem__(self, i):
        if i == self.fail_at:
            raise LookupError("broken")
        return self.items[i % len(self.items)]


@pytest.fixture(scope="module")
def k():
    long_label = fresh("Label" + "x" * BIG)
    long_key = fresh("key" + "y" * BIG)
    nodes = {
        "Person": ["name", "born"],
        "Movie": ["title", "released"],
        long_label: [long_key, "p"],
    }
    relationships = {
        "ACTED_IN": ("Person", "Movie", ["roles"]),
        fresh("REL" + "z" * BIG): (long_label, "Movie", [long_key]),
    }
    schema = Schema(nodes, relationships)
    literal = "v" * BIG
    k = SimpleNamespace(
        nodes=nodes,
        relationships=relationships,
        schema=schema,
        other=Schema({"Genre": ["name"]}, {"IN_GENRE": ("Movie", "Genre", [])}),
        validator=Quarlen(schema),
        generator=CypherGenerator(schema, seed=7),
        kind=fresh("create"),
        label=long_label,
        # Errors with suggestions: the corrected query repeats the whole text.
        query=fresh(f"MATCH (p:Persn {{name: '{literal}'}})-[:ACTD_IN]->(m:Movie) RETURN p.nme"),
        valid=fresh(f"MATCH (p:Person)-[:ACTED_IN]->(m:Movie) WHERE p.name = '{literal}' RETURN m"),
        broken=fresh(f"MATCH (p:Person {{name: '{literal}'}}) RETURN p.name,"),
        deep=fresh(NESTING_FORMS["parentheses"](2000, "1")),
        surrogate=fresh(f"RETURN '{literal}\ud800'"),
        opaque=Opaque(),
        json=fresh(schema.to_json()),
        bad_json=fresh('{"nodes":{"Person":["name"]},"relationships":{"R":["A","B",[' + "1," * 999),
    )
    k.batch = [k.query, k.valid, k.broken, k.deep]
    k.bad_batch = [k.query, k.valid, k.broken, k.opaque]
    k.surrogate_batch = [k.query, k.valid, k.surrogate]
    k.broken_sequence = BrokenSequence([k.query, k.valid], fail_at=6)
    return k


def use_result(r):
    """Reads every part of a result, so each conversion runs."""
    r.is_valid, r.errors, r.syntax_errors, r.semantic_errors, r.warnings, r.fixed_query
    repr(r), str(r), r.to_dict(), r.to_json(), bool(r), len(r)
    for d in r.diagnostics:
        d.code, d.code_name, d.severity, d.message, d.position_line, d.position_col
        d.suggestion_original, d.suggestion_replacement, d.suggestion_description
        repr(d), str(d), d.to_dict()


def use_info(i):
    i.is_valid, i.errors, i.labels_used, i.rel_types_used, i.properties_used, repr(i), bool(i)


def use_schema(s):
    s.node_labels(), s.rel_types(), s.to_dict(), s.to_json(), repr(s)
    s.to_prompt(), s.to_markdown(), s.to_cypher_context()


# (name, call, the exception it must raise or None)
CALLS = [
    # successful paths
    ("validate", lambda k: use_result(k.validator.validate(k.query)), None),
    ("validate valid", lambda k: use_result(k.validator.validate(k.valid)), None),
    ("validate syntax error", lambda k: use_result(k.validator.validate(k.broken)), None),
    ("validate too deep", lambda k: use_result(k.validator.validate(k.deep)), None),
    ("validate by keyword", lambda k: k.validator.validate(query=k.query), None),
    ("validate_batch", lambda k: [r.diagnostics for r in k.validator.validate_batch(k.batch)],
     None),
    ("validate_batch of one", lambda k: k.validator.validate_batch([k.query]), None),
    ("validate_batch tuple", lambda k: k.validator.validate_batch(tuple(k.batch)), None),
    ("parse_query", lambda k: use_info(parse_query(k.query)), None),
    ("parse_query syntax error", lambda k: use_info(parse_query(k.broken)), None),
    ("parse_query too deep", lambda k: use_info(parse_query(k.deep)), None),
    ("Quarlen and its schema", lambda k: use_schema(Quarlen(k.schema).schema), None),
    ("Schema from dicts", lambda k: Schema(k.nodes, k.relationships), None),
    ("Schema.from_dict", lambda k: Schema.from_dict(k.schema.to_dict()), None),
    ("Schema.from_json", lambda k: use_schema(Schema.from_json(k.json)), None),
    ("Schema renderings", lambda k: use_schema(k.schema), None),
    ("Schema look-ups", lambda k: (
        k.schema.has_node_label(k.label), k.schema.has_rel_type("ACTED_IN"),
        k.schema.node_properties(k.label), k.schema.rel_properties("ACTED_IN"),
        k.schema.rel_endpoints("ACTED_IN"), k.schema.rel_endpoints("NONE"),
        k.schema.node_properties("NONE")), None),
    ("Schema.merge", lambda k: use_schema(k.schema.merge(k.other)), None),
    ("generate", lambda k: [k.generator.generate(t) for t in CypherGenerator.supported_types()],
     None),
    ("generate_batch", lambda k: k.generator.generate_batch(k.kind, 50), None),
    ("CypherGenerator", lambda k: repr(CypherGenerator(k.schema, seed=3)), None),
    ("CypherGenerator unseeded", lambda k: CypherGenerator(k.schema).generate("unwind"), None),
    # binding errors
    ("missing argument", lambda k: k.validator.validate(), TypeError),
    ("missing constructor argument", lambda k: Quarlen(), TypeError),
    ("surplus arguments", lambda k: k.validator.validate(k.query, k.query), TypeError),
    ("surplus arguments to a function", lambda k: parse_query(k.query, k.valid, k.opaque),
     TypeError),
    ("unexpected keyword", lambda k: parse_query(k.query, q=k.opaque), TypeError),
    ("unexpected keyword to a constructor",
     lambda k: CypherGenerator(k.schema, sead=k.opaque), TypeError),
    ("multiple values", lambda k: k.validator.validate(k.query, query=k.valid), TypeError),
    ("multiple values to a constructor",
     lambda k: Schema(k.nodes, nodes=k.nodes), TypeError),
    ("wrong type", lambda k: parse_query(k.opaque), TypeError),
    ("wrong schema type", lambda k: Quarlen(k.nodes), TypeError),
    ("wrong seed type", lambda k: CypherGenerator(k.schema, 1.5), TypeError),
    ("seed out of range", lambda k: CypherGenerator(k.schema, 2**64), OverflowError),
    ("lone surrogate", lambda k: k.validator.validate(k.surrogate), UnicodeEncodeError),
    ("lone surrogate to parse_query", lambda k: parse_query(k.surrogate), UnicodeEncodeError),
    ("batch given a str", lambda k: k.validator.validate_batch(k.query), TypeError),
    ("batch given a set", lambda k: k.validator.validate_batch({k.query}), TypeError),
    ("batch item of wrong type", lambda k: k.validator.validate_batch(k.bad_batch), TypeError),
    ("batch item with lone surrogate",
     lambda k: k.validator.validate_batch(k.surrogate_batch), UnicodeEncodeError),
    ("batch iteration fails", lambda k: k.validator.validate_batch(k.broken_sequence),
     LookupError),
    # schema errors
    ("Schema property list is a str",
     lambda k: Schema({k.label: [k.label], "B": "name"}, k.relationships), TypeError),
    ("Schema relationship not a tuple",
     lambda k: Schema(k.nodes, {k.label: [k.label, "B", []]}), TypeError),
    ("Schema name not a str", lambda k: Schema({k.label: [], 1: []}, {}), TypeError),
    ("Schema name with lone surrogate",
     lambda k: Schema({k.label: [], "\ud800": []}, {}), UnicodeEncodeError),
    ("Schema.from_dict key missing", lambda k: Schema.from_dict({"nodes": k.nodes}), KeyError),
    ("Schema.from_dict wrong type", lambda k: Schema.from_dict({"nodes": [], "relationships": {}}),
     TypeError),
    ("Schema.from_json invalid", lambda k: Schema.from_json(k.bad_json), ValueError),
    ("Schema.from_json wrong shape", lambda k: Schema.from_json('{"nodes":{"P":"name"}}'),
     ValueError),
    ("Schema look-up of wrong type", lambda k: k.schema.node_properties(k.opaque), TypeError),
    ("Schema.merge of wrong type", lambda k: k.schema.merge(k.nodes), TypeError),
    # generator errors
    ("generate unknown kind", lambda k: k.generator.generate(k.label), ValueError),
    ("generate_batch unknown kind", lambda k: k.generator.generate_batch(k.label, 5), ValueError),
    ("generate_batch count too large", lambda k: k.generator.generate_batch(k.kind, 2**62),
     MemoryError),
    ("generate_batch negative count", lambda k: k.generator.generate_batch(k.kind, -1),
     OverflowError),
    ("generate wrong type", lambda k: k.generator.generate(k.opaque), TypeError),
]

CLASSES = (Schema, Quarlen, ValidationResult, ValidationDiagnostic, CypherGenerator, QueryInfo)


def repeat(call, k, error, times):
    for _ in range(times):
        if error is None:
            call(k)
            continue
        try:
            call(k)
        except error:
            continue
        raise AssertionError(f"no {error.__name__} raised")


def counts(k):
    return reference_counts(list(vars(k).values()) + list(k.nodes.values()) + list(CLASSES))


@pytest.mark.parametrize("call, error", [row[1:] for row in CALLS], ids=[row[0] for row in CALLS])
def test_repeated_calls_stay_flat(k, call, error):
    repeat(call, k, error, 50)  # warm-up: caches, free lists, the pool and its threads' arenas
    gc.collect()
    refs = counts(k)
    resident = resident_bytes()
    tracemalloc.start()
    try:
        repeat(call, k, error, 20)
        gc.collect()
        traced = tracemalloc.get_traced_memory()[0]
        repeat(call, k, error, REPEATS)
        gc.collect()
        grown = tracemalloc.get_traced_memory()[0] - traced
    finally:
        tracemalloc.stop()
    assert counts(k) == refs
    assert grown < PYTHON_TOLERANCE, f"Python allocations grew by {grown} bytes"
    # ASan and TSan keep freed memory in quarantine, so resident memory grows by design.
    if not sanitizer_loaded():
        grown = resident_bytes() - resident
        assert grown < RESIDENT_TOLERANCE, f"resident memory grew by {grown} bytes"


def test_resident_memory_is_flat_over_a_long_mixed_run(k):
    """Many more rounds of the calls that carry long texts, with no tracing in the way."""
    if sanitizer_loaded():
        pytest.skip("freed memory is held in the sanitizer's quarantine")
    mixed = [row for row in CALLS if row[0] in (
        "validate", "validate_batch", "parse_query", "Schema from dicts", "Schema renderings",
        "batch iteration fails", "Schema property list is a str", "generate_batch")]
    for _, call, error in mixed:
        repeat(call, k, error, 50)
    gc.collect()
    resident = resident_bytes()
    for _, call, error in mixed:
        repeat(call, k, error, REPEATS)
    gc.collect()
    grown = resident_bytes() - resident
    # One leaked long text per call would be 1000 * 8 KiB = 8 MiB per row.
    assert grown < RESIDENT_TOLERANCE, f"resident memory grew by {grown} bytes"
